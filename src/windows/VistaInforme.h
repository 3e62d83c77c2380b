#pragma once

#include <QDialog>
#include <QImage>
#include <functional>
#include <memory>
#include <string>

#include "report/Pdf.h"

class QComboBox;
class QLabel;
class QPrinter;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// A report's pages as they print: zoom, print, save as PDF or CSV, and "Enviar" to the e-mail
// composer with the PDF attached. Knows nothing of what the report is about.
class TFormVistaInforme : public QDialog {
    Q_OBJECT
  public:
    // `nombre` is the file name offered when saving, without extension.
    TFormVistaInforme(const DocumentoTexto& documento, std::string csv, const QString& nombre,
                      QWidget* parent = nullptr);
    ~TFormVistaInforme() override;

    QPushButton* SpeedButtonImprimir;
    QPushButton* SpeedButtonGuardarPdf;
    QPushButton* SpeedButtonGuardarCsv;
    QPushButton* SpeedButtonEnviar;
    QPushButton* SpeedButtonReducir;
    QPushButton* SpeedButtonAmpliar;
    QComboBox* ComboBoxZoom;
    QPushButton* SpeedButtonCerrar;
    QLabel* LabelPaginas;
    QScrollArea* ScrollPaginas;

    int Paginas() const;
    int Zoom() const { return zoom_; }  // per cent
    void PonerZoom(int porCiento);
    // Page n (from 0) as the window shows it at the zoom.
    QImage Pagina(int n) const;

    void SpeedButtonImprimirClick();
    void SpeedButtonGuardarPdfClick();
    void SpeedButtonGuardarCsvClick();
    void SpeedButtonEnviarClick();
    bool GuardarPdf(const QString& ruta);
    bool GuardarCsv(const QString& ruta);
    void Imprimir(QPrinter& impresora);
    // The last PDF saved from this window; empty when none.
    const QString& PdfGuardado() const { return pdf_; }

    // Where the window asks for a file to save (title, suggested path, filter); empty: cancelled.
    std::function<QString(const QString&, const QString&, const QString&)> PedirRuta;
    // Shows the print dialog; false: cancelled.
    std::function<bool(QPrinter&)> PedirImpresora;
    // Opens the composer with the PDF saved; the window waits for it.
    std::function<void(const QString& pdf, const QString& asunto)> AbrirCorreo;

  protected:
    void keyPressEvent(QKeyEvent* e) override;

  private:
    void Pintar();
    QString Sugerido(const char* extension) const;

    DocumentoTexto documento_;
    std::unique_ptr<PaginasTexto> paginas_;
    std::string csv_;
    QString nombre_, pdf_;
    int zoom_ = 100;
    QWidget* hojas_ = nullptr;
    QVBoxLayout* capaHojas_ = nullptr;
};
