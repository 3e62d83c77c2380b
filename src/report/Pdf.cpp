#include "report/Pdf.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

bool EscribirPdfRetenciones(const std::string& ruta, const std::string& titulo,
                            const std::vector<std::string>& lineas, std::string& error) {
    // Fonts need an application; the offscreen platform needs no display. What Qt says about
    // its own setup (a missing runtime folder) is no business of the report's reader.
    std::unique_ptr<QGuiApplication> aplicacion;
    struct Silencio {
        QtMessageHandler anterior =
            qInstallMessageHandler([](QtMsgType tipo, const QMessageLogContext&, const QString& m) {
                if (tipo == QtCriticalMsg || tipo == QtFatalMsg)
                    std::fprintf(stderr, "%s\n", m.toLocal8Bit().constData());
            });
        ~Silencio() { qInstallMessageHandler(anterior); }
    } silencio;
    if (!QGuiApplication::instance()) {
        static int argc = 3;
        static char a0[] = "nominas", a1[] = "-platform", a2[] = "offscreen";
        static char* argv[] = {a0, a1, a2, nullptr};
        aplicacion = std::make_unique<QGuiApplication>(argc, argv);
    }
    {
        QPdfWriter pdf(QString::fromStdString(ruta));
        pdf.setTitle(QString::fromStdString(titulo));
        pdf.setCreator(QStringLiteral("nominas retenciones"));
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageOrientation(QPageLayout::Landscape);
        pdf.setPageMargins(QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);
        QPainter p;
        if (!p.begin(&pdf)) {
            error = "no se puede escribir " + ruta;
            return false;
        }
        QFont letra(QStringLiteral("DejaVu Sans Mono"));
        letra.setStyleHint(QFont::Monospace);
        letra.setPointSizeF(7.5);
        p.setFont(letra);
        const QFontMetricsF m(letra, &pdf);
        const QRect area = p.window();
        const double alto = m.lineSpacing();
        const int porPagina = std::max(1, static_cast<int>(std::floor(area.height() / alto)) - 2);
        const int porLinea =
            std::max(20, static_cast<int>(std::floor(area.width() / m.horizontalAdvance('M'))));

        // Lines too long for the page go on below, indented.
        std::vector<QString> renglones;
        for (const std::string& l : lineas) {
            QString resto = QString::fromStdString(l);
            bool primero = true;
            do {
                const int cabe = primero ? porLinea : porLinea - 6;
                renglones.push_back((primero ? QString() : QString(6, ' ')) + resto.left(cabe));
                resto = resto.mid(cabe);
                primero = false;
            } while (!resto.isEmpty());
        }
        const int paginas = static_cast<int>((renglones.size() + porPagina - 1) / porPagina);
        for (int pagina = 0; pagina < std::max(1, paginas); ++pagina) {
            if (pagina > 0) pdf.newPage();
            for (int i = 0; i < porPagina; ++i) {
                const size_t n = static_cast<size_t>(pagina * porPagina + i);
                if (n >= renglones.size()) break;
                p.drawText(QPointF(0, m.ascent() + i * alto), renglones[n]);
            }
            p.drawText(QPointF(0, area.height() - m.descent()),
                       QStringLiteral("Página %1 de %2").arg(pagina + 1).arg(std::max(1, paginas)));
        }
        if (!p.end()) {
            error = "no se puede escribir " + ruta;
            return false;
        }
    }
    std::error_code e;
    if (std::filesystem::file_size(ruta, e) == 0 || e) {
        error = "no se ha podido escribir " + ruta;
        return false;
    }
    return true;
}
