#pragma once

#include <QDialog>
#include <optional>

#include "report/Retenciones.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace platform::db {
class Database;
}

// The withholding figures of a period and their checks, on the company's connection: the same
// report as `nominas retenciones`, saved as PDF or CSV.
class TFormRetenciones : public QDialog {
    Q_OBJECT
  public:
    explicit TFormRetenciones(platform::db::Database& db, QWidget* parent = nullptr);

    QSpinBox* SpinBoxEjercicio;
    QComboBox* ComboBoxPeriodo;
    QPushButton* SpeedButtonCalcular;
    QPushButton* SpeedButtonGuardarPdf;
    QPushButton* SpeedButtonGuardarCsv;
    QPushButton* SpeedButtonCerrar;
    QLabel* LabelResultado;
    QPlainTextEdit* MemoInforme;

    // Sets the year and the period chosen.
    void Elegir(const retenciones::Periodo& periodo);
    void SpeedButtonCalcularClick();
    void SpeedButtonGuardarPdfClick();
    void SpeedButtonGuardarCsvClick();
    // Save the report shown; false (and a notice) when it cannot be written.
    bool GuardarPdf(const QString& ruta);
    bool GuardarCsv(const QString& ruta);

    const std::optional<retenciones::Informe>& Informe() const { return informe_; }

  private:
    platform::db::Database& db_;
    std::optional<retenciones::Informe> informe_;
};
