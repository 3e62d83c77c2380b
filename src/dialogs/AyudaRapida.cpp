/*
 * Shows a modal help window with a title and read-only text that is written one line at a time.
 * MostrarAyudaRapida builds the window on the stack, sets its captions, feeds it the lines and
 * runs it until it is closed. Color and Estilo only change the pending format in formato_; Linea
 * then writes with it, so attributes must be chosen before the line they apply to.
 */
#include "dialogs/AyudaRapida.h"

#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include "platform/ui/Estilo.h"

TFormAyudaRapida* FormAyudaRapida = nullptr;

TFormAyudaRapida::TFormAyudaRapida(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint) {
    setObjectName("FormAyudaRapida");
    setWindowTitle(QStringLiteral("Pantalla de Ayuda"));
    resize(473, 605);

    PanelTitulo = new QLabel(QStringLiteral(" Importación de Listados/Formularios"), this);
    PanelTitulo->setObjectName("PanelTitulo");
    PanelTitulo->setProperty("Tag", 9999);
    PanelTitulo->setFixedHeight(33);
    PanelTitulo->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    PanelTitulo->setFont(estilo::FuentePixeles("Tahoma", 19));
    PanelTitulo->setAlignment(Qt::AlignCenter);
    // A label takes no focus by default; this lets showEvent give it the focus instead of the
    // text.
    PanelTitulo->setFocusPolicy(Qt::StrongFocus);
    QPalette pt = PanelTitulo->palette();
    pt.setColor(QPalette::Window, QColor(128, 128, 128));
    pt.setColor(QPalette::WindowText, Qt::white);
    PanelTitulo->setPalette(pt);
    // Without this the label would not paint its grey Window colour.
    PanelTitulo->setAutoFillBackground(true);

    TextoAyuda = new QTextEdit(this);
    TextoAyuda->setObjectName("TextoAyuda");
    TextoAyuda->setReadOnly(true);
    TextoAyuda->setFont(estilo::FuentePixeles("Verdana", 12));
    QPalette pa = TextoAyuda->palette();
    pa.setColor(QPalette::Base, pa.color(QPalette::ToolTipBase));
    pa.setColor(QPalette::Text, pa.color(QPalette::ToolTipText));
    TextoAyuda->setPalette(pa);

    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(0);
    capa->addWidget(PanelTitulo);
    capa->addWidget(TextoAyuda, 1);

    // Starts from the memo's font, so Color and Estilo change one attribute and keep family and
    // size.
    formato_.setFont(TextoAyuda->font());
}

void TFormAyudaRapida::SetTitulo(const QString& titulo) {
    PanelTitulo->setText(titulo);
}

void TFormAyudaRapida::Color(const QColor& color) {
    formato_.setForeground(color);
}

void TFormAyudaRapida::Estilo(bool negrita, bool subrayado) {
    formato_.setFontWeight(negrita ? QFont::Bold : QFont::Normal);
    formato_.setFontUnderline(subrayado);
}

void TFormAyudaRapida::Linea(const QString& texto) {
    QTextCursor c(TextoAyuda->document());
    c.movePosition(QTextCursor::End);
    // A new document already holds one empty block, so the first line goes into it; a break there
    // would leave a blank line on top. An empty text still counts as a line: "" and then "A" give
    // two blocks.
    if (!primeraLinea_) c.insertBlock();
    primeraLinea_ = false;
    c.setCharFormat(formato_);
    c.insertText(texto, formato_);
}

void TFormAyudaRapida::FormKeyDown(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) close();
}

void TFormAyudaRapida::showEvent(QShowEvent* event) {
    // Spontaneous events come from the window system, such as a restore after minimizing; they
    // must not move the window or scroll the text back.
    if (!event->spontaneous()) {
        if (QScreen* pantalla = screen())
            move(pantalla->availableGeometry().center() - rect().center());
        TextoAyuda->moveCursor(QTextCursor::Start);
    }
    QDialog::showEvent(event);
    PanelTitulo->setFocus(Qt::OtherFocusReason);
}

void TFormAyudaRapida::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape)
        FormKeyDown(event);
    else
        QDialog::keyPressEvent(event);
}

void MostrarAyudaRapida(QWidget* padre, const QString& caption, const QString& titulo,
                        const std::vector<LineaAyuda>& lineas) {
    TFormAyudaRapida ayuda(padre);
    FormAyudaRapida = &ayuda;
    ayuda.setWindowTitle(caption);
    ayuda.SetTitulo(titulo);
    for (const LineaAyuda& l : lineas) {
        if (l.encabezado) {
            ayuda.Color(Qt::black);
            ayuda.Estilo(true, true);
        }
        ayuda.Linea(l.texto);
        // Only weight and underline are put back; the lines after a heading stay black.
        if (l.encabezado) ayuda.Estilo(false, false);
    }
    // Declared after the dialog and so destroyed before it: the global pointer is cleared while
    // the window still exists.
    struct Soltar {
        ~Soltar() { FormAyudaRapida = nullptr; }
    } soltar;
    ayuda.exec();
}
