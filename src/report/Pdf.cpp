/*
 * Breaks lines of fixed-width text into A4 pages and paints them with Qt, either on a painter
 * given by the caller or into a PDF file. The constructor measures the letters and does all the
 * splitting; Pintar then draws one of the stored pages, and EscribirPdf goes through them in turn.
 * Both steps work in points with the same page layout and letter size, so the painting matches the
 * split. A guard object supplies a Qt application where there is none.
 */
#include "report/Pdf.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace {

constexpr double kPuntosLetra = 7.5;

QFont Letra() {
    QFont letra(QStringLiteral("DejaVu Sans Mono"));
    letra.setStyleHint(QFont::Monospace);
    return letra;
}

// Line height and character width of the letters, in points.
struct Medidas {
    double alto, ancho;
};

Medidas Medir() {
    // Measured at a pixel size, which no device's resolution changes, then scaled to points.
    QFont letra = Letra();
    letra.setPixelSize(100);
    const QFontMetricsF m(letra);
    return {m.lineSpacing() * kPuntosLetra / 100, m.horizontalAdvance('M') * kPuntosLetra / 100};
}

QPageLayout DisposicionA4(bool apaisado) {
    return QPageLayout(QPageSize(QPageSize::A4),
                       apaisado ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);
}

// Fonts need an application; the offscreen platform needs no display. What Qt says about its own
// setup (a missing runtime folder) is no business of the report's reader.
class AplicacionSinVentanas {
  public:
    AplicacionSinVentanas() {
        // The previous handler is kept and put back by the destructor. Objects of this class can
        // nest, as in EscribirPdf and the PaginasTexto constructor it calls, because the inner one
        // ends first.
        anterior_ =
            qInstallMessageHandler([](QtMsgType tipo, const QMessageLogContext&, const QString& m) {
                if (tipo == QtCriticalMsg || tipo == QtFatalMsg)
                    std::fprintf(stderr, "%s\n", m.toLocal8Bit().constData());
            });
        if (!QGuiApplication::instance()) {
            // Qt refers to argc and argv for as long as the application lives, so they cannot be
            // plain locals of the constructor.
            static int argc = 3;
            static char a0[] = "nominas", a1[] = "-platform", a2[] = "offscreen";
            static char* argv[] = {a0, a1, a2, nullptr};
            aplicacion_ = std::make_unique<QGuiApplication>(argc, argv);
        }
    }
    ~AplicacionSinVentanas() { qInstallMessageHandler(anterior_); }
    AplicacionSinVentanas(const AplicacionSinVentanas&) = delete;
    AplicacionSinVentanas& operator=(const AplicacionSinVentanas&) = delete;

  private:
    QtMessageHandler anterior_;
    std::unique_ptr<QGuiApplication> aplicacion_;
};

}  // namespace

PaginasTexto::PaginasTexto(const DocumentoTexto& d) : encabezado_(d.encabezado) {
    AplicacionSinVentanas app;
    const Medidas m = Medir();
    const QRectF area = DisposicionA4(d.apaisado).paintRect(QPageLayout::Point);
    const int cabecera = encabezado_.empty() ? 0 : 2;
    // Two rows stay free for the page number and two more for the head, if any: 60 rows leave 56
    // for text. The minimum of 1 keeps the paging loop below moving forward.
    const int porPagina =
        std::max(1, static_cast<int>(std::floor(area.height() / m.alto)) - 2 - cabecera);
    // At least 20, so that a continuation line, six shorter, still takes up text and the loop
    // below ends.
    const int porLinea = std::max(20, static_cast<int>(std::floor(area.width() / m.ancho)));

    // Lines too long for the page go on below, indented.
    std::vector<std::string> renglones;
    for (const std::string& l : d.lineas) {
        QString resto = QString::fromStdString(l);
        bool primero = true;
        // The body runs before the test, so an empty line still gives one empty row. With 100
        // characters to a line, a text of 230 goes out as 100, 94 and 36.
        do {
            const int cabe = primero ? porLinea : porLinea - 6;
            renglones.push_back(
                ((primero ? QString() : QString(6, ' ')) + resto.left(cabe)).toStdString());
            resto = resto.mid(cabe);
            primero = false;
        } while (!resto.isEmpty());
    }
    for (size_t i = 0; i < renglones.size(); i += static_cast<size_t>(porPagina))
        paginas_.emplace_back(
            renglones.begin() + static_cast<long>(i),
            renglones.begin() +
                static_cast<long>(std::min(renglones.size(), i + static_cast<size_t>(porPagina))));
    // A document without lines still gets one blank page, so page 0 can be painted.
    if (paginas_.empty()) paginas_.emplace_back();
    apaisado_ = d.apaisado;
}

QPageLayout PaginasTexto::Disposicion() const {
    return DisposicionA4(apaisado_);
}

// pagina has to be from 0 to Paginas() - 1, as it indexes paginas_ directly.
void PaginasTexto::Pintar(QPainter& p, int pagina, const QRectF& area) const {
    const Medidas m = Medir();
    const QRectF puntos = Disposicion().paintRect(QPageLayout::Point);
    p.save();
    p.translate(area.topLeft());
    p.scale(area.width() / puntos.width(), area.height() / puntos.height());
    // Under the scale one unit is a point: the letters' size in the device's units is the same.
    QFont letra = Letra();
    const int dpi = p.device() ? p.device()->logicalDpiY() : 72;
    // Qt turns points into pixels by dpi / 72, which this cancels: at 1200 dpi the size is 0.45
    // points, or 7.5 units, and the scale makes those units points.
    letra.setPointSizeF(kPuntosLetra * 72.0 / std::max(1, dpi));
    p.setFont(letra);
    p.setPen(Qt::black);
    const QFontMetricsF f(letra, p.device());
    const double ascenso = f.ascent();
    int fila = 0;
    if (!encabezado_.empty()) {
        p.drawText(QPointF(0, ascenso), QString::fromStdString(encabezado_));
        p.drawLine(QPointF(0, m.alto * 1.4), QPointF(puntos.width(), m.alto * 1.4));
        fila = 2;
    }
    for (const std::string& r : paginas_[static_cast<size_t>(pagina)])
        p.drawText(QPointF(0, ascenso + fila++ * m.alto), QString::fromStdString(r));
    p.drawText(QPointF(0, puntos.height() - m.alto * 0.3),
               QStringLiteral("Página %1 de %2").arg(pagina + 1).arg(Paginas()));
    p.restore();
}

bool EscribirPdf(const std::string& ruta, const DocumentoTexto& documento, std::string& error) {
    AplicacionSinVentanas app;
    const PaginasTexto paginas(documento);
    {
        // The writer is destroyed at the end of this inner block, so the file is finished before
        // its size is read. The painter, declared after it, goes first.
        QPdfWriter pdf(QString::fromStdString(ruta));
        pdf.setTitle(QString::fromStdString(documento.titulo));
        pdf.setCreator(QStringLiteral("nominas"));
        pdf.setPageLayout(paginas.Disposicion());
        QPainter p;
        if (!p.begin(&pdf)) {
            error = "no se puede escribir " + ruta;
            return false;
        }
        for (int n = 0; n < paginas.Paginas(); ++n) {
            if (n > 0) pdf.newPage();
            paginas.Pintar(p, n, QRectF(p.window()));
        }
        if (!p.end()) {
            error = "no se puede escribir " + ruta;
            return false;
        }
    }
    std::error_code e;
    // On failure file_size returns the largest value, not 0, and sets e, hence both tests in this
    // order.
    if (std::filesystem::file_size(ruta, e) == 0 || e) {
        error = "no se ha podido escribir " + ruta;
        return false;
    }
    return true;
}

bool EscribirPdfRetenciones(const std::string& ruta, const std::string& titulo,
                            const std::vector<std::string>& lineas, std::string& error) {
    return EscribirPdf(ruta, DocumentoTexto{titulo, "", lineas, true}, error);
}
