#pragma once

#include <string>
#include <vector>

class QPainter;
class QPageLayout;
class QRectF;

// A report as lines of fixed-width text (UTF-8), laid on A4 pages in a font whose text can be
// copied and searched: the same pages on screen, on a printer and in a PDF.
struct DocumentoTexto {
    std::string titulo;      // the PDF's title
    std::string encabezado;  // printed at the top of every page; empty: none
    std::vector<std::string> lineas;
    bool apaisado = true;
};

class PaginasTexto {
  public:
    explicit PaginasTexto(const DocumentoTexto& documento);
    int Paginas() const { return static_cast<int>(paginas_.size()); }
    // A4 in the document's orientation, 12 mm margins.
    QPageLayout Disposicion() const;
    // Paints page `pagina` (from 0) into `area`, the page's printable rectangle in the painter's
    // device units; the device's logical dpi gives the size of the letters.
    void Pintar(QPainter& p, int pagina, const QRectF& area) const;

  private:
    std::string encabezado_;
    bool apaisado_ = true;
    std::vector<std::vector<std::string>> paginas_;
};

// Writes the document as a PDF. False, with the reason in `error`, when it cannot be written.
bool EscribirPdf(const std::string& ruta, const DocumentoTexto& documento, std::string& error);

// The withholding report: landscape, no page head.
bool EscribirPdfRetenciones(const std::string& ruta, const std::string& titulo,
                            const std::vector<std::string>& lineas, std::string& error);
