/*
 * Previews a text document page by page and prints it, saves it as PDF or CSV, or hands it to the
 * mail. PaginasTexto splits the document once, and its Pintar draws both the images on screen and
 * the printed pages, so the two break alike. Zoom changes pass through PonerZoom, which brings the
 * combo and buttons into line and repaints every sheet. Saving a PDF records its path in pdf_,
 * which sending reuses.
 */
#include "windows/VistaInforme.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <fstream>

#include "platform/Avisos.h"
#include "platform/ui/Estilo.h"

namespace {

// The screen's resolution at 100 %: a page on screen is as big as on paper.
constexpr double kPuntosPorPulgada = 96;
// Must stay in ascending order: the first and last values are the limits, and the zoom buttons
// search for the nearest step by position.
const int kZooms[] = {50, 75, 100, 125, 150, 200};

}  // namespace

TFormVistaInforme::TFormVistaInforme(const DocumentoTexto& documento, std::string csv,
                                     const QString& nombre, QWidget* parent)
    : QDialog(parent),
      documento_(documento),
      paginas_(std::make_unique<PaginasTexto>(documento)),
      csv_(std::move(csv)),
      nombre_(nombre) {
    setObjectName(QStringLiteral("FormVistaInforme"));
    setWindowTitle(QString::fromStdString(documento.titulo));
    setFont(estilo::FuentePixeles(QStringLiteral("Verdana"), 11));
    resize(900, 700);

    auto boton = [this](const char* nombre, const QString& texto) {
        auto* b = new QPushButton(texto, this);
        b->setObjectName(QString::fromLatin1(nombre));
        // Buttons in a QDialog are auto-default, so without this Enter would press one of them,
        // such as Imprimir.
        b->setAutoDefault(false);
        return b;
    };
    SpeedButtonImprimir = boton("SpeedButtonImprimir", QStringLiteral("&Imprimir"));
    SpeedButtonGuardarPdf = boton("SpeedButtonGuardarPdf", QStringLiteral("Guardar &PDF"));
    SpeedButtonGuardarCsv = boton("SpeedButtonGuardarCsv", QStringLiteral("Guardar CS&V"));
    SpeedButtonEnviar = boton("SpeedButtonEnviar", QStringLiteral("&Enviar"));
    SpeedButtonReducir = boton("SpeedButtonReducir", QStringLiteral("−"));
    SpeedButtonReducir->setToolTip(QStringLiteral("Reducir (Ctrl+-)"));
    SpeedButtonAmpliar = boton("SpeedButtonAmpliar", QStringLiteral("+"));
    SpeedButtonAmpliar->setToolTip(QStringLiteral("Ampliar (Ctrl++)"));
    ComboBoxZoom = new QComboBox(this);
    ComboBoxZoom->setObjectName(QStringLiteral("ComboBoxZoom"));
    // The number travels as item data; PonerZoom finds the item by it, and the text is just for
    // show.
    for (int z : kZooms) ComboBoxZoom->addItem(QStringLiteral("%1 %").arg(z), z);
    SpeedButtonCerrar = boton("SpeedButtonCerrar", QStringLiteral("Ce&rrar"));
    LabelPaginas = new QLabel(this);
    LabelPaginas->setObjectName(QStringLiteral("LabelPaginas"));

    ScrollPaginas = new QScrollArea(this);
    ScrollPaginas->setObjectName(QStringLiteral("ScrollPaginas"));
    ScrollPaginas->setAlignment(Qt::AlignHCenter);
    ScrollPaginas->setBackgroundRole(QPalette::Dark);
    hojas_ = new QWidget;
    capaHojas_ = new QVBoxLayout(hojas_);
    capaHojas_->setSpacing(12);
    // The layout has to be on hojas_ before this call, or the widget would not show. The scroll
    // area then owns it, which is why it was created without a parent.
    ScrollPaginas->setWidget(hojas_);
    ScrollPaginas->setWidgetResizable(true);

    auto* arriba = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{SpeedButtonImprimir, SpeedButtonGuardarPdf,
                                                      SpeedButtonGuardarCsv, SpeedButtonEnviar})
        arriba->addWidget(w);
    arriba->addSpacing(16);
    arriba->addWidget(SpeedButtonReducir);
    arriba->addWidget(ComboBoxZoom);
    arriba->addWidget(SpeedButtonAmpliar);
    arriba->addSpacing(16);
    arriba->addWidget(LabelPaginas);
    arriba->addStretch();
    arriba->addWidget(SpeedButtonCerrar);
    auto* capa = new QVBoxLayout(this);
    capa->addLayout(arriba);
    capa->addWidget(ScrollPaginas, 1);

    // Asking for a path goes through this member for both save buttons and for Enviar; an empty
    // answer means cancelled.
    PedirRuta = [this](const QString& titulo, const QString& sugerido, const QString& filtro) {
        return QFileDialog::getSaveFileName(this, titulo, sugerido, filtro);
    };
    // The dialog changes the printer passed in, and false stops the printing.
    PedirImpresora = [this](QPrinter& impresora) {
        QPrintDialog dialogo(&impresora, this);
        return dialogo.exec() == QDialog::Accepted;
    };

    connect(SpeedButtonImprimir, &QPushButton::clicked, this,
            [this] { SpeedButtonImprimirClick(); });
    connect(SpeedButtonGuardarPdf, &QPushButton::clicked, this,
            [this] { SpeedButtonGuardarPdfClick(); });
    connect(SpeedButtonGuardarCsv, &QPushButton::clicked, this,
            [this] { SpeedButtonGuardarCsvClick(); });
    connect(SpeedButtonEnviar, &QPushButton::clicked, this, [this] { SpeedButtonEnviarClick(); });
    connect(SpeedButtonCerrar, &QPushButton::clicked, this, &QDialog::reject);
    // Walks down from the largest step to find the biggest one below the current zoom: from 100 it
    // passes 200, 150, 125 and 100 and stops at 75. The other button walks up and takes 125.
    connect(SpeedButtonReducir, &QPushButton::clicked, this, [this] {
        for (int i = static_cast<int>(std::size(kZooms)) - 1; i >= 0; --i)
            if (kZooms[i] < zoom_) return PonerZoom(kZooms[i]);
    });
    connect(SpeedButtonAmpliar, &QPushButton::clicked, this, [this] {
        for (int z : kZooms)
            if (z > zoom_) return PonerZoom(z);
    });
    // The activated signal comes from the user's choice and not from setCurrentIndex, so PonerZoom
    // can move the combo without being called again.
    connect(ComboBoxZoom, &QComboBox::activated, this,
            [this](int i) { PonerZoom(ComboBoxZoom->itemData(i).toInt()); });
    LabelPaginas->setText(Paginas() == 1 ? QStringLiteral("1 página")
                                         : QStringLiteral("%1 páginas").arg(Paginas()));
    // Comes last because it needs the combo, both buttons and the sheets' layout; it also paints
    // the pages for the first time.
    PonerZoom(100);
}

// Defined here, where PaginasTexto is a complete type, as its unique_ptr needs in order to delete
// it.
TFormVistaInforme::~TFormVistaInforme() = default;

int TFormVistaInforme::Paginas() const {
    return paginas_->Paginas();
}

// Draws page n, counted from 0, at the current zoom. Millimetres become pixels through inches: an
// A4 sheet of 210 x 297 mm at 100 % is 210 / 25.4 * 96 = 794 by 1123 pixels.
QImage TFormVistaInforme::Pagina(int n) const {
    const double ppp = kPuntosPorPulgada * zoom_ / 100.0;
    const QPageLayout disposicion = paginas_->Disposicion();
    const QSizeF mm = disposicion.fullRect(QPageLayout::Millimeter).size();
    QImage imagen(qRound(mm.width() / 25.4 * ppp), qRound(mm.height() / 25.4 * ppp),
                  QImage::Format_RGB32);
    // Tells the painter the zoomed resolution, so that text sized in points grows with the page;
    // at 100 % it is 96 / 0.0254 = 3780 dots per metre.
    imagen.setDotsPerMeterX(qRound(ppp / 0.0254));
    imagen.setDotsPerMeterY(qRound(ppp / 0.0254));
    // A new QImage holds undefined pixels until it is filled.
    imagen.fill(Qt::white);
    QPainter p(&imagen);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The area inside the margins, still in millimetres; at 100 % the scale is 3.78 pixels per
    // millimetre, so a 20 mm margin starts the text near pixel 76.
    const QRectF area = disposicion.paintRect(QPageLayout::Millimeter);
    const double escala = ppp / 25.4;
    paginas_->Pintar(p, n,
                     QRectF(area.x() * escala, area.y() * escala, area.width() * escala,
                            area.height() * escala));
    return imagen;
}

void TFormVistaInforme::PonerZoom(int porCiento) {
    // Values outside the steps are brought to the limits, so 10 becomes 50 and 500 becomes 200.
    // One in between, such as 110, is kept.
    zoom_ = std::clamp(porCiento, kZooms[0], kZooms[std::size(kZooms) - 1]);
    const int i = ComboBoxZoom->findData(zoom_);
    // A zoom with no item of its own gives -1 and leaves the combo's selection alone.
    if (i >= 0) ComboBoxZoom->setCurrentIndex(i);
    SpeedButtonReducir->setEnabled(zoom_ > kZooms[0]);
    SpeedButtonAmpliar->setEnabled(zoom_ < kZooms[std::size(kZooms) - 1]);
    Pintar();
}

void TFormVistaInforme::Pintar() {
    // takeAt removes the item from the layout but frees nothing, so the sheet and then its item
    // are deleted here. The widget has to go first, since it is reached through the item.
    while (QLayoutItem* item = capaHojas_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (int n = 0; n < Paginas(); ++n) {
        auto* hoja = new QLabel;
        hoja->setObjectName(QStringLiteral("Pagina%1").arg(n + 1));
        // All the pages are rendered again as full images, so time and memory grow with the page
        // count and the square of the zoom.
        hoja->setPixmap(QPixmap::fromImage(Pagina(n)));
        hoja->setFrameShape(QFrame::Box);
        capaHojas_->addWidget(hoja, 0, Qt::AlignHCenter);
    }
}

QString TFormVistaInforme::Sugerido(const char* extension) const {
    const QString carpeta = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Falls back to the home folder when the system reports no documents folder.
    return QDir(carpeta.isEmpty() ? QDir::homePath() : carpeta)
        .filePath(nombre_ + QLatin1Char('.') + QLatin1String(extension));
}

bool TFormVistaInforme::GuardarPdf(const QString& ruta) {
    std::string error;
    if (!EscribirPdf(ruta.toStdString(), documento_, error)) {
        MostrarAviso("No se puede guardar el informe - " + error);
        return false;
    }
    // Recorded after a successful write, so Enviar never picks up the path of a failed one.
    pdf_ = ruta;
    return true;
}

bool TFormVistaInforme::GuardarCsv(const QString& ruta) {
    std::ofstream f(ruta.toStdString(), std::ios::binary | std::ios::trunc);
    // Writes the text received in the constructor; it is not derived from the document shown.
    f << csv_;
    f.close();
    // Tested after close, which flushes, so late write errors count as well as a file that did not
    // open.
    if (f) return true;
    MostrarAviso("No se puede guardar el informe - no se puede escribir " + ruta.toStdString());
    return false;
}

void TFormVistaInforme::Imprimir(QPrinter& impresora) {
    // Set before the painter begins, and after any print dialog, so the document's own page layout
    // replaces the paper and margins chosen there. The pages were broken for this layout.
    impresora.setPageLayout(paginas_->Disposicion());
    impresora.setDocName(QString::fromStdString(documento_.titulo));
    QPainter p;
    if (!p.begin(&impresora)) {
        MostrarAviso("No se puede imprimir el informe.");
        return;
    }
    for (int n = 0; n < Paginas(); ++n) {
        // The printer already starts on a fresh page; a call before the first one would leave a
        // blank sheet.
        if (n > 0) impresora.newPage();
        // The painter's window is the printable area in the printer's own dots, so the same
        // drawing fills the paper at its resolution.
        paginas_->Pintar(p, n, QRectF(p.window()));
    }
    p.end();
}

void TFormVistaInforme::SpeedButtonImprimirClick() {
    QPrinter impresora(QPrinter::HighResolution);
    if (PedirImpresora(impresora)) Imprimir(impresora);
}

void TFormVistaInforme::SpeedButtonGuardarPdfClick() {
    const QString ruta =
        PedirRuta(QStringLiteral("Guardar PDF"), Sugerido("pdf"), QStringLiteral("PDF (*.pdf)"));
    if (!ruta.isEmpty()) GuardarPdf(ruta);
}

void TFormVistaInforme::SpeedButtonGuardarCsvClick() {
    const QString ruta =
        PedirRuta(QStringLiteral("Guardar CSV"), Sugerido("csv"), QStringLiteral("CSV (*.csv)"));
    if (!ruta.isEmpty()) GuardarCsv(ruta);
}

// Sends the last PDF saved from this window, whether by Guardar PDF or by an earlier send, and
// asks for a path just when there is none yet.
void TFormVistaInforme::SpeedButtonEnviarClick() {
    // The PDF is saved before it is sent, so that it stays where the clerk can find it whatever
    // the sending does.
    if (pdf_.isEmpty()) {
        const QString ruta = PedirRuta(QStringLiteral("Guardar el PDF que se enviará"),
                                       Sugerido("pdf"), QStringLiteral("PDF (*.pdf)"));
        // Cancelling or a failed save ends here, so no mail is opened without a file.
        if (ruta.isEmpty() || !GuardarPdf(ruta)) return;
    }
    // With no handler set, the click ends with the PDF saved and nothing sent.
    if (AbrirCorreo) AbrirCorreo(pdf_, QString::fromStdString(documento_.titulo));
}

void TFormVistaInforme::keyPressEvent(QKeyEvent* e) {
    if (e->modifiers() & Qt::ControlModifier) {
        // Key_Equal is accepted because on many keyboards the plus sign is Shift and that key.
        // Going through click() respects the button's state: at 200 % the disabled button ignores
        // it.
        if (e->key() == Qt::Key_Plus || e->key() == Qt::Key_Equal)
            return SpeedButtonAmpliar->click();
        if (e->key() == Qt::Key_Minus) return SpeedButtonReducir->click();
        if (e->key() == Qt::Key_P) return SpeedButtonImprimir->click();
        if (e->key() == Qt::Key_S) return SpeedButtonGuardarPdf->click();
    }
    QDialog::keyPressEvent(e);  // Escape closes the preview
}
