/*
 * Shows the withholding report of a chosen year and period and saves it as PDF or CSV. Calcular
 * reads the period from the two selectors, computes the report in a transaction of its own and
 * keeps it in informe_; the text, the verdict on the checks and both files come from that one
 * object. The save buttons are enabled exactly when a calculation has succeeded, and a failed one
 * clears the report and disables them. Elegir changes the selectors without calculating.
 */
#include "windows/Retenciones.h"

#include <QComboBox>
#include <QDate>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <fstream>

#include "platform/Avisos.h"
#include "platform/db/Database.h"
#include "platform/ui/Estilo.h"
#include "report/Pdf.h"

TFormRetenciones::TFormRetenciones(platform::db::Database& db, QWidget* parent)
    : QDialog(parent), db_(db) {
    setObjectName(QStringLiteral("FormRetenciones"));
    setWindowTitle(QStringLiteral("Retenciones"));
    setFont(estilo::FuentePixeles(QStringLiteral("Verdana"), 11));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, estilo::ColorPanel());
    setPalette(pal);
    setAutoFillBackground(true);
    resize(1003, 634);

    auto* etiquetaEjercicio = new QLabel(QStringLiteral("&Ejercicio"), this);
    SpinBoxEjercicio = new QSpinBox(this);
    SpinBoxEjercicio->setObjectName(QStringLiteral("SpinBoxEjercicio"));
    SpinBoxEjercicio->setRange(1900, 9998);
    const QDate hoy = QDate::currentDate();
    SpinBoxEjercicio->setValue(hoy.year());
    // The buddy gives the label's Alt shortcut a target: Alt+E moves the focus to the year.
    etiquetaEjercicio->setBuddy(SpinBoxEjercicio);

    auto* etiquetaPeriodo = new QLabel(QStringLiteral("Peri&odo"), this);
    ComboBoxPeriodo = new QComboBox(this);
    ComboBoxPeriodo->setObjectName(QStringLiteral("ComboBoxPeriodo"));
    // These texts are data too: LeerPeriodo receives the chosen one and Elegir rebuilds them to
    // select an item, so a change here must be made there as well. Quarters take indexes 0 to 3,
    // months 4 to 15 and the whole year 16.
    for (const char* t : {"1T", "2T", "3T", "4T"}) ComboBoxPeriodo->addItem(QString::fromLatin1(t));
    for (int m = 1; m <= 12; ++m)
        ComboBoxPeriodo->addItem(QStringLiteral("%1").arg(m, 2, 10, QChar('0')));
    ComboBoxPeriodo->addItem(QStringLiteral("anual"));
    // Starts on the current quarter, relying on the quarters being the first items: May gives (5 -
    // 1) / 3 = 1, which is "2T", and December 11 / 3 = 3, "4T".
    ComboBoxPeriodo->setCurrentIndex((hoy.month() - 1) / 3);
    etiquetaPeriodo->setBuddy(ComboBoxPeriodo);

    auto boton = [this](const char* nombre, const QString& texto) {
        auto* b = new QPushButton(texto, this);
        b->setObjectName(QString::fromLatin1(nombre));
        return b;
    };
    SpeedButtonCalcular = boton("SpeedButtonCalcular", QStringLiteral("&Calcular"));
    SpeedButtonGuardarPdf = boton("SpeedButtonGuardarPdf", QStringLiteral("Guardar &PDF"));
    SpeedButtonGuardarCsv = boton("SpeedButtonGuardarCsv", QStringLiteral("Guardar CS&V"));
    SpeedButtonCerrar = boton("SpeedButtonCerrar", QStringLiteral("Ce&rrar"));
    // Makes Enter in the dialog calculate.
    SpeedButtonCalcular->setDefault(true);
    // There is nothing to save until the first calculation fills informe_.
    SpeedButtonGuardarPdf->setEnabled(false);
    SpeedButtonGuardarCsv->setEnabled(false);

    LabelResultado = new QLabel(this);
    LabelResultado->setObjectName(QStringLiteral("LabelResultado"));
    LabelResultado->setTextFormat(Qt::PlainText);
    LabelResultado->setFont(estilo::FuentePixeles(QStringLiteral("Verdana"), 12, true));

    MemoInforme = new QPlainTextEdit(this);
    MemoInforme->setObjectName(QStringLiteral("MemoInforme"));
    MemoInforme->setReadOnly(true);
    // Together with the fixed-width font, this keeps columns aligned with spaces in line; long
    // lines scroll sideways.
    MemoInforme->setLineWrapMode(QPlainTextEdit::NoWrap);
    MemoInforme->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    auto* arriba = new QHBoxLayout;
    arriba->addWidget(etiquetaEjercicio);
    arriba->addWidget(SpinBoxEjercicio);
    arriba->addSpacing(12);
    arriba->addWidget(etiquetaPeriodo);
    arriba->addWidget(ComboBoxPeriodo);
    arriba->addSpacing(12);
    arriba->addWidget(SpeedButtonCalcular);
    arriba->addStretch();
    arriba->addWidget(SpeedButtonGuardarPdf);
    arriba->addWidget(SpeedButtonGuardarCsv);
    arriba->addWidget(SpeedButtonCerrar);
    auto* todo = new QVBoxLayout(this);
    todo->addLayout(arriba);
    todo->addWidget(LabelResultado);
    todo->addWidget(MemoInforme, 1);

    connect(SpeedButtonCalcular, &QPushButton::clicked, this,
            [this] { SpeedButtonCalcularClick(); });
    connect(SpeedButtonGuardarPdf, &QPushButton::clicked, this,
            [this] { SpeedButtonGuardarPdfClick(); });
    connect(SpeedButtonGuardarCsv, &QPushButton::clicked, this,
            [this] { SpeedButtonGuardarCsvClick(); });
    connect(SpeedButtonCerrar, &QPushButton::clicked, this, &QDialog::accept);
}

// Rebuilds the combo's text from the first and last month: 5 to 5 gives "05", 4 to 6 gives (4 + 2)
// / 3 = 2, so "2T", and other lengths give "anual". The quarter test looks at the length alone, so
// three-month periods are expected to start in month 1, 4, 7 or 10. A report already shown stays
// until the next calculation.
void TFormRetenciones::Elegir(const retenciones::Periodo& p) {
    SpinBoxEjercicio->setValue(p.ejercicio);
    QString nombre = QStringLiteral("anual");
    if (p.primero == p.ultimo)
        nombre = QStringLiteral("%1").arg(p.primero, 2, 10, QChar('0'));
    else if (p.ultimo == p.primero + 2)
        nombre = QStringLiteral("%1T").arg((p.primero + 2) / 3);
    ComboBoxPeriodo->setCurrentText(nombre);
}

void TFormRetenciones::SpeedButtonCalcularClick() {
    const std::optional<retenciones::Periodo> periodo = retenciones::LeerPeriodo(
        SpinBoxEjercicio->value(), ComboBoxPeriodo->currentText().toStdString());
    // A period that cannot be read leaves the previous report and the buttons as they were.
    if (!periodo) return;
    // A read-only snapshot of its own on the company's connection: one state of the books, and
    // no posting waits for it.
    platform::db::Transaction tr(&db_);
    // Has to be set before StartTransaction, which opens the transaction with it.
    tr.ReadOnlySnapshot = true;
    try {
        tr.StartTransaction();
        informe_ = retenciones::Calcular(db_, tr, *periodo);
        tr.Commit();
    } catch (const std::exception& e) {
        // Also reached when Commit throws, with informe_ already filled. Report, text, verdict and
        // buttons are reset together, so that an earlier period's report can't be saved under the
        // period now chosen.
        informe_.reset();
        MemoInforme->clear();
        LabelResultado->clear();
        SpeedButtonGuardarPdf->setEnabled(false);
        SpeedButtonGuardarCsv->setEnabled(false);
        MostrarAviso(std::string("No se pueden leer los libros de retenciones - ") + e.what());
        return;
    }
    QString texto;
    // The same lines GuardarPdf writes, so screen and PDF agree.
    for (const std::string& l : retenciones::Texto(*informe_))
        texto += QString::fromStdString(l) + QLatin1Char('\n');
    MemoInforme->setPlainText(texto);
    int fallan = 0;
    for (const retenciones::Comprobacion& k : informe_->comprobaciones)
        if (!k.cumple) ++fallan;
    LabelResultado->setText(fallan == 0 ? QStringLiteral("Todas las comprobaciones se cumplen.")
                            : fallan == 1
                                ? QStringLiteral("1 comprobación no se cumple.")
                                : QStringLiteral("%1 comprobaciones no se cumplen.").arg(fallan));
    // Starts from the label's own palette so that just the text colour changes: green when every
    // check holds, red otherwise.
    QPalette pal = LabelResultado->palette();
    pal.setColor(QPalette::WindowText, fallan == 0 ? QColor(0, 110, 0) : QColor(190, 0, 0));
    LabelResultado->setPalette(pal);
    // Failed checks do not prevent saving; the report can be kept with its failures.
    SpeedButtonGuardarPdf->setEnabled(true);
    SpeedButtonGuardarCsv->setEnabled(true);
}

// Can be called without the button, hence the test for a report. The title uses the period stored
// in the report, not the selectors, which may have moved since the calculation.
bool TFormRetenciones::GuardarPdf(const QString& ruta) {
    if (!informe_) return false;
    std::string error;
    const retenciones::Periodo& p = informe_->periodo;
    const std::string titulo =
        "Retenciones " + std::to_string(p.ejercicio) + " " + p.nombre + " - " + informe_->empresa;
    if (EscribirPdfRetenciones(ruta.toStdString(), titulo, retenciones::Texto(*informe_), error))
        return true;
    MostrarAviso("No se puede guardar el informe - " + error);
    return false;
}

bool TFormRetenciones::GuardarCsv(const QString& ruta) {
    if (!informe_) return false;
    // Binary mode writes the bytes of Csv unchanged, with no line-end conversion; trunc replaces
    // an existing file.
    std::ofstream f(ruta.toStdString(), std::ios::binary | std::ios::trunc);
    f << retenciones::Csv(*informe_);
    // Closing before the test flushes the buffer, so a write that fails at the very end, as on a
    // full disk, is noticed too. A file that never opened fails the same test.
    f.close();
    if (f) return true;
    MostrarAviso("No se puede guardar el informe - no se puede escribir " + ruta.toStdString());
    return false;
}

void TFormRetenciones::SpeedButtonGuardarPdfClick() {
    const QString ruta = QFileDialog::getSaveFileName(this, QStringLiteral("Guardar PDF"), {},
                                                      QStringLiteral("PDF (*.pdf)"));
    // An empty path means the dialog was cancelled. The result can be ignored because GuardarPdf
    // shows its own notice.
    if (!ruta.isEmpty()) GuardarPdf(ruta);
}

void TFormRetenciones::SpeedButtonGuardarCsvClick() {
    const QString ruta = QFileDialog::getSaveFileName(this, QStringLiteral("Guardar CSV"), {},
                                                      QStringLiteral("CSV (*.csv)"));
    if (!ruta.isEmpty()) GuardarCsv(ruta);
}
