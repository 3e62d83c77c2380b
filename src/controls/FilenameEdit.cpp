#include "controls/FilenameEdit.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QLocale>
#include <QMimeData>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <algorithm>

namespace {

// Qt's file model writes sizes and dates in the machine's locale; these go in the application's.
class FormatoDeLaAplicacion : public QIdentityProxyModel {
  public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& indice, int rol) const override {
        const auto* modelo = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (rol != Qt::DisplayRole || !modelo || !indice.isValid())
            return QIdentityProxyModel::data(indice, rol);
        const QModelIndex origen = mapToSource(indice);
        switch (indice.column()) {
            case 1:
                if (modelo->isDir(origen)) break;
                return QLocale().formattedDataSize(modelo->size(origen));
            case 2:
                // Qt's file model names kinds in English ("Folder").
                if (modelo->isDir(origen)) return QStringLiteral("Carpeta");
                if (const QString ext = modelo->fileInfo(origen).suffix(); !ext.isEmpty())
                    return QStringLiteral("Fichero ") + ext.toUpper();
                return QStringLiteral("Fichero");
            case 3:
                // Four-digit years: a short date could be of any century.
                return QLocale().toString(modelo->lastModified(origen),
                                          QStringLiteral("dd/MM/yyyy HH:mm"));
        }
        return QIdentityProxyModel::data(indice, rol);
    }
};

}  // namespace

TFilenameEdit::TFilenameEdit(QWidget* parent) : QLineEdit(parent) {
    setAcceptDrops(true);
    boton_ = new QToolButton(this);
    boton_->setObjectName(QStringLiteral("RutaBoton"));
    boton_->setText(QStringLiteral("..."));
    boton_->setCursor(Qt::ArrowCursor);
    // Reached with Tab, and pressed with Space or Enter.
    boton_->setFocusPolicy(Qt::TabFocus);
    connect(boton_, &QToolButton::clicked, this, &TFilenameEdit::Examinar);
    connect(this, &QLineEdit::textEdited, this, [this] {
        if (OnCambio) OnCambio();
    });
}

void TFilenameEdit::Examinar() {
    const QString inicio = text().isEmpty() ? QString() : QFileInfo(text()).absolutePath();
    QFileDialog dialogo(this, QString(), inicio);
    dialogo.setObjectName(QStringLiteral("DialogoRuta"));
    // Qt's own dialog, in the application's language and formats whatever the desktop's.
    dialogo.setOption(QFileDialog::DontUseNativeDialog);
    dialogo.setProxyModel(new FormatoDeLaAplicacion(&dialogo));
    dialogo.setFileMode(QFileDialog::ExistingFile);
    dialogo.setAcceptMode(QFileDialog::AcceptOpen);
    dialogo.setNameFilters({QStringLiteral("Ficheros de nóminas (*.dat *.txt)"),
                            QStringLiteral("Todos los ficheros (*)")});
    // Payroll programs write NOMINAS.DAT as often as nominas.dat.
    dialogo.setFilter(dialogo.filter() & ~QDir::CaseSensitive);
    if (!text().isEmpty() && QFileInfo(text()).isFile()) dialogo.selectFile(text());
    // Qt's own dialog widens its columns to their titles (Spanish ones are longer) and to what
    // the folder lists; a native dialog has no such columns.
    auto ajustar = [&dialogo] {
        auto* vista = dialogo.findChild<QTreeView*>(QStringLiteral("treeView"));
        if (!vista) return;
        QHeaderView* cabecera = vista->header();
        for (int i = 0; i < cabecera->count(); ++i) {
            if (cabecera->isSectionHidden(i)) continue;
            int necesita = cabecera->sectionSizeHint(i);
            if (i > 0)
                necesita = std::max(necesita,
                                    static_cast<QAbstractItemView*>(vista)->sizeHintForColumn(i));
            if (cabecera->sectionSize(i) < necesita) cabecera->resizeSection(i, necesita);
        }
        // Widths kept from an earlier use count as well.
        const int falta = cabecera->length() - vista->viewport()->width();
        const int maximo = dialogo.screen() ? dialogo.screen()->availableGeometry().width() : 0;
        if (falta > 0)
            dialogo.resize(std::min(dialogo.width() + falta, std::max(maximo, dialogo.width())),
                           dialogo.height());
    };
    QTimer::singleShot(0, &dialogo, ajustar);
    if (auto* modelo = dialogo.findChild<QFileSystemModel*>())
        connect(modelo, &QFileSystemModel::directoryLoaded, &dialogo, ajustar);
    if (dialogo.exec() != QDialog::Accepted || dialogo.selectedFiles().isEmpty()) return;
    const QString elegido = dialogo.selectedFiles().first();
    if (elegido.isEmpty()) return;
    setText(elegido);
    if (AfterDialog) AfterDialog();
}

void TFilenameEdit::keyPressEvent(QKeyEvent* e) {
    // The keys that open a list or a file elsewhere open the browse dialog.
    const bool abrir = (e->key() == Qt::Key_F4 && e->modifiers() == Qt::NoModifier) ||
                       (e->key() == Qt::Key_Down && e->modifiers() == Qt::AltModifier) ||
                       (e->key() == Qt::Key_O && e->modifiers() == Qt::ControlModifier);
    if (abrir) {
        e->accept();
        Examinar();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void TFilenameEdit::resizeEvent(QResizeEvent* e) {
    QLineEdit::resizeEvent(e);
    const int ancho = height();
    boton_->setGeometry(width() - ancho, 0, ancho, height());
    setTextMargins(0, 0, ancho, 0);
}

void TFilenameEdit::dragEnterEvent(QDragEnterEvent* e) {
    if (e->mimeData()->hasUrls())
        e->acceptProposedAction();
    else
        QLineEdit::dragEnterEvent(e);
}

void TFilenameEdit::dropEvent(QDropEvent* e) {
    const auto urls = e->mimeData()->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile()) {
        QLineEdit::dropEvent(e);
        return;
    }
    setText(urls.first().toLocalFile());
    e->acceptProposedAction();
    if (OnCambio) OnCambio();
}
