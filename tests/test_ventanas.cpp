// The import window and the settings window, driven as a user would, on real databases.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <set>

#include "Demo.h"
#include "Importar.h"
#include "controls/mqBoton.h"
#include "controls/mqDBDateTimePicker.h"
#include "controls/mqDBEditLookupSrc.h"
#include "controls/mqDBGrid.h"
#include "data/ModuloDatos.h"
#include "dialogs/AyudaRapida.h"
#include "dialogs/DialogoAviso.h"
#include "dialogs/VentanaProgreso.h"
#include "entry/AbrirBaseDeDatos.h"
#include "platform/Seams.h"
#include "platform/db/Query.h"
#include "support/BaseDePruebas.h"
#include "support/EntornoQt.h"
#include "windows/ConfiguracionContable.h"
#include "windows/ImportacionNominas.h"
#include "windows/RejillasImportacion.h"

namespace {

// Runs f on the next modal window as soon as it is up (other than `salvo`).
void AlAbrirModal(std::function<void(QWidget*)> f, QWidget* salvo = nullptr) {
    // Polls by re-arming itself every 5 ms until a modal window other than `salvo` is up, so it
    // has to be called before the code that opens that window. The callback then runs inside the
    // modal window's own event loop while the opening call is still blocked, and that call returns
    // once the callback has closed the window.
    QTimer::singleShot(5, [f, salvo] {
        QWidget* w = QApplication::activeModalWidget();
        if (w && w != salvo)
            f(w);
        else
            AlAbrirModal(f, salvo);
    });
}

// Lets events run until the condition holds (or a generous limit passes).
bool Esperar(const std::function<bool()>& condicion, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!condicion() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
    // The condition is evaluated once more after the loop, so the result tells what holds now and
    // not whether the time ran out: a condition met during the last pass still counts as success.
    return condicion();
}

// A code typed into a lookup editor, checked as when the focus leaves it.
void Teclear(TmqDBEditLookup* editor, const QString& texto) {
    // Setting the text is half of it; ConfirmarCambios then resolves the code. With "nom" in the
    // journal editor the text ends up as "NOM", IdTipoDiario as 2 and the name beside it as
    // "DIARIO DE NÓMINAS".
    editor->setText(texto);
    editor->ConfirmarCambios();
}

std::vector<std::vector<std::string>> Filas(const std::string& base, const std::string& sql) {
    return BaseDePruebas::Consultar(base, sql);
}

// First column of the first row. A query without rows gives an empty string, the same as an empty
// column does, so a test that expects "" cannot tell the two apart.
std::string Valor(const std::string& base, const std::string& sql) {
    auto filas = Filas(base, sql);
    return filas.empty() || filas[0].empty() ? std::string() : filas[0][0];
}

// A demo company, its payroll file and a data module connected to it.
class Ventanas : public ::testing::Test {
  protected:
    // Creates the company but does not connect to it. Tests that need other settings change the
    // EMPRESAS row first and call Conectar afterwards, so the data module meets the changed row
    // from the start. The company has 4 employees, which is where the expected counts of 4 further
    // down come from.
    void SetUp() override {
        carpeta = std::make_unique<BaseDePruebas>("ventanas");
        base = carpeta->Carpeta() + "/demo.fdb";
        fichero = carpeta->Carpeta() + "/NOMINAS.DAT";
        CrearEmpresaDemo(base, fichero, 4);
    }
    void Conectar() { ConectarDatos(datos, base, true); }
    // Shows the window and answers the settings window it opens by itself.
    void Mostrar(TFormImportacionNominas& w, bool aceptar = false) {
        // Needed because the settings window comes up some time after show() returns. Right after
        // show() there is no modal window yet, so waiting just for "no modal window" would succeed
        // at once, before the settings window had even opened.
        bool visto = false;
        AlAbrirModal([&](QWidget* m) {
            visto = true;
            auto* c = qobject_cast<TFormConfiguracionContable*>(m);
            if (aceptar && c)
                c->BotonAceptar->click();
            else
                m->close();
        });
        w.show();
        // ASSERT_TRUE returns from the enclosing function on failure, which is why the helpers
        // that use it return void. It leaves this helper, not the test that called it.
        ASSERT_TRUE(Esperar([&] { return visto && !QApplication::activeModalWidget(); }));
        // Its Alt+letter commands reach it once it is the active window again.
        ASSERT_TRUE(Esperar([&] { return QApplication::activeWindow() == &w; }));
    }
    // Fills the fixed data and the four dates as a clerk would.
    void Rellenar(TFormImportacionNominas& w) {
        // The month list is indexed by month number, so index 3 is MARZO. It agrees with the four
        // dates of 31 March 2026 set below; a month that does not match them would bring up a
        // question before the reading.
        Teclear(w.mqDBEditLookupDiario, QStringLiteral("nom"));
        w.ComboBoxMeses->setCurrentIndex(3);
        w.Ruta->setText(QString::fromStdString(fichero));
        for (TmqDBDateTimePicker* p :
             {w.mqDBDateTimePickerHastaFecha, w.mqDBDateTimePickerFechaSSocial,
              w.mqDBDateTimePickerPagoNomina, w.mqDBDateTimePickerPagoSS})
            p->SetFecha(QDate(2026, 3, 31));
    }

    // Members are destroyed in reverse order of declaration: the data module goes first and the
    // BaseDePruebas object, whose folder holds the database and the payroll file, goes last. Keep
    // `carpeta` declared before `datos`.
    std::unique_ptr<BaseDePruebas> carpeta;
    std::string base, fichero;
    // Collects the notices the code under test raises, in order, in `avisos`. It keeps growing
    // through a test, so tests clear it just before the command whose notices they check.
    RegistroAvisos registro;
    TDatos datos;
};

// Blinking is judged by whether the timer runs, not by the caption or colour on screen, so the
// answer does not depend on which half of the blink the check falls in.
bool Parpadea(QTimer* t) {
    return t->isActive();
}

// The background a grid gives to a row of its set.
QColor Fondo(TmqDBGrid* grid, platform::data::DataSet& set, int fila) {
    // Asks the grid's colour handler directly instead of reading pixels. Just the set and the row
    // are filled in, which is enough for the row's state colour. The row counts from 0, so the
    // last one is RecordCount() - 1. If the handler sets no background, the returned colour is an
    // invalid QColor.
    TmqCeldaRejilla celda;
    celda.DataSet = &set;
    celda.Fila = fila;
    QFont fuente;
    QColor texto, fondo;
    grid->OnCalcCellColors(*grid, celda, fuente, texto, fondo);
    return fondo;
}

}  // namespace

// The settings window is opened by the import window itself, with a delay after show(). The checks
// right after show() run before any event has been processed and see the state without blinking;
// those after the wait see the settings read again, including a concept code changed in the
// database in the meantime.
TEST_F(Ventanas, ShowingOpensTheSettingsWindowByItselfAndClosingItReloadsTheSettings) {
    Conectar();
    TFormImportacionNominas w;
    w.SetDatos(&datos);
    QElapsedTimer reloj;
    // Stays at -1 until the settings window has been seen, so the wait below can tell "not opened
    // yet" from "opened after 0 ms".
    qint64 abierta = -1;
    AlAbrirModal([&](QWidget* m) {
        abierta = reloj.elapsed();
        EXPECT_NE(qobject_cast<TFormConfiguracionContable*>(m), nullptr);
        // Changed by another user while the settings window is open.
        BaseDePruebas::EjecutarEn(base, {"UPDATE EMPRESAS SET NOMINA_CODCONCEPNO_EMP = 'VAR'"});
        m->close();
    });
    reloj.start();
    w.show();
    EXPECT_TRUE(w.SpeedButtonSeleccion->isEnabled());
    // Nothing to confirm until a preview.
    EXPECT_FALSE(w.SpeedButtonConfirmar->isEnabled());
    EXPECT_FALSE(Parpadea(w.TimerSeleccion));
    EXPECT_FALSE(Parpadea(w.TimerConfirmacion));
    ASSERT_TRUE(Esperar([&] { return abierta >= 0 && !QApplication::activeModalWidget(); }));
    // The clock starts just before show(), so this is a lower bound on the delay: the import
    // window must have been up for about a tenth of a second before the settings window covers it.
    EXPECT_GE(abierta, 90);
    EXPECT_TRUE(w.SpeedButtonSeleccion->isEnabled());
    EXPECT_TRUE(Parpadea(w.TimerSeleccion));
    EXPECT_FALSE(Parpadea(w.TimerConfirmacion));
    EXPECT_EQ(w.Proceso().Ajustes().De(Conjunto::Nominas).codConcepto, "VAR");
    // The payment switch and its bank account come from the demo company's row, which shows that
    // the reload brought in the whole group of settings and not just the code changed above.
    EXPECT_TRUE(w.Proceso().Ajustes().De(Conjunto::PagoNomina).querido);
    EXPECT_EQ(w.Proceso().Ajustes().De(Conjunto::PagoNomina).ctaBanco, "572000001");
    EXPECT_EQ(w.ComboBoxMeses->currentIndex(), QDate::currentDate().month());
    EXPECT_EQ(w.PageControl->currentWidget(), w.TabSheetNominas);
}

TEST_F(Ventanas, AStoredJournalCodeThatNoLongerExistsKeepsItsNameAndHasNoId) {
    BaseDePruebas::EjecutarEn(
        base, {"UPDATE EMPRESAS SET NOMINA_CODDIARIO_EMP = 'ZZZ', NOMINA_NOMDIARIO_EMP = 'VIEJO'"});
    Conectar();
    TFormImportacionNominas w;
    w.SetDatos(&datos);
    Mostrar(w);
    EXPECT_EQ(w.mqDBEditLookupDiario->text(), QStringLiteral("ZZZ"));
    EXPECT_EQ(w.DBTextNombreDiario->text(), QStringLiteral("VIEJO"));
    // An id of 0 means that the code names no journal type. The stored name is still shown,
    // because it comes from the company row and not from the lookup; typing a valid code replaces
    // code, id and name together.
    EXPECT_EQ(w.IdTipoDiario, 0);
    Teclear(w.mqDBEditLookupDiario, QStringLiteral("nom"));
    EXPECT_EQ(w.mqDBEditLookupDiario->text(), QStringLiteral("NOM"));
    EXPECT_EQ(w.IdTipoDiario, 2);
    EXPECT_EQ(w.DBTextNombreDiario->text(), QStringLiteral("DIARIO DE NÓMINAS"));
}

// The checks run in two stages. The fixed data and the posting dates come first, and while one of
// them is missing the payment tabs are not mentioned, although their data is missing here from the
// start. Once the date is back, each payment set raises a notice of its own and the reading still
// does not begin.
TEST_F(Ventanas, PreviewChecksStopTheReadingWithTheirMessages) {
    BaseDePruebas::EjecutarEn(
        base, {"UPDATE EMPRESAS SET NOMINA_CODCONCEPPAGONO_EMP = '', NOMINA_CTABANCOSS_EMP = ''"});
    Conectar();
    TFormImportacionNominas w;
    w.SetDatos(&datos);
    Mostrar(w);
    Rellenar(w);
    w.mqDBDateTimePickerFechaSSocial->Limpiar();
    registro.avisos.clear();
    w.SpeedButtonSeleccion->click();
    ASSERT_EQ(registro.avisos.size(), 1u);
    // The whole text is compared, tabs and line ends included, so it also proves that the
    // social-security date is the one item listed as missing.
    EXPECT_EQ(registro.avisos[0],
              "Compruebe que tiene configurados todos los datos: \t\nDiaro de traspaso, Mes de la "
              "nomina, y ruta del fichero.\t\nY en las pestañas Nominas y S.Social compruebe las "
              "fecha del Asiento.\t\nFalta:\t\n  - Fecha del Asiento de la pestaña S. Social");
    w.mqDBDateTimePickerFechaSSocial->SetFecha(QDate(2026, 3, 31));
    registro.avisos.clear();
    w.SpeedButtonSeleccion->click();
    EXPECT_EQ(registro.avisos,
              (std::vector<std::string>{
                  "Compruebe los datos de la pestaña Pago S.Social.\t\nFalta:\t\n  - "
                  "Cuenta del banco del Pago S.Social (Selección Datos)",
                  "Compruebe los datos de la pestaña Pago Nomina.\t\nFalta:\t\n  - "
                  "Concepto del Pago Nominas (Selección Datos)"}));
    // No record was read, and the window is back where it was: preview available and blinking,
    // confirm disabled.
    EXPECT_EQ(datos.RxImportacionNominas.RecordCount(), 0);
    EXPECT_TRUE(w.SpeedButtonSeleccion->isEnabled());
    EXPECT_TRUE(Parpadea(w.TimerSeleccion));
    EXPECT_FALSE(w.SpeedButtonConfirmar->isEnabled());
    // The journal type and the file were saved all the same.
    EXPECT_EQ(Valor(base, "SELECT NOMINA_RUTAFICHERO_EMP FROM EMPRESAS"), fichero);
}

// Takes the window through settings, preview and confirm, then lets the batch command post the
// same payroll file into a second, freshly made company. Both journals and both tax books must
// match row by row, ids and entry numbers included, so a change made to one of the two paths alone
// shows up here.
TEST_F(Ventanas, AFullRunPostsWhatTheBatchCommandPosts) {
    Conectar();
    {
        TFormImportacionNominas w;
        w.SetDatos(&datos);
        Mostrar(w, true);
        Rellenar(w);
        // Button states along the way.
        EXPECT_TRUE(Parpadea(w.TimerSeleccion));
        EXPECT_FALSE(w.SpeedButtonConfirmar->isEnabled());
        w.SpeedButtonSeleccion->click();
        // The two commands take turns: after a good preview the preview button goes off and stops
        // blinking while confirm comes on and starts. After the posting both are off, and a new
        // preview needs a change in the window or a call to ActivarPrevisualizar.
        EXPECT_FALSE(w.SpeedButtonSeleccion->isEnabled());
        EXPECT_FALSE(Parpadea(w.TimerSeleccion));
        EXPECT_TRUE(w.SpeedButtonConfirmar->isEnabled());
        EXPECT_TRUE(Parpadea(w.TimerConfirmacion));
        EXPECT_EQ(w.mqDBGridDiario->GetDataSource(), &datos.dsRxImportacionNominas);
        EXPECT_GT(datos.RxImportacionNominas.RecordCount(), 0);
        EXPECT_GT(datos.RxPagoNomina.RecordCount(), 0);
        // The debit and credit totals under the grid have to agree. The check below that the total
        // is not empty is needed because two empty footers would be equal as well.
        EXPECT_EQ(w.mqDBGridDiario->FooterValue("IMPORTEDEBE_DIA"),
                  w.mqDBGridDiario->FooterValue("IMPORTEHABER_DIA"));
        EXPECT_FALSE(w.mqDBGridDiario->FooterValue("IMPORTEDEBE_DIA").isEmpty());
        w.PageControl->setCurrentWidget(w.TabSheetPagoSS);
        EXPECT_EQ(w.mqDBGridPagoSSocial->FooterValue("IMPORTEDEBE_DIA"),
                  w.mqDBGridPagoSSocial->FooterValue("IMPORTEHABER_DIA"));
        registro.avisos.clear();
        w.SpeedButtonConfirmar->click();
        ASSERT_EQ(registro.avisos.size(), 1u);
        EXPECT_EQ(registro.avisos[0].rfind("Proceso de Importación Nominas Terminado.\t\n", 0), 0u)
            << registro.avisos[0];
        EXPECT_FALSE(w.SpeedButtonConfirmar->isEnabled());
        EXPECT_FALSE(Parpadea(w.TimerConfirmacion));
        EXPECT_FALSE(w.SpeedButtonSeleccion->isEnabled());
        w.SpeedButtonCerrar->click();
        EXPECT_FALSE(w.isVisible());
    }
    // The module's connection is closed before the command runs and before the journal is read for
    // the comparison; from here on the helpers query the database by themselves.
    datos.Cerrar();

    const std::string otra = carpeta->Carpeta() + "/lote.fdb";
    CrearEmpresaDemo(otra, carpeta->Carpeta() + "/OTRO.DAT", 4);
    // The command reads `fichero`, the file the window read, and not the OTRO.DAT made along with
    // this company. With the same input, journal type, month and date, any difference between the
    // journals comes from the posting itself.
    EXPECT_EQ(ComandoImportar({"--base", otra, "--fichero", fichero, "--diario", "NOM", "--mes",
                               "MARZO", "--fecha", "2026-03-31", "--confirmar"}),
              0);
    // Columns are named one by one, so a column that is not in this list is not compared. A new
    // DIARIO column has to be added here to be covered.
    const char* diario =
        "SELECT IDDIARIO_DIA, LINEA_DIA, NUMASIENTOORIGINAL_DIA, NUMASIENTOREORDENADO_DIA, "
        "LINEAORIGINAL_DIA, LINEAIVA_DIA, LINEAIVAORIGINAL_DIA, TIPOX_DIA, TIPOASIENTO_DIA, "
        "BLOQUEADOSN_DIA, PUNTEO_DIA, ID_TIPODIARIO_DIA, ID_USUARIOALTA_DIA, FECHAASIENTO_DIA, "
        "CUENTA_DIA, CUENTACONTRAPARTIDA_DIA, CONCEPTOCODIGO_DIA, CONCEPTONOMBRE_DIA, "
        "DOCUMENTO_DIA, "
        "DOCUMENTOENLAZADO_DIA, DEBEHABER_DIA, SOPOR_REPER_DIA, FICHEROTRASPASO_DIA, "
        "IMPORTEDEBE_DIA, "
        "IMPORTEHABER_DIA, IDDOCUMENTO_DIA, ORIGEN_DIA, ID_NORMA34_DIA FROM DIARIO ORDER BY "
        "IDDIARIO_DIA";
    const auto ventana = Filas(base, diario);
    // Guards the comparison that follows: two empty journals would be equal too.
    EXPECT_GT(ventana.size(), 20u);
    EXPECT_EQ(ventana, Filas(otra, diario));
    const char* libro = "SELECT * FROM RETENCIONESIRPF ORDER BY IDRETENCIONESIRPF_IRPF";
    // One row in the tax book for each of the 4 employees of the demo company.
    EXPECT_EQ(Filas(base, libro).size(), 4u);
    EXPECT_EQ(Filas(base, libro), Filas(otra, libro));
}

// Closing the progress window stops the whole confirm between entries; "Confirmar" then
// completes the run, and a new preview finds every entry in the journal.
TEST_F(Ventanas, AStoppedConfirmIsCompletedByConfirmingAgain) {
    Conectar();
    TFormImportacionNominas w;
    w.SetDatos(&datos);
    Mostrar(w, true);
    Rellenar(w);
    w.SpeedButtonSeleccion->click();
    // Each record of the four sets becomes one row of DIARIO, so their sum is the row count of a
    // complete posting. It is taken before confirming, as the figure that both the stopped and the
    // completed run are measured against.
    const int lineas = datos.RxImportacionNominas.RecordCount() +
                       datos.RxImportacionApuntesSS.RecordCount() +
                       datos.RxPagoNomina.RecordCount() + datos.RxPagoSSocial.RecordCount();
    // The first chance the posting gives to the window system closes the progress window.
    QTimer::singleShot(0, [] {
        // FormProgreso is null while no run shows its window, and the timer can fire at any moment
        // the events are pumped, hence the test before closing.
        if (FormProgreso) FormProgreso->close();
    });
    registro.avisos.clear();
    w.SpeedButtonConfirmar->click();
    ASSERT_EQ(registro.avisos.size(), 1u);
    EXPECT_EQ(registro.avisos[0].rfind("Proceso de Importación Nominas detenido", 0), 0u)
        << registro.avisos[0];
    const int antes = std::stoi(Valor(base, "SELECT COUNT(*) FROM DIARIO"));
    EXPECT_LT(antes, lineas);
    // S01 is the concept of the social-security lines. None is there yet, so the stop ended the
    // whole confirm and not just the set that was being posted.
    EXPECT_EQ(Valor(base, "SELECT COUNT(*) FROM DIARIO WHERE CONCEPTOCODIGO_DIA = 'S01'"), "0");
    ASSERT_TRUE(w.SpeedButtonConfirmar->isEnabled());

    registro.avisos.clear();
    w.SpeedButtonConfirmar->click();
    ASSERT_EQ(registro.avisos.size(), 1u);
    EXPECT_EQ(registro.avisos[0].rfind("Proceso de Importación Nominas Terminado.", 0), 0u)
        << registro.avisos[0];
    // Exactly `lineas` rows and not more: the second confirm skipped the entries that the first
    // one had already posted and added the rest.
    EXPECT_EQ(Valor(base, "SELECT COUNT(*) FROM DIARIO"), std::to_string(lineas));
    EXPECT_FALSE(w.SpeedButtonConfirmar->isEnabled());
    // The grids tell what became of each line: the entries posted by the second run in green,
    // those of the first as already in the journal.
    const int ultima = datos.RxImportacionApuntesSS.RecordCount() - 1;
    // The last social-security row is certain to belong to the second run, since no S01 line
    // existed after the first. Green therefore marks what this run posted, and the line under the
    // grid counts all of that set as posted and none as found in the journal.
    EXPECT_EQ(Fondo(w.mqDBGridSSocial, datos.RxImportacionApuntesSS, ultima),
              QColor(214, 240, 214));
    EXPECT_TRUE(w.LabelEstadoSSocial->text().startsWith(
        QStringLiteral("%1 contabilizadas, 0 ya en el diario")
            .arg(datos.RxImportacionApuntesSS.RecordCount())))
        << w.LabelEstadoSSocial->text().toStdString();

    registro.avisos.clear();
    // The preview button is off after a complete posting. This call switches it on without
    // altering any field, so the same data is read a second time.
    w.ActivarPrevisualizar(true);
    w.SpeedButtonSeleccion->click();
    ASSERT_EQ(registro.avisos.size(), 1u);
    EXPECT_EQ(
        registro.avisos[0].rfind("Todos los asientos de este fichero ya están en el diario", 0), 0u)
        << registro.avisos[0];
    // Grey is the colour of a row whose entry the journal already holds. With all of them in that
    // state there is nothing to confirm and the button stays disabled.
    EXPECT_EQ(Fondo(w.mqDBGridDiario, datos.RxImportacionNominas, 0), QColor(222, 222, 222));
    EXPECT_FALSE(w.SpeedButtonConfirmar->isEnabled());
}

// Entries that do not balance as posted are marked, their difference is in the footer, and
// "Confirmar" asks first: cancelled, nothing is posted.
TEST_F(Ventanas, UnbalancedEntriesAreMarkedAndConfirmAsksFirst) {
    // With no decimals in the company's amounts the demo payroll no longer balances, which gives
    // unbalanced entries without needing a special file.
    BaseDePruebas::EjecutarEn(base, {"UPDATE EMPRESAS SET NUMDECIMALES_EMP = 0"});
    Conectar();
    TFormImportacionNominas w;
    w.SetDatos(&datos);
    Mostrar(w, true);
    Rellenar(w);
    w.SpeedButtonSeleccion->click();
    ASSERT_GT(w.Proceso().Descuadrados(), 0);
    // Finds the grid row of the first unbalanced entry. `primera` is a record number counted from
    // 1 and grid rows count from 0, so an entry that starts at record 5 is row 4. The -1 remains
    // if there is none, and the assertion below stops the test.
    int fila = -1;
    for (const TAsientoPrevio& a : w.Proceso().Asientos(Conjunto::Nominas))
        if (a.Descuadrado() && fila < 0) fila = a.primera - 1;
    ASSERT_GE(fila, 0);
    EXPECT_EQ(Fondo(w.mqDBGridDiario, datos.RxImportacionNominas, fila), QColor(255, 214, 153));
    EXPECT_TRUE(w.LabelEstadoDiario->text().startsWith(QStringLiteral("Descuadre: ")))
        << w.LabelEstadoDiario->text().toStdString();
    bool preguntado = false;
    // Says yes to plain notices and no to those that offer a cancel button, which are the
    // questions. `preguntado` keeps its value once set, so a later plain notice cannot undo it.
    InstalarReceptorAvisos([&](const std::string&, bool conCancelar) {
        preguntado = preguntado || conCancelar;
        return !conCancelar;
    });
    w.SpeedButtonConfirmar->click();
    InstalarReceptorAvisos(nullptr);
    EXPECT_TRUE(preguntado);
    EXPECT_EQ(Valor(base, "SELECT COUNT(*) FROM DIARIO"), "0");
    // Refusing leaves the preview as it was. The button has to stay enabled because the second
    // attempt below confirms the same reading without previewing again.
    EXPECT_TRUE(w.SpeedButtonConfirmar->isEnabled());
    // Posted with consent, they keep a mark of their own.
    InstalarReceptorAvisos([](const std::string&, bool) { return true; });
    w.SpeedButtonConfirmar->click();
    InstalarReceptorAvisos(nullptr);
    // The tooltip of column 3 tells a row's state in words. An unbalanced entry that was posted
    // gets a text of its own, different from the plain "Contabilizado".
    EXPECT_EQ(w.mqDBGridDiario->model()->index(fila, 3).data(Qt::ToolTipRole).toString(),
              QStringLiteral("Contabilizado descuadrado"));
}

// The timer is armed before the click and fires when the reading first lets events through, so its
// body runs in the middle of the reading. It calls the click handlers directly: a disabled button
// would never reach them, and this way the handlers' own refusal to start during a run is tested
// as well.
TEST_F(Ventanas, NoSecondCommandStartsWhileAReadingRuns) {
    Conectar();
    TFormImportacionNominas w;
    w.SetDatos(&datos);
    Mostrar(w, true);
    Rellenar(w);
    std::vector<bool> habilitados;
    QTimer::singleShot(0, [&] {
        habilitados = {w.SpeedButtonSeleccionDatos->isEnabled(),
                       w.SpeedButtonSeleccion->isEnabled(), w.SpeedButtonConfirmar->isEnabled(),
                       w.SpeedButtonCerrar->isEnabled()};
        w.SpeedButtonCerrarClick();
        w.SpeedButtonConfirmarClick();
        w.SpeedButtonSeleccionClick();
    });
    w.SpeedButtonSeleccion->click();
    // In order: settings, preview, confirm, close. The values were taken during the reading; the
    // checks after these lines see the same buttons once it has ended.
    EXPECT_EQ(habilitados, (std::vector<bool>{false, false, false, false}));
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(Valor(base, "SELECT COUNT(*) FROM DIARIO"), "0");
    EXPECT_TRUE(w.SpeedButtonConfirmar->isEnabled());
    EXPECT_TRUE(w.SpeedButtonCerrar->isEnabled());
    EXPECT_TRUE(w.SpeedButtonSeleccionDatos->isEnabled());
}

TEST_F(Ventanas, AStoppedReadingCannotBeConfirmed) {
    Conectar();
    TFormImportacionNominas w;
    w.SetDatos(&datos);
    Mostrar(w, true);
    Rellenar(w);
    QTimer::singleShot(0, [] {
        if (FormProgreso) FormProgreso->close();
    });
    registro.avisos.clear();
    w.SpeedButtonSeleccion->click();
    // A reading cut short holds just part of the file. Confirm must stay disabled, or an
    // incomplete payroll could be posted, while preview remains available to start over.
    EXPECT_FALSE(w.SpeedButtonConfirmar->isEnabled());
    EXPECT_TRUE(w.SpeedButtonSeleccion->isEnabled());
    ASSERT_FALSE(registro.avisos.empty());
    EXPECT_NE(registro.avisos.back().find("incompleta"), std::string::npos);
}

// Each switch governs whether its editor can be used, but not what the editor holds: a
// switched-off payment still shows its code and saves it, so switching it on again later loses
// nothing.
TEST_F(Ventanas, SettingsWindowFollowsTheStoredSwitchesAndSavesWhatItShows) {
    BaseDePruebas::EjecutarEn(
        base, {"UPDATE EMPRESAS SET NOMINA_PAGONO_EMP = 0, NOMINA_CTAUNICA640SN_EMP = 1"});
    Conectar();
    TFormConfiguracionContable f;
    f.Datos = &datos;
    f.show();
    EXPECT_TRUE(f.CheckBoxCtaUnicaSN->isChecked());
    EXPECT_TRUE(f.mqDBEditLookupCtaUnica640->isEnabled());
    EXPECT_TRUE(f.LabelCtaUnica640->isEnabled());
    EXPECT_FALSE(f.CheckBoxGeneraPagoNomina->isChecked());
    EXPECT_FALSE(f.mqDBEditLookupPagoNomina->isEnabled());
    EXPECT_FALSE(f.DBTextPagoNomina->isEnabled());
    // The code is shown although the editor is disabled; the saved row below has to contain it
    // unchanged.
    EXPECT_EQ(f.mqDBEditLookupPagoNomina->text(), QStringLiteral("P01"));
    EXPECT_TRUE(f.mqDBEditLookupPagoSSocial->isEnabled());
    f.CheckBoxCtaUnicaSN->click();
    EXPECT_FALSE(f.mqDBEditLookupCtaUnica640->isEnabled());
    f.mqDBEditLookupConcepto->clear();
    Teclear(f.mqDBEditLookupConceptoSS, QStringLiteral("var"));
    EXPECT_EQ(f.DBTextNombreConceptoSSocial->text(), QStringLiteral("VARIOS"));
    f.BotonAceptar->click();
    EXPECT_FALSE(f.isVisible());
    // Saving must leave no transaction open on the shared data module after the window has gone.
    EXPECT_FALSE(datos.IBTDestino.InTransaction());
    auto fila =
        Filas(base,
              "SELECT NOMINA_CODCONCEPNO_EMP, NOMINA_CODCONCEPSS_EMP, NOMINA_NOMCONCEPSS_EMP, "
              "NOMINA_PAGONO_EMP, NOMINA_CODCONCEPPAGONO_EMP, NOMINA_CTABANCONO_EMP, "
              "NOMINA_CTAUNICA640SN_EMP, NOMINA_UN_ASIENTONO_EMP FROM EMPRESAS");
    ASSERT_EQ(fila.size(), 1u);
    // In the order of the query: concept emptied above, "VAR" with the name found for it, payment
    // off, its code and bank account kept although it is off, single account switched off by the
    // click, and one setting that was not touched.
    EXPECT_EQ(fila[0],
              (std::vector<std::string>{"", "VAR", "VARIOS", "0", "P01", "572000001", "0", "1"}));
    // A cleared code is stored as an empty string and not as NULL. The row comparison above cannot
    // show this, since it sees values as text.
    EXPECT_EQ(Valor(base, "SELECT COUNT(*) FROM EMPRESAS WHERE NOMINA_CODCONCEPNO_EMP IS NULL"),
              "0");
}

TEST_F(Ventanas, AFailedSaveIsReportedAndStillClosesTheSettingsWindow) {
    BaseDePruebas::EjecutarEn(
        base,
        {"ALTER TABLE EMPRESAS ADD CONSTRAINT CK_PRUEBA CHECK (NOMINA_CODCONCEPSS_EMP <> 'MAL')"});
    Conectar();
    TFormConfiguracionContable f;
    f.Datos = &datos;
    f.show();
    // The text is set without ConfirmarCambios, so the code goes into the save as it stands and
    // the table's CHECK constraint rejects it. That makes the UPDATE itself fail, which is the
    // path wanted here.
    f.mqDBEditLookupConceptoSS->setText(QStringLiteral("MAL"));
    registro.avisos.clear();
    f.BotonAceptar->click();
    EXPECT_FALSE(f.isVisible());
    ASSERT_EQ(registro.avisos.size(), 1u);
    EXPECT_EQ(registro.avisos[0].rfind("Error al actualizar datos en la ficha empresa  - ", 0), 0u);
    // The failed save changed nothing: the row still has the code it had before.
    EXPECT_EQ(Valor(base, "SELECT NOMINA_CODCONCEPSS_EMP FROM EMPRESAS"), "S01");
}

// Calls the module's entry point twice in the same process, each time with another user id. The
// second call must see what the first one saved in the database and nothing left in memory: its
// own user, a new window, and the global window pointer back to null at the end.
TEST_F(Ventanas, TwoCallsOfTheModuleShareNothing) {
    std::vector<std::string> rutas;
    auto llamada = [&](const QString& rutaNueva, int32_t usuario) {
        // Polls, so that no nested loop waits on another: first the settings window opened by
        // itself, then the import window under it.
        bool ajustesCerrados = false;
        // The timer belongs to the lambda and outlives the blocking call made below, so it can
        // serve both windows in turn. `ajustesCerrados` is the state: false while the settings
        // window is awaited, true once the import window is next.
        QTimer sondeo;
        sondeo.setInterval(10);
        QObject::connect(&sondeo, &QTimer::timeout, [&] {
            QWidget* m = QApplication::activeModalWidget();
            if (!ajustesCerrados) {
                if (qobject_cast<TFormConfiguracionContable*>(m)) {
                    ajustesCerrados = true;
                    m->close();
                }
            } else if (auto* w = qobject_cast<TFormImportacionNominas*>(m)) {
                // Stopped before the close is clicked, because closing may let events run and
                // another tick would find the same window again and record its path twice.
                sondeo.stop();
                rutas.push_back(w->Ruta->text().toStdString());
                EXPECT_EQ(w->Datos->IdUsuario, usuario);
                w->Ruta->setText(rutaNueva);
                w->SpeedButtonCerrar->click();
            }
        });
        sondeo.start();
        EXPECT_EQ(AbrirBaseDeDatos(0, usuario, 0, 0, nullptr, nullptr, base.c_str(), "SYSDBA", "x",
                                   nullptr, nullptr, nullptr, nullptr),
                  1);
    };
    llamada(QStringLiteral("/tmp/uno.dat"), 5);
    llamada(QStringLiteral("/tmp/dos.dat"), 6);
    ASSERT_EQ(rutas.size(), 2u);
    // Each call records the path it finds and then leaves its own. The first finds the demo
    // company's file, the second finds what the first typed, and the row ends with what the second
    // typed.
    EXPECT_EQ(rutas[0], fichero);
    EXPECT_EQ(rutas[1], "/tmp/uno.dat");
    EXPECT_EQ(Valor(base, "SELECT NOMINA_RUTAFICHERO_EMP FROM EMPRESAS"), "/tmp/dos.dat");
    EXPECT_EQ(FormImportacionNominas, nullptr);
}

namespace {

// The clerk's hand: focus by a click, keys, the focus moving on with Tab.
void Activar(QWidget& w) {
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
}

// Real mouse and key events, unlike Teclear: the click gives the focus, Ctrl+A selects what is
// there and the typed text replaces it. The field is not left, so what happens on leaving it has
// not happened yet; several tests depend on that moment.
void Escribir(QWidget* control, const QString& texto) {
    QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(5, control->height() / 2));
    QTest::keyClick(control, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(control, texto);
}

void EscribirYSalir(QWidget* control, const QString& texto) {
    Escribir(control, texto);
    // The Tab goes to whatever holds the focus, which may be an inner part of the control. During
    // a run the controls are disabled and nothing may have the focus; then the key is sent to the
    // control itself.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : control,
                    Qt::Key_Tab);
}

// A date typed over the one a picker shows; Enter gives it and moves on.
void EscribirFecha(TmqDBDateTimePicker* picker, const QDate& fecha) {
    QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(5, picker->height() / 2));
    // After the click the focus may be on an editor inside the picker, so the keys follow the
    // focus and are not sent to the picker.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), fecha.toString(QStringLiteral("dd/MM/yyyy")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

// The window gets the keyboard back once what its command opened has gone.
void HastaQueVuelva(QWidget& w) {
    // Does nothing if the window has closed or another modal window is in front, since waiting for
    // it to become active would then just use up the 2 seconds. The result is dropped on purpose:
    // what matters is checked by the caller.
    if (w.isVisible() && !QApplication::activeModalWidget())
        static_cast<void>(
            QTest::qWaitFor([&] { return QApplication::activeWindow() == &w; }, 2000));
}

// A button's Alt+letter presses it and lets it go a moment later, when it acts.
void Alt(QWidget& w, Qt::Key letra) {
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w, letra,
                    Qt::AltModifier);
    // The command runs inside the wait below, when the button is let go, so Alt returns with the
    // command already finished. On a disabled command no button goes down and the wait ends at
    // once; tests use that to show that a letter does nothing.
    const auto botones = w.findChildren<QAbstractButton*>();
    static_cast<void>(QTest::qWaitFor(
        [&] {
            return std::none_of(botones.begin(), botones.end(),
                                [](QAbstractButton* b) { return b->isDown(); });
        },
        5000));
    HastaQueVuelva(w);
}

// Runs f once, while the window's run goes on.
void DuranteLaEjecucion(TFormImportacionNominas& w, std::function<void()> f) {
    // Install it before starting the run. The timer ticks each millisecond but can fire during a
    // run just because the run lets events through, which VentanaLista::SetUp arranges. It is a
    // child of the window, so if no run ever starts it goes with the window.
    auto* sondeo = new QTimer(&w);
    sondeo->setInterval(1);
    QObject::connect(sondeo, &QTimer::timeout, [sondeo, &w, f] {
        if (!w.EnEjecucion()) return;
        // Stopped before calling f: f sends events of its own, and a further tick meanwhile would
        // run it a second time. The timer is inside its own signal here, so it is released with
        // deleteLater and not deleted directly.
        sondeo->stop();
        sondeo->deleteLater();
        f();
    });
    sondeo->start();
}

std::vector<TmqDBDateTimePicker*> Pickers(TFormImportacionNominas& w) {
    return {w.mqDBDateTimePickerHastaFecha, w.mqDBDateTimePickerFechaSSocial,
            w.mqDBDateTimePickerPagoNomina, w.mqDBDateTimePickerPagoSS};
}

// Every choice of the window that a run must hold.
std::vector<QWidget*> Elecciones(TFormImportacionNominas& w) {
    std::vector<QWidget*> v{w.mqDBEditLookupDiario,
                            w.ComboBoxMeses,
                            w.Ruta,
                            w.Ruta->Boton(),
                            w.SpeedButtonSeleccionDatos,
                            w.mqBotonAyudaCtaAbono,
                            w.mqBotonAyudaFicha};
    for (auto* p : Pickers(w)) v.push_back(p);
    return v;
}

// True when all the controls are in the given state. Asking with false is therefore not the
// opposite of asking with true: if one of ten is enabled, both questions answer false.
bool Habilitados(const std::vector<QWidget*>& controles, bool estado) {
    for (QWidget* c : controles)
        if (c->isEnabled() != estado) return false;
    return true;
}

// A shown window, its settings accepted, the fixed data filled in, active for the keyboard.
class VentanaLista : public Ventanas {
  protected:
    // Runs let the window system through after every record or line, as in the module's call.
    void SetUp() override {
        Ventanas::SetUp();
        // Reads the handlers in force and changes one of them, so the others stay as they were.
        // Without processMessages no timer would fire during a run, and neither DuranteLaEjecucion
        // nor the sampling of the progress window would see anything.
        platform::ui::Handlers h = platform::ui::CurrentHandlers();
        h.processMessages = [] { QCoreApplication::processEvents(); };
        platform::ui::InstallHandlers(h);
    }
    void TearDown() override {
        platform::ui::Handlers h = platform::ui::CurrentHandlers();
        // The handlers are global to the process, so the hook is taken out again for the tests
        // that follow.
        h.processMessages = nullptr;
        platform::ui::InstallHandlers(h);
    }
    // The order matters: the module connects before the window gets it, the settings window has to
    // be gone before fields are filled, and the window is activated last so that it holds the
    // keyboard when the test starts sending keys.
    void Preparar(TFormImportacionNominas& w) {
        Conectar();
        w.SetDatos(&datos);
        Mostrar(w, true);
        Rellenar(w);
        Activar(w);
    }
    // Turns the distinct rows into one string, with ";" after each column and "|" after each row.
    // A journal whose lines all have type 2 gives "2;|"; with types 1 and 2 there would be two
    // groups, so a single comparison proves that all lines agree.
    std::string Diario(const std::string& columnas, const std::string& donde = "") {
        auto filas = Filas(base, "SELECT DISTINCT " + columnas + " FROM DIARIO " + donde);
        std::string r;
        for (auto& f : filas) {
            for (auto& c : f) r += c + ";";
            r += "|";
        }
        return r;
    }
};

}  // namespace

// "Informe" waits for a preview; Alt+I then shows the preview's control sheet, and a posting
// shows its own when it ends. Escape closes the sheet and leaves the import window as it was.
TEST_F(VentanaLista, InformeShowsTheControlSheetOfThePreviewAndOfThePosting) {
    TFormImportacionNominas w;
    Preparar(w);
    EXPECT_FALSE(w.SpeedButtonInforme->isEnabled());
    Alt(w, Qt::Key_P);
    ASSERT_TRUE(w.SpeedButtonConfirmar->isEnabled());
    ASSERT_TRUE(w.SpeedButtonInforme->isEnabled());
    Alt(w, Qt::Key_I);
    ASSERT_NE(w.VistaInforme(), nullptr);
    EXPECT_TRUE(w.VistaInforme()->isVisible());
    EXPECT_TRUE(w.VistaInforme()->windowTitle().endsWith(QString::fromUtf8("Previsualización")));
    EXPECT_GE(w.VistaInforme()->Paginas(), 1);
    QTest::keyClick(w.VistaInforme(), Qt::Key_Escape);
    // Escape does not make the pointer null at once; the events that dispose of the sheet have to
    // run first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.VistaInforme() == nullptr; }, 2000));
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.SpeedButtonConfirmar->isEnabled());

    // The sheet took the keyboard. The import window must be active again before Alt+C, or the
    // shortcut would not reach its button.
    w.activateWindow();
    HastaQueVuelva(w);
    Alt(w, Qt::Key_C);
    EXPECT_NE(Valor(base, "SELECT COUNT(*) FROM DIARIO"), "0");
    // Posting brings up a sheet by itself, without Alt+I. Its title ends with another word than
    // the preview's, which tells the two apart.
    ASSERT_NE(w.VistaInforme(), nullptr);
    EXPECT_TRUE(w.VistaInforme()->isVisible());
    EXPECT_TRUE(w.VistaInforme()->windowTitle().endsWith(QString::fromUtf8("Contabilización")));
    EXPECT_TRUE(w.SpeedButtonInforme->isEnabled());
    w.VistaInforme()->close();
}

TEST_F(VentanaLista, AJournalCodeTypedWhilePostingHasNoEffect) {
    TFormImportacionNominas w;
    Preparar(w);
    Alt(w, Qt::Key_P);
    ASSERT_TRUE(w.SpeedButtonConfirmar->isEnabled());
    bool retenidas = false, confirmarQuieto = false, previsualizarApagado = false;
    // Runs in the middle of the posting. The disabled state is noted first, then keys are sent to
    // the held controls, and the preview button is looked at last, to see that the typing did not
    // wake it. The flags are asserted once the run is over.
    DuranteLaEjecucion(w, [&] {
        retenidas = Habilitados(Elecciones(w), false) && !w.PageControl->isEnabled();
        confirmarQuieto = !Parpadea(w.TimerConfirmacion) && !w.SpeedButtonConfirmar->isEnabled();
        EscribirYSalir(w.mqDBEditLookupDiario, QStringLiteral("GEN"));
        QTest::keyClick(w.ComboBoxMeses, Qt::Key_Down);
        previsualizarApagado = !w.SpeedButtonSeleccion->isEnabled();
    });
    registro.avisos.clear();
    Alt(w, Qt::Key_C);
    EXPECT_TRUE(retenidas);
    EXPECT_TRUE(confirmarQuieto);
    EXPECT_TRUE(previsualizarApagado);
    ASSERT_EQ(registro.avisos.size(), 1u);
    EXPECT_EQ(registro.avisos[0].rfind("Proceso de Importación Nominas Terminado.\t\n", 0), 0u)
        << registro.avisos[0];
    // Every line in the journal of the preview.
    EXPECT_EQ(Diario("ID_TIPODIARIO_DIA"), "2;|");
    // The number of lines equals the four previewed sets together, so the keys sent meanwhile
    // neither cut the posting short nor changed what was posted.
    EXPECT_EQ(Valor(base, "SELECT COUNT(*) FROM DIARIO"),
              std::to_string(datos.RxImportacionNominas.RecordCount() +
                             datos.RxImportacionApuntesSS.RecordCount() +
                             datos.RxPagoNomina.RecordCount() + datos.RxPagoSSocial.RecordCount()));
    EXPECT_EQ(w.mqDBEditLookupDiario->text(), QStringLiteral("NOM"));
    EXPECT_EQ(w.ComboBoxMeses->currentIndex(), 3);
    EXPECT_TRUE(Habilitados(Elecciones(w), true));
    EXPECT_TRUE(w.PageControl->isEnabled());
    EXPECT_FALSE(w.SpeedButtonConfirmar->isEnabled());
}

TEST_F(VentanaLista, ADateChangedWhileReadingHasNoEffectOnThatReading) {
    TFormImportacionNominas w;
    Preparar(w);
    // A payment tab switched off stays so after the run.
    w.PageControl->setTabEnabled(w.PageControl->indexOf(w.TabSheetPagoSS), false);
    // These are filled in during the reading. `barraLectura` starts as true, so if no progress
    // window were found the bar check would pass; the size check, starting from an invalid size,
    // is the one that fails then.
    bool retenidas = false;
    QSize ventanaLectura;
    bool barraLectura = true;
    DuranteLaEjecucion(w, [&] {
        retenidas = Habilitados(Elecciones(w), false);
        if (FormProgreso) {
            ventanaLectura = FormProgreso->size();
            barraLectura = FormProgreso->Barra->isVisible();
        }
        EscribirFecha(w.mqDBDateTimePickerHastaFecha, QDate(2026, 3, 15));
        EscribirYSalir(w.ComboBoxMeses, QStringLiteral("ABRIL"));
    });
    QTest::mouseClick(w.SpeedButtonSeleccion, Qt::LeftButton);
    EXPECT_TRUE(retenidas);
    // The reading shows the record it is on, of how many, and its bar.
    EXPECT_EQ(ventanaLectura, QSize(400, 123));
    EXPECT_TRUE(barraLectura);
    ASSERT_GT(datos.RxImportacionNominas.RecordCount(), 0);
    for (datos.RxImportacionNominas.First(); !datos.RxImportacionNominas.Eof();
         datos.RxImportacionNominas.Next()) {
        // The field's text is cut to its first 10 characters, which are the date, so a time part
        // after it does not matter. Neither the date nor the month tried during the run may appear
        // in any record.
        EXPECT_EQ(
            datos.RxImportacionNominas.FieldByName("FECHAASIENTO_DIA").AsString().substr(0, 10),
            "2026-03-31");
        EXPECT_NE(
            datos.RxImportacionNominas.FieldByName("CONCEPTONOMBRE_DIA").AsString().find("MARZO"),
            std::string::npos);
    }
    EXPECT_EQ(w.mqDBDateTimePickerHastaFecha->Fecha(), QDate(2026, 3, 31));
    EXPECT_TRUE(w.SpeedButtonConfirmar->isEnabled());
    EXPECT_TRUE(Habilitados(Elecciones(w), true));
    EXPECT_TRUE(w.mqDBDateTimePickerPagoSS->isEnabled());
    EXPECT_TRUE(w.PageControl->isEnabled());
}

TEST_F(VentanaLista, ADateOrTheMonthChangedAfterAPreviewNeedsANewPreviewThatPostsIt) {
    TFormImportacionNominas w;
    Preparar(w);
    Alt(w, Qt::Key_P);
    ASSERT_TRUE(w.SpeedButtonConfirmar->isEnabled());
    // Leaving the month list with another month makes the preview stale: confirm goes off and
    // preview comes back. The date changed further down has the same effect, each tried on a fresh
    // preview.
    EscribirYSalir(w.ComboBoxMeses, QStringLiteral("ABRIL"));
    EXPECT_FALSE(w.SpeedButtonConfirmar->isEnabled());
    EXPECT_TRUE(w.SpeedButtonSeleccion->isEnabled());
    EXPECT_TRUE(Parpadea(w.TimerSeleccion));
    Alt(w, Qt::Key_P);
    ASSERT_TRUE(w.SpeedButtonConfirmar->isEnabled());

    EscribirFecha(w.mqDBDateTimePickerHastaFecha, QDate(2026, 3, 30));
    ASSERT_EQ(w.mqDBDateTimePickerHastaFecha->Fecha(), QDate(2026, 3, 30));
    EXPECT_FALSE(w.SpeedButtonConfirmar->isEnabled());
    EXPECT_TRUE(Parpadea(w.TimerSeleccion));
    EXPECT_FALSE(Parpadea(w.TimerConfirmacion));
    // Tries the disabled command both ways, by mouse and by letter. The journal must still be
    // empty, so what is posted later can come just from the new preview.
    QTest::mouseClick(w.SpeedButtonConfirmar, Qt::LeftButton);
    Alt(w, Qt::Key_C);
    EXPECT_EQ(Valor(base, "SELECT COUNT(*) FROM DIARIO"), "0");

    Alt(w, Qt::Key_P);
    Alt(w, Qt::Key_C);
    // The expected date goes through the same query and conversion as the posted ones, so the
    // comparison does not depend on how a DATE is written as text. ROWS 1 is enough, as the
    // expression is a constant.
    EXPECT_EQ(Diario("CAST(FECHAASIENTO_DIA AS DATE)", "WHERE CONCEPTOCODIGO_DIA = 'N01'"),
              Diario("CAST('2026-03-30' AS DATE)", "ROWS 1"));
    EXPECT_EQ(Valor(base,
                    "SELECT COUNT(*) FROM DIARIO WHERE CONCEPTOCODIGO_DIA = 'N01' AND "
                    "CONCEPTONOMBRE_DIA NOT LIKE '%ABRIL%'"),
              "0");
}

TEST_F(VentanaLista, APaymentSwitchedOffAfterAPreviewNeedsANewPreview) {
    TFormImportacionNominas w;
    Preparar(w);
    Alt(w, Qt::Key_P);
    ASSERT_TRUE(w.SpeedButtonConfirmar->isEnabled());
    ASSERT_GT(datos.RxPagoNomina.RecordCount(), 0);

    // Accepted without a change, the preview still holds.
    AlAbrirModal([](QWidget* m) {
        auto* c = qobject_cast<TFormConfiguracionContable*>(m);
        ASSERT_NE(c, nullptr);
        QTest::mouseClick(c->BotonAceptar, Qt::LeftButton);
    });
    // The settings window opens inside this call and is answered by the callback armed above.
    // Accepting without a change must not discard the preview, so the window has to compare
    // settings and not merely notice that the dialog was accepted.
    Alt(w, Qt::Key_S);
    EXPECT_TRUE(w.SpeedButtonConfirmar->isEnabled());

    AlAbrirModal([](QWidget* m) {
        auto* c = qobject_cast<TFormConfiguracionContable*>(m);
        ASSERT_NE(c, nullptr);
        // Clicks near the left edge, where the box is drawn. The middle of a wide check box can be
        // empty space that does not toggle it.
        QTest::mouseClick(c->CheckBoxGeneraPagoNomina, Qt::LeftButton, {},
                          QPoint(8, c->CheckBoxGeneraPagoNomina->height() / 2));
        QTest::mouseClick(c->BotonAceptar, Qt::LeftButton);
    });
    Alt(w, Qt::Key_S);
    EXPECT_FALSE(w.Proceso().Ajustes().De(Conjunto::PagoNomina).querido);
    EXPECT_FALSE(w.SpeedButtonConfirmar->isEnabled());
    EXPECT_TRUE(Parpadea(w.TimerSeleccion));
    Alt(w, Qt::Key_C);
    EXPECT_EQ(Valor(base, "SELECT COUNT(*) FROM DIARIO"), "0");

    Alt(w, Qt::Key_P);
    // With the payment off, the new preview disables its tab, and the posting leaves out P01 while
    // the payroll lines and the other payment, P02, are still posted.
    EXPECT_FALSE(w.PageControl->isTabEnabled(w.PageControl->indexOf(w.TabSheetPagoNominas)));
    Alt(w, Qt::Key_C);
    EXPECT_EQ(Valor(base, "SELECT COUNT(*) FROM DIARIO WHERE CONCEPTOCODIGO_DIA = 'P01'"), "0");
    EXPECT_EQ(Valor(base, "SELECT COUNT(*) FROM DIARIO WHERE CONCEPTOCODIGO_DIA = 'N01'"),
              std::to_string(datos.RxImportacionNominas.RecordCount()));
    EXPECT_NE(Valor(base, "SELECT COUNT(*) FROM DIARIO WHERE CONCEPTOCODIGO_DIA = 'P02'"), "0");
}

TEST_F(VentanaLista, AJournalCodeTypedIsCheckedBeforeACommandActs) {
    TFormImportacionNominas w;
    Preparar(w);
    Alt(w, Qt::Key_P);
    ASSERT_TRUE(w.SpeedButtonConfirmar->isEnabled());

    // Typed, and "Confirmar" clicked at once: the editor was never left.
    Escribir(w.mqDBEditLookupDiario, QStringLiteral("gen"));
    // The click arrives while the typed code is still unconfirmed. The command resolves it first,
    // finds that the journal type has changed since the preview, and so posts nothing and asks for
    // a new preview instead. The focus stays in the editor.
    QTest::mouseClick(w.SpeedButtonConfirmar, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), w.mqDBEditLookupDiario);
    EXPECT_EQ(w.mqDBEditLookupDiario->text(), QStringLiteral("GEN"));
    EXPECT_EQ(w.IdTipoDiario, 1);
    EXPECT_EQ(w.DBTextNombreDiario->text(), QStringLiteral("DIARIO GENERAL"));
    EXPECT_FALSE(w.SpeedButtonConfirmar->isEnabled());
    EXPECT_TRUE(Parpadea(w.TimerSeleccion));
    EXPECT_EQ(Valor(base, "SELECT COUNT(*) FROM DIARIO"), "0");

    // A code that names no journal type is refused, and the name beside it goes.
    Escribir(w.mqDBEditLookupDiario, QStringLiteral("ZZZ"));
    registro.avisos.clear();
    Alt(w, Qt::Key_P);
    ASSERT_EQ(registro.avisos.size(), 1u);
    EXPECT_EQ(registro.avisos[0].rfind("Compruebe que tiene configurados todos los datos: ", 0),
              0u);
    // The notice names the refused code, so the clerk can see which value was not found. Id and
    // name are emptied with it, and the name of the previous code cannot stay beside the wrong
    // one.
    EXPECT_NE(registro.avisos[0].find("ZZZ"), std::string::npos);
    EXPECT_EQ(w.IdTipoDiario, 0);
    EXPECT_EQ(w.DBTextNombreDiario->text(), QString());
    EXPECT_FALSE(w.SpeedButtonConfirmar->isEnabled());

    // Left with a code: accepted; left with one that names nothing: no name, no id.
    EscribirYSalir(w.mqDBEditLookupDiario, QStringLiteral("nom"));
    EXPECT_EQ(w.DBTextNombreDiario->text(), QStringLiteral("DIARIO DE NÓMINAS"));
    EXPECT_EQ(w.IdTipoDiario, 2);
    EscribirYSalir(w.mqDBEditLookupDiario, QStringLiteral("XX"));
    EXPECT_EQ(w.DBTextNombreDiario->text(), QString());
    EXPECT_EQ(w.IdTipoDiario, 0);

    // "Cerrar" saves a typed code with its own name.
    Escribir(w.mqDBEditLookupDiario, QStringLiteral("ban"));
    Alt(w, Qt::Key_R);
    EXPECT_FALSE(w.isVisible());
    // Code and name are compared as a pair: "ban" was never left with Tab, so closing itself had
    // to resolve it before saving.
    EXPECT_EQ(Filas(base, "SELECT NOMINA_CODDIARIO_EMP, NOMINA_NOMDIARIO_EMP FROM EMPRESAS"),
              (std::vector<std::vector<std::string>>{{"BAN", "DIARIO DE BANCOS"}}));
}

TEST_F(VentanaLista, EachSetPostedRunsItsOwnBarFromNoughtToItsEnd) {
    TFormImportacionNominas w;
    Preparar(w);
    Alt(w, Qt::Key_P);
    ASSERT_TRUE(w.SpeedButtonConfirmar->isEnabled());
    // One look at the progress window: which set is being posted, position, end and percentage
    // shown. The defaulted comparison covers all the fields, so a sample counts as new when any of
    // them has changed.
    struct Muestra {
        QString conjunto;
        int posicion, maximo;
        QString porcentaje;
        bool operator==(const Muestra&) const = default;
    };
    std::vector<Muestra> muestras;
    QTimer reloj;
    // With an interval of 0 the timer fires each time the posting lets events through, so the
    // samples follow the bar closely. Equal samples in a row are stored once.
    reloj.setInterval(0);
    QObject::connect(&reloj, &QTimer::timeout, [&] {
        if (!FormProgreso || !FormProgreso->isVisible()) return;
        // Just the first line of the message names the set; the rest is cut off so that the
        // samples can be grouped by set below.
        Muestra m{FormProgreso->LabelMensaje->text().section(QLatin1Char('\n'), 0, 0),
                  FormProgreso->Posicion(), FormProgreso->Maximo(), FormProgreso->Porcentaje()};
        if (muestras.empty() || !(muestras.back() == m)) muestras.push_back(m);
    });
    reloj.start();
    Alt(w, Qt::Key_C);
    reloj.stop();

    const std::pair<const char*, TmqRxMemoryData*> conjuntos[] = {
        {"Contabilizando Nominas", &datos.RxImportacionNominas},
        {"Contabilizando S. Social", &datos.RxImportacionApuntesSS},
        {"Contabilizando Pago S.Social", &datos.RxPagoSSocial},
        {"Contabilizando Pago Nominas", &datos.RxPagoNomina}};
    for (auto [nombre, set] : conjuntos) {
        std::vector<Muestra> suyas;
        for (const Muestra& m : muestras)
            if (m.conjunto == QString::fromUtf8(nombre)) suyas.push_back(m);
        ASSERT_FALSE(suyas.empty()) << nombre;
        // For a set of 12 records the samples have to start at 0 with "0%" and end at 12 of 12
        // with "100%". A bar that carried on from the previous set, or stopped one short, fails
        // here.
        EXPECT_EQ(suyas.front().posicion, 0) << nombre;
        EXPECT_EQ(suyas.front().porcentaje, "0%") << nombre;
        EXPECT_EQ(suyas.back().maximo, set->RecordCount()) << nombre;
        EXPECT_EQ(suyas.back().posicion, set->RecordCount()) << nombre;
        EXPECT_EQ(suyas.back().porcentaje, "100%") << nombre;
    }
}

TEST_F(VentanaLista, TheKeyboardReachesEveryCommand) {
    TFormImportacionNominas w;
    Preparar(w);
    // One letter per command, shared with no other mnemonic of the window.
    std::multiset<QString> letras;
    // Takes the Alt+letter out of a caption's "&" and skips texts without one. A multiset is used
    // because repeated letters have to stay visible: a set would hide two commands sharing a
    // letter.
    auto anotar = [&](const QString& texto) {
        const QKeySequence m = QKeySequence::mnemonic(texto);
        if (!m.isEmpty()) letras.insert(m.toString());
    };
    for (QAbstractButton* b : w.findChildren<QAbstractButton*>()) anotar(b->text());
    for (QLabel* l : w.findChildren<QLabel*>()) anotar(l->text());
    for (QGroupBox* g : w.findChildren<QGroupBox*>()) anotar(g->title());
    for (int i = 0; i < w.PageControl->count(); ++i) anotar(w.PageControl->tabText(i));
    // The confirm button alternates between two captions and just one can be read at a time. The
    // other is added by hand, which is why Alt+C is expected twice.
    anotar(QString::fromUtf8("Importa&ción"));
    EXPECT_EQ(letras, (std::multiset<QString>{"Alt+S", "Alt+P", "Alt+C", "Alt+C", "Alt+N", "Alt+I",
                                              "Alt+R"}));
    EXPECT_EQ(QKeySequence::mnemonic(w.SpeedButtonSeleccion->text()).toString(), "Alt+P");

    // Tab walks from the file through its "..." to the commands; a disabled one is passed by.
    QTest::mouseClick(w.Ruta, Qt::LeftButton);
    QTest::keyClick(w.Ruta, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), w.Ruta->Boton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), w.SpeedButtonSeleccionDatos);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), w.SpeedButtonSeleccion);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // The commands between preview and close are disabled before a first preview, so Tab passes
    // over them. Shift+Tab then has to go back the same way.
    EXPECT_EQ(QApplication::focusWidget(), w.SpeedButtonCerrar);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), w.SpeedButtonSeleccion);

    // Space on the focused command previews; the focus waits on "Confirmar".
    QTest::keyClick(w.SpeedButtonSeleccion, Qt::Key_Space);
    HastaQueVuelva(w);
    ASSERT_TRUE(w.SpeedButtonConfirmar->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), w.SpeedButtonConfirmar);
    const int lineas = datos.RxImportacionNominas.RecordCount();
    // After a good preview its button is disabled, so the letter must change nothing; the record
    // count stays as it was.
    Alt(w, Qt::Key_P);
    EXPECT_EQ(datos.RxImportacionNominas.RecordCount(), lineas);

    // Alt+C while the blinking caption reads "Importación".
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return w.SpeedButtonConfirmar->text() == QString::fromUtf8("Importa&ción"); }, 2000));
    Alt(w, Qt::Key_C);
    EXPECT_EQ(Valor(base, "SELECT COUNT(*) FROM DIARIO WHERE CONCEPTOCODIGO_DIA = 'N01'"),
              std::to_string(lineas));
    // Confirm is disabled once everything is posted, so the focus moves to the command that is
    // left.
    EXPECT_EQ(QApplication::focusWidget(), w.SpeedButtonCerrar);

    bool ajustes = false;
    AlAbrirModal([&](QWidget* m) {
        ajustes = qobject_cast<TFormConfiguracionContable*>(m) != nullptr;
        m->close();
    });
    Alt(w, Qt::Key_S);
    EXPECT_TRUE(ajustes);

    // Enter on the focused "Cerrar" closes.
    w.SpeedButtonCerrar->setFocus();
    QTest::keyClick(w.SpeedButtonCerrar, Qt::Key_Return);
    EXPECT_FALSE(w.isVisible());
}

TEST_F(VentanaLista, F1OpensTheQuickHelpOfEachWindow) {
    TFormImportacionNominas w;
    Preparar(w);
    QString importacion, ajustes, texto;
    AlAbrirModal([&](QWidget* m) {
        if (auto* a = qobject_cast<TFormAyudaRapida*>(m)) {
            importacion = a->PanelTitulo->text();
            texto = a->TextoAyuda->toPlainText();
        }
        m->close();
    });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    HastaQueVuelva(w);
    EXPECT_EQ(importacion, QStringLiteral("Importación de Nominas Solvane"));
    // It tells the colours, how to stop and go on, and Anular.
    for (const char* palabra : {"Colores", "Escape", "Confirmar de nuevo", "Anular"})
        EXPECT_TRUE(texto.contains(QString::fromUtf8(palabra))) << palabra;

    TFormConfiguracionContable f;
    f.Datos = &datos;
    f.show();
    Activar(f);
    AlAbrirModal([&](QWidget* m) {
        if (auto* a = qobject_cast<TFormAyudaRapida*>(m)) ajustes = a->PanelTitulo->text();
        m->close();
    });
    // Sent while the import window is still open behind, to show that F1 gives the help of the
    // window in front. Closing the help must leave that window open.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &f, Qt::Key_F1);
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(ajustes, QStringLiteral("Configuración Contable para Importar Nominas"));
}

TEST_F(VentanaLista, APathTypedEnablesPreviewAsItIsTyped) {
    TFormImportacionNominas w;
    Preparar(w);
    Alt(w, Qt::Key_P);
    ASSERT_FALSE(w.SpeedButtonSeleccion->isEnabled());
    QTest::mouseClick(w.Ruta, Qt::LeftButton);
    // End first, so the X is added to the existing path and does not replace it. One character is
    // enough to make the preview stale, and it happens while the focus is still in the field.
    QTest::keyClick(w.Ruta, Qt::Key_End);
    QTest::keyClicks(w.Ruta, QStringLiteral("X"));
    EXPECT_EQ(QApplication::focusWidget(), w.Ruta);
    EXPECT_TRUE(w.SpeedButtonSeleccion->isEnabled());
    EXPECT_TRUE(Parpadea(w.TimerSeleccion));
    EXPECT_FALSE(w.SpeedButtonConfirmar->isEnabled());
}

TEST_F(VentanaLista, TheFrameClosesAsCerrarDoesButNotDuringARun) {
    TFormImportacionNominas w;
    Preparar(w);
    bool abierta = false;
    DuranteLaEjecucion(w, [&] {
        // The close request arrives in the middle of the reading and has to be refused. Visibility
        // is noted right away, since a window hidden here might have come back by the time the run
        // is over.
        w.close();
        abierta = w.isVisible();
    });
    Alt(w, Qt::Key_P);
    EXPECT_TRUE(abierta);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.SpeedButtonConfirmar->isEnabled());

    Escribir(w.Ruta, QStringLiteral("/tmp/otro.dat"));
    QTest::keyClick(w.Ruta, Qt::Key_Escape);
    EXPECT_TRUE(w.isVisible());
    // Closing through the frame saves the path as the close command does, although the field was
    // not left after typing, and also closes the in-memory set.
    w.close();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(Valor(base, "SELECT NOMINA_RUTAFICHERO_EMP FROM EMPRESAS"), "/tmp/otro.dat");
    EXPECT_EQ(datos.RxImportacionNominas.Active(), false);
}

TEST_F(VentanaLista, NamesAreShownAsTheyAreWritten) {
    BaseDePruebas::EjecutarEn(
        base, {"UPDATE TIPODIARIO SET NOMBRE_TDIA = '<b>x</b>' WHERE CODIGO_TDIA = 'GEN'",
               "UPDATE CONCEPTOS SET NOMBRE_CON = '<i>y</i>' WHERE CODIGO_CON = 'VAR'"});
    TFormImportacionNominas w;
    Preparar(w);
    QTest::mouseClick(w.Ruta, Qt::LeftButton);
    EscribirYSalir(w.mqDBEditLookupDiario, QStringLiteral("gen"));
    EXPECT_EQ(w.DBTextNombreDiario->text(), QStringLiteral("<b>x</b>"));
    // A QLabel left to guess its format would take text with tags as rich text and show a bold x.
    // The format is checked as well, because text() returns the raw string in both cases.
    EXPECT_EQ(w.DBTextNombreDiario->textFormat(), Qt::PlainText);

    TFormConfiguracionContable f;
    f.Datos = &datos;
    f.show();
    Activar(f);
    EscribirYSalir(f.mqDBEditLookupConceptoSS, QStringLiteral("var"));
    EXPECT_EQ(f.DBTextNombreConceptoSSocial->text(), QStringLiteral("<i>y</i>"));
    for (QLabel* l : {f.DBTextNombreConcepto, f.DBTextNombreConceptoSSocial, f.DBTextPagoNomina,
                      f.DBTextNombrePagoSSocial})
        EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->objectName().toStdString();
}

// Escape leaves the settings window as its frame's close button does: nothing saved.
TEST_F(Ventanas, EscapeLeavesTheSettingsWindowWithoutSaving) {
    Conectar();
    // Two of these columns belong to the editors changed below and one to the check box, so each
    // kind of edit would show if Escape saved it.
    const auto antes = Filas(base,
                             "SELECT NOMINA_CODCONCEPSS_EMP, NOMINA_CODCONCEPPAGOSS_EMP, "
                             "NOMINA_DIETASIRPF_EMP FROM EMPRESAS");
    for (const bool desdeCampo : {true, false}) {
        SCOPED_TRACE(desdeCampo ? "from a field" : "from a check box");
        TFormConfiguracionContable f;
        f.Datos = &datos;
        f.show();
        Activar(f);
        EscribirYSalir(f.mqDBEditLookupConceptoSS, QStringLiteral("var"));
        Escribir(f.mqDBEditLookupPagoSSocial, QStringLiteral("P01"));
        QTest::mouseClick(f.CheckBoxDietasConIRPF, Qt::LeftButton, {},
                          QPoint(8, f.CheckBoxDietasConIRPF->height() / 2));
        // The click on the check box took the focus. The first round gives it back to an editor,
        // the second leaves it on the box, as a control could handle Escape itself and keep it
        // from the window.
        if (desdeCampo) f.mqDBEditLookupPagoSSocial->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCoreApplication::processEvents();
        EXPECT_FALSE(f.isVisible());
        EXPECT_EQ(f.result(), QDialog::Rejected);
        EXPECT_EQ(Filas(base,
                        "SELECT NOMINA_CODCONCEPSS_EMP, NOMINA_CODCONCEPPAGOSS_EMP, "
                        "NOMINA_DIETASIRPF_EMP FROM EMPRESAS"),
                  antes);
    }
}

// A code that matches no concept clears the name beside it, and an editor takes no more than
// its column holds: the company row never gets a code beside another code's name.
TEST_F(Ventanas, SettingsCodesAreSavedWithTheirOwnNameOrNone) {
    Conectar();
    TFormConfiguracionContable f;
    f.Datos = &datos;
    f.show();
    Activar(f);
    EscribirYSalir(f.mqDBEditLookupConceptoSS, QStringLiteral("ZZ9"));
    EXPECT_TRUE(f.DBTextNombreConceptoSSocial->text().isEmpty());
    // Eight characters are typed and four remain, the length of the column; the account below
    // keeps 12 of 16 digits. Without these limits the save could fail or store something other
    // than what is shown.
    Escribir(f.mqDBEditLookupPagoSSocial, QStringLiteral("P0123456"));
    EXPECT_EQ(f.mqDBEditLookupPagoSSocial->text(), QStringLiteral("P012"));
    Escribir(f.mqDBEditLookupCtaBancoPagoSS, QStringLiteral("5720000020000000"));
    EXPECT_EQ(f.mqDBEditLookupCtaBancoPagoSS->text().size(), 12);
    QTest::mouseClick(f.BotonAceptar, Qt::LeftButton);
    EXPECT_FALSE(f.isVisible());
    // P01 exists but P012 does not, so the code cut to length is saved with an empty name and not
    // with that of P01.
    EXPECT_EQ(Filas(base,
                    "SELECT NOMINA_CODCONCEPSS_EMP, NOMINA_NOMCONCEPSS_EMP, "
                    "NOMINA_CODCONCEPPAGOSS_EMP, NOMINA_NOMCONCEPPAGOSS_EMP FROM EMPRESAS"),
              (std::vector<std::vector<std::string>>{{"ZZ9", "", "P012", ""}}));
}

TEST_F(Ventanas, QtsOwnTextsSpeakSpanishDuringTheModulesCall) {
    // The file dialog keeps its column widths among Qt's settings: a folder of the test's own.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(carpeta->Carpeta()));
    // What is read from one opening of the file dialog. Values are copied out while the dialog
    // exists and checked after the module's call has returned.
    struct Vista {
        QString abrir, cancelar, buscarEn, elegido, tamano, fecha, tipo;
        QStringList tipos;
        QStringList filtros;
        std::vector<std::pair<int, int>> columnas;  // width shown, width its title and rows need
        int cabecera = 0, visible = 0;
    };
    std::vector<Vista> vistas;  // the dialog opened twice: afresh, and with what it kept
    // Together with the number of views these flags drive the timer below: close the settings
    // window, press the file button, look at the dialog, and do the last two once more. `pulsado`
    // is true from the press until the dialog is examined, so the button is not pressed twice.
    bool ajustesCerrados = false, pulsado = false;
    int esperas = 0;
    QTimer sondeo;
    sondeo.setInterval(10);
    QObject::connect(&sondeo, &QTimer::timeout, [&] {
        QWidget* m = QApplication::activeModalWidget();
        if (!ajustesCerrados) {
            if (qobject_cast<TFormConfiguracionContable*>(m)) {
                ajustesCerrados = true;
                m->close();
            }
        } else if (auto* d = qobject_cast<QFileDialog*>(m); d && pulsado) {
            // Looked at once the folder lists the data file (or a generous while has passed),
            // after what the listing set off.
            auto* lista = d->findChild<QTreeView*>(QStringLiteral("treeView"));
            // The dialog fills its list in the background, so the look is put off until there is a
            // row. At 10 ms a tick, 500 tries are about 5 seconds; then it goes on anyway and the
            // checks report what is missing.
            if ((!lista || lista->model()->rowCount(lista->rootIndex()) < 1) && ++esperas < 500)
                return;
            esperas = 0;
            pulsado = false;
            QTimer::singleShot(0, d, [&, d] {
                Vista v;
                v.filtros = d->nameFilters();
                v.elegido = d->selectedFiles().value(0);
                auto* caja = d->findChild<QDialogButtonBox*>();
                v.abrir = caja->button(QDialogButtonBox::Open)->text();
                v.cancelar = caja->button(QDialogButtonBox::Cancel)->text();
                v.buscarEn = d->findChild<QLabel*>(QStringLiteral("lookInLabel"))->text();
                auto* vista = d->findChild<QTreeView*>(QStringLiteral("treeView"));
                QHeaderView* h = vista->header();
                // Pairs the width of each visible column with what it needs: the larger of its
                // title and its contents. For column 0 just the title counts. The cast is there
                // because sizeHintForColumn is not publicly accessible through QTreeView.
                for (int i = 0; i < h->count(); ++i)
                    if (!h->isSectionHidden(i))
                        v.columnas.emplace_back(
                            h->sectionSize(i),
                            std::max(
                                h->sectionSizeHint(i),
                                i ? static_cast<QAbstractItemView*>(vista)->sizeHintForColumn(i)
                                  : 0));
                v.cabecera = h->length();
                v.visible = vista->viewport()->width();
                // The data file's size and date as the list shows them.
                const QAbstractItemModel* m = vista->model();
                // Collects the type text of all rows, since the names of Qt's own types must not
                // appear in English for any entry; the loop after it picks out the payroll file's
                // row for exact comparison.
                for (int fila = 0; fila < m->rowCount(vista->rootIndex()); ++fila)
                    v.tipos << m->index(fila, 2, vista->rootIndex()).data().toString();
                for (int fila = 0; fila < m->rowCount(vista->rootIndex()); ++fila) {
                    const QModelIndex nombre = m->index(fila, 0, vista->rootIndex());
                    if (nombre.data().toString() !=
                        QFileInfo(QString::fromStdString(fichero)).fileName())
                        continue;
                    v.tamano = nombre.siblingAtColumn(1).data().toString();
                    v.tipo = nombre.siblingAtColumn(2).data().toString();
                    v.fecha = nombre.siblingAtColumn(3).data().toString();
                }
                vistas.push_back(v);
                // Saves a picture of each opening if the environment variable is set, numbered 1
                // and 2. It has no part in the checks.
                if (const char* ruta = std::getenv("NOMINAS_CAPTURA"))
                    d->grab().save(QString::fromUtf8(ruta) + QString::number(vistas.size()) +
                                   ".png");
                d->reject();
            });
        } else if (auto* w = qobject_cast<TFormImportacionNominas*>(m); w && !pulsado) {
            if (vistas.size() == 2) {
                sondeo.stop();
                w->SpeedButtonCerrar->click();
                return;
            }
            // From a timer of its own: the dialog's loop runs inside the click.
            pulsado = true;
            QTimer::singleShot(0, w, [w] { QTest::mouseClick(w->Ruta->Boton(), Qt::LeftButton); });
        }
    });
    sondeo.start();
    EXPECT_EQ(AbrirBaseDeDatos(0, 1, 0, 0, nullptr, nullptr, base.c_str(), "SYSDBA", "x", nullptr,
                               nullptr, nullptr, nullptr),
              1);
    ASSERT_EQ(vistas.size(), 2u);
    for (const Vista& v : vistas) {
        EXPECT_EQ(v.cancelar, QStringLiteral("Cancelar"));
        EXPECT_EQ(v.abrir, QStringLiteral("&Abrir"));
        EXPECT_EQ(v.buscarEn, QStringLiteral("Ver en:"));
        EXPECT_EQ(v.filtros, QStringList({QStringLiteral("Ficheros de nóminas (*.dat *.txt)"),
                                          QStringLiteral("Todos los ficheros (*)")}));
        // It opens on the file in use.
        EXPECT_EQ(v.elegido, QString::fromStdString(fichero));
        ASSERT_EQ(v.columnas.size(), 4u);
        for (auto [ancho, necesita] : v.columnas) EXPECT_GE(ancho, necesita);
        // The columns together have to fit in the visible width, on the second opening too, when
        // the dialog starts from the widths it kept.
        EXPECT_LE(v.cabecera, v.visible);
        // Spanish formats whatever the machine's locale (the tests run under C).
        const QLocale es(QLocale::Spanish, QLocale::Spain);
        const QFileInfo info(QString::fromStdString(fichero));
        EXPECT_EQ(v.tamano, es.formattedDataSize(info.size()));
        // Four-digit years: a short date could be of any century.
        EXPECT_EQ(v.fecha, es.toString(info.lastModified(), QStringLiteral("dd/MM/yyyy HH:mm")));
        EXPECT_EQ(v.tipo, QStringLiteral("Fichero DAT"));
        for (const QString& t : v.tipos)
            EXPECT_FALSE(t.contains(QStringLiteral("Folder"))) << t.toStdString();
    }
    // Only for the length of the call.
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Look in:"));
}

// Before reading, a month that is neither the one of the payroll date nor the one before it is
// asked about, and Enter answers no: the clerk must choose to go on.
TEST_F(VentanaLista, AMonthThatDoesNotMatchThePayrollDateIsAskedAboutAndEnterCancels) {
    TFormImportacionNominas w;
    Preparar(w);
    EscribirYSalir(w.ComboBoxMeses, QStringLiteral("DICIEMBRE"));
    // The month question in the notice dialog, the other notices to the test's record.
    InstalarDialogoAviso();
    // InstalarReceptorAvisos returns the receiver it replaces. Installing null is the way to get
    // hold of the dialog's one, which the next receiver calls for the month question; all other
    // notices are recorded and answered with yes.
    ReceptorAvisos dialogo = InstalarReceptorAvisos(nullptr);
    InstalarReceptorAvisos([&](const std::string& m, bool conCancelar) {
        if (m.rfind("El mes elegido", 0) == 0) return dialogo(m, conCancelar);
        registro.avisos.push_back(m);
        return true;
    });
    const std::string pregunta =
        "El mes elegido (DICIEMBRE) no coincide con la fecha de la nómina (31/03/2026) ni con la "
        "de la Seguridad Social (31/03/2026).\n¿Desea continuar?";
    struct Caso {
        const char* nombre;
        Qt::Key tecla;
        Qt::KeyboardModifiers mod;
        bool leido;
    } casos[] = {{"enter", Qt::Key_Return, Qt::NoModifier, false},
                 {"alt+a", Qt::Key_A, Qt::AltModifier, true}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        QString mensaje;
        bool conCancelar = false;
        // The import window is passed as the one to ignore, so the callback waits for the notice
        // dialog that comes up over it.
        AlAbrirModal(
            [&](QWidget* m) {
                auto* d = qobject_cast<TFormDialogoAviso*>(m);
                ASSERT_NE(d, nullptr);
                mensaje = d->MemoMensaje->toPlainText().trimmed();
                conCancelar = d->BotonCancelar->isVisible();
                static_cast<void>(QTest::qWaitForWindowActive(d));
                QTest::keyClick(d->focusWidget() ? d->focusWidget() : d, c.tecla, c.mod);
            },
            &w);
        Alt(w, Qt::Key_P);
        EXPECT_EQ(mensaje.toStdString(), pregunta);
        EXPECT_TRUE(conCancelar);
        // Enter leaves the set empty and confirm disabled; Alt+A reads the file and enables it.
        // The two cases run in this order on the same window, so the refusal has to leave it able
        // to read afterwards.
        EXPECT_EQ(datos.RxImportacionNominas.RecordCount() > 0, c.leido);
        EXPECT_EQ(w.SpeedButtonConfirmar->isEnabled(), c.leido);
        if (!c.leido) {
            // Back on the month, to change it.
            QWidget* foco = QApplication::focusWidget();
            // The focus may be on the list itself or on an editor inside it, so both are accepted.
            EXPECT_TRUE(foco == w.ComboBoxMeses || w.ComboBoxMeses->isAncestorOf(foco));
        }
    }
    // The month before the date's is a payroll paid at the start of the next one.
    EscribirYSalir(w.ComboBoxMeses, QStringLiteral("FEBRERO"));
    registro.avisos.clear();
    Alt(w, Qt::Key_P);
    // The text after << is evaluated just when the check fails, that is, when there is a first
    // notice to show.
    EXPECT_TRUE(registro.avisos.empty()) << registro.avisos[0];
    EXPECT_TRUE(w.SpeedButtonConfirmar->isEnabled());
    InstalarReceptorAvisos(nullptr);
}

// The command refuses the same months unless told to take them.
TEST_F(Ventanas, TheCommandRefusesAMonthThatDoesNotMatchUnlessToldToTakeIt) {
    // Ends with --mes, so the month pushed next becomes its value. No --confirmar is given, so the
    // runs do not depend on one another's postings.
    const std::vector<std::string> orden = {"--base", base,      "--fichero",  fichero, "--diario",
                                            "NOM",    "--fecha", "2026-03-31", "--mes"};
    // With a date of 31 March, MARZO and the month before it are taken, while ABRIL and DICIEMBRE
    // end with code 2. The option lets any of them through, and lower case works too. EXTRA is no
    // calendar month, so there is nothing to compare it with.
    struct Orden {
        const char* mes;
        bool aceptarMes;
        int salida;
    } ordenes[] = {{"DICIEMBRE", false, 2}, {"diciembre", true, 0}, {"MARZO", false, 0},
                   {"FEBRERO", false, 0},   {"ABRIL", false, 2},    {"EXTRA", false, 0}};
    for (const Orden& o : ordenes) {
        SCOPED_TRACE(o.mes);
        std::vector<std::string> args = orden;
        args.push_back(o.mes);
        if (o.aceptarMes) args.push_back("--aceptar-mes");
        EXPECT_EQ(ComandoImportar(args), o.salida);
    }
}

// The focus waits on the command the notice names: "Confirmar" after a stopped confirm,
// "Previsualizar" after a stopped reading and after the settings changed.
TEST_F(VentanaLista, TheFocusGoesToTheCommandTheNoticeNames) {
    TFormImportacionNominas w;
    Preparar(w);
    DuranteLaEjecucion(w, [] {
        if (FormProgreso) FormProgreso->close();
    });
    Alt(w, Qt::Key_P);
    ASSERT_FALSE(w.SpeedButtonConfirmar->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), w.SpeedButtonSeleccion);
    // Enter on the command that has the focus starts the reading again, which proves that the
    // focus is of use and not just in the right place.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    HastaQueVuelva(w);
    ASSERT_TRUE(w.SpeedButtonConfirmar->isEnabled());

    DuranteLaEjecucion(w, [] {
        if (FormProgreso) FormProgreso->close();
    });
    registro.avisos.clear();
    Alt(w, Qt::Key_C);
    ASSERT_FALSE(registro.avisos.empty());
    EXPECT_EQ(registro.avisos[0].rfind("Proceso de Importación Nominas detenido", 0), 0u);
    ASSERT_TRUE(w.SpeedButtonConfirmar->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), w.SpeedButtonConfirmar);
    // Enter there completes the run; then the focus rests on "Cerrar".
    registro.avisos.clear();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    HastaQueVuelva(w);
    ASSERT_FALSE(registro.avisos.empty());
    EXPECT_EQ(registro.avisos[0].rfind("Proceso de Importación Nominas Terminado.", 0), 0u);
    EXPECT_EQ(QApplication::focusWidget(), w.SpeedButtonCerrar);

    AlAbrirModal([](QWidget* m) {
        auto* c = qobject_cast<TFormConfiguracionContable*>(m);
        ASSERT_NE(c, nullptr);
        // A changed setting puts the reading out of date, so the focus has to move to the preview
        // and not stay on the command used before.
        c->CheckBoxDietasConIRPF->click();
        c->BotonAceptar->click();
    });
    Alt(w, Qt::Key_S);
    EXPECT_EQ(QApplication::focusWidget(), w.SpeedButtonSeleccion);
}

// A confirm's counts and the marks of what it posted belong to its reading: previewing again
// shows what the journal now holds, and no count of the earlier confirm.
TEST_F(VentanaLista, StatesAreToldInWordsAndCountsAreClearedAtEveryReading) {
    TFormImportacionNominas w;
    Preparar(w);
    Alt(w, Qt::Key_P);
    Alt(w, Qt::Key_C);
    // Column 3 carries the row's state as a tooltip. The colours say the same, but this checks the
    // words.
    auto estado = [](TmqDBGrid* g, int fila) {
        return g->model()->index(fila, 3).data(Qt::ToolTipRole).toString();
    };
    EXPECT_EQ(estado(w.mqDBGridDiario, 0), QStringLiteral("Contabilizado"));
    EXPECT_TRUE(w.LabelEstadoDiario->text().contains(QStringLiteral("contabilizadas")))
        << w.LabelEstadoDiario->text().toStdString();
    // Every state has its word in the legend under each grid.
    QStringList leyenda;
    for (QLabel* l : w.TabSheetNominas->findChildren<QLabel*>(QStringLiteral("Leyenda")))
        leyenda << l->text();
    EXPECT_EQ(leyenda, QStringList({"Contabilizado", "Contabilizado descuadrado", "Ya en el diario",
                                    "Omitida", "Descuadrado", "Fallido"}));

    w.ActivarPrevisualizar(true);
    Alt(w, Qt::Key_P);
    EXPECT_EQ(estado(w.mqDBGridDiario, 0), QStringLiteral("Ya en el diario"));
    EXPECT_FALSE(w.LabelEstadoDiario->text().contains(QStringLiteral("contabilizadas")))
        << w.LabelEstadoDiario->text().toStdString();
    EXPECT_TRUE(w.LabelEstadoDiario->text().contains(QStringLiteral("ya en el diario")));
}

// Tab through the journal code and the file without changing them: the preview can still be
// confirmed. Tab in a grid leaves it.
TEST_F(VentanaLista, PassingThroughTheFieldsKeepsThePreview) {
    TFormImportacionNominas w;
    Preparar(w);
    Alt(w, Qt::Key_P);
    ASSERT_TRUE(w.SpeedButtonConfirmar->isEnabled());
    w.mqDBEditLookupDiario->setFocus(Qt::TabFocusReason);
    QWidget* antes = nullptr;
    // The limit of 7 ends the walk if the tab order never reaches the commands. `antes` keeps the
    // last stop before them, which is then checked.
    for (int i = 0; i < 7 && QApplication::focusWidget() != w.SpeedButtonSeleccionDatos; ++i) {
        antes = QApplication::focusWidget();
        QTest::keyClick(antes, Qt::Key_Tab);
    }
    // The file's "..." is the last stop before the commands.
    EXPECT_EQ(antes, w.Ruta->Boton());
    EXPECT_TRUE(w.SpeedButtonConfirmar->isEnabled());
    // Both buttons are looked at: had leaving an unchanged field counted as a change, confirm
    // would be off and preview on.
    EXPECT_FALSE(w.SpeedButtonSeleccion->isEnabled());

    w.mqDBGridDiario->setFocus(Qt::TabFocusReason);
    const int columna = w.mqDBGridDiario->ColumnaActual();
    QTest::keyClick(w.mqDBGridDiario, Qt::Key_Tab);
    EXPECT_FALSE(w.mqDBGridDiario->hasFocus());
    EXPECT_EQ(w.mqDBGridDiario->ColumnaActual(), columna);

    // Posted, and read again: nothing is left to confirm, and passing through the fields
    // leaves that preview as it is too.
    Alt(w, Qt::Key_C);
    auto pasar = [&] {
        w.mqDBEditLookupDiario->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 3; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    };
    pasar();
    Alt(w, Qt::Key_P);
    ASSERT_FALSE(w.SpeedButtonConfirmar->isEnabled());
    ASSERT_FALSE(w.SpeedButtonSeleccion->isEnabled());
    pasar();
    EXPECT_FALSE(w.SpeedButtonSeleccion->isEnabled());
}

// "Confirmar" pressed over a preview that a date just typed has put out of date says so.
TEST_F(VentanaLista, ConfirmOverAStalePreviewSaysWhy) {
    TFormImportacionNominas w;
    Preparar(w);
    Alt(w, Qt::Key_P);
    ASSERT_TRUE(w.SpeedButtonConfirmar->isEnabled());
    w.mqDBDateTimePickerFechaSSocial->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w.mqDBDateTimePickerFechaSSocial, Qt::Key_A, Qt::ControlModifier);
    // The date is typed but the picker is not left, so the confirm button is still enabled when
    // the letter is pressed. The command has to take in the date first, notice that the preview no
    // longer matches it, and say so instead of posting.
    QTest::keyClicks(w.mqDBDateTimePickerFechaSSocial, QStringLiteral("30/03/2026"));
    registro.avisos.clear();
    Alt(w, Qt::Key_C);
    ASSERT_EQ(registro.avisos.size(), 1u);
    EXPECT_NE(registro.avisos[0].find("Previsualice de nuevo"), std::string::npos);
    EXPECT_EQ(Valor(base, "SELECT COUNT(*) FROM DIARIO"), "0");
    EXPECT_TRUE(w.SpeedButtonSeleccion->isEnabled());
    EXPECT_FALSE(w.SpeedButtonConfirmar->isEnabled());
}

// Column widths the clerk chose are there the next time the window opens.
TEST_F(Ventanas, ColumnWidthsAreKeptBetweenOpenings) {
    Conectar();
    const QString carpetaRejillas = QString::fromStdString(carpeta->Carpeta());
    int elegido = 0;
    {
        TFormImportacionNominas w;
        w.SetDatos(&datos);
        w.SetCarpetaRejillas(carpetaRejillas);
        Mostrar(w);
        QHeaderView* h = w.mqDBGridDiario->horizontalHeader();
        h->resizeSection(3, h->sectionSize(3) + 90);
        // The width is read back and not assumed, as the grid may adjust what it was given.
        elegido = w.mqDBGridDiario->columnWidth(3);
        QTest::keyClick(&w, Qt::Key_R, Qt::AltModifier);
        ASSERT_TRUE(Esperar([&] { return !w.isVisible(); }));
    }
    EXPECT_TRUE(QFileInfo::exists(carpetaRejillas + QStringLiteral("/Rejillas.ini")));
    TFormImportacionNominas w;
    w.SetDatos(&datos);
    w.SetCarpetaRejillas(carpetaRejillas);
    Mostrar(w);
    // The restored width may differ by up to the width of one digit, so the comparison allows that
    // much and no more.
    const int caracter = QFontMetrics(w.mqDBGridDiario->font()).horizontalAdvance('0');
    EXPECT_NEAR(w.mqDBGridDiario->columnWidth(3), elegido, caracter);
}

// Under a machine locale of C the window still writes Spanish numbers and dates, and gives the
// machine's locale back when it goes.
TEST_F(Ventanas, FormatsAreSpanishWhateverTheMachinesLocale) {
    // Keeps a copy of the default locale in force before the test sets it to C, to put it back on
    // the last line; the default is shared by the whole process.
    const QLocale maquina;
    QLocale::setDefault(QLocale::c());
    Conectar();
    {
        TFormImportacionNominas w;
        w.SetDatos(&datos);
        Mostrar(w, true);
        Rellenar(w);
        w.SpeedButtonSeleccion->click();
        ASSERT_GT(datos.RxImportacionNominas.RecordCount(), 0);
        const QString pie = w.mqDBGridDiario->FooterValue("IMPORTEDEBE_DIA");
        // One to three digits, then groups of three after a dot, then a comma and two decimals:
        // "1.234,56" passes and "1234.56" does not.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{1,3}(\\.\\d{3})*,\\d\\d$"))
                        .match(pie)
                        .hasMatch())
            << pie.toStdString();
        QString importe;
        // Takes the first row with a text in column 6, since a line may have its amount on the
        // other side and leave this one empty.
        for (int f = 0; f < w.mqDBGridDiario->model()->rowCount() && importe.isEmpty(); ++f)
            importe = w.mqDBGridDiario->model()->index(f, 6).data().toString();
        EXPECT_TRUE(importe.contains(QLatin1Char(','))) << importe.toStdString();
        EXPECT_EQ(w.mqDBGridDiario->model()->index(0, 1).data().toString(),
                  QStringLiteral("31/03/2026"));
        EXPECT_EQ(w.mqDBDateTimePickerHastaFecha->locale().language(), QLocale::Spanish);
        EXPECT_EQ(QLocale().toString(QDate(2026, 3, 31), QStringLiteral("MMMM")),
                  QStringLiteral("marzo"));
    }
    // Checked after the block, because it is the window's destruction that has to restore the
    // locale it found.
    EXPECT_EQ(QLocale(), QLocale::c());
    QLocale::setDefault(maquina);
}

// "Anular" is there only when the journal holds the import; it asks for the date, shows what it
// found with its totals, and afterwards the preview's lines are to be posted again.
TEST_F(VentanaLista, AnularTakesThePostedImportBackAndTheMarksFollow) {
    TFormImportacionNominas w;
    Preparar(w);
    auto estado = [](TmqDBGrid* g, int fila) {
        return g->model()->index(fila, 3).data(Qt::ToolTipRole).toString();
    };
    Alt(w, Qt::Key_P);
    EXPECT_FALSE(w.SpeedButtonAnular->isEnabled());
    Alt(w, Qt::Key_C);
    ASSERT_TRUE(w.SpeedButtonAnular->isEnabled());
    EXPECT_EQ(estado(w.mqDBGridDiario, 0), QStringLiteral("Contabilizado"));
    if (const char* ruta = std::getenv("NOMINAS_CAPTURA"))
        w.grab().save(QString::fromUtf8(ruta) + QStringLiteral("anular.png"));

    registro.avisos.clear();
    bool fecha = false;
    size_t avisosAntesDeLaFecha = 0;
    AlAbrirModal([&](QWidget* m) {
        // Any other modal window is closed, which leaves `fecha` false; the check on it then fails
        // and the test does not hang.
        if (m->objectName() != QStringLiteral("DialogoFechaAnulacion")) {
            m->close();
            return;
        }
        fecha = true;
        // The number of notices at this moment tells the order: one means that the question with
        // the totals had been answered before the date was asked for.
        avisosAntesDeLaFecha = registro.avisos.size();
        m->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    // Enter on the focused "Anular" presses it.
    w.SpeedButtonAnular->setFocus();
    QTest::keyClick(w.SpeedButtonAnular, Qt::Key_Return);
    ASSERT_TRUE(Esperar([&] { return !QApplication::activeModalWidget(); }));
    HastaQueVuelva(w);
    EXPECT_TRUE(fecha);
    // The question with what was found first, then the date.
    EXPECT_EQ(avisosAntesDeLaFecha, 1u);
    ASSERT_EQ(registro.avisos.size(), 2u);
    EXPECT_NE(registro.avisos[0].find("Nominas: 4 asientos"), std::string::npos);
    EXPECT_NE(registro.avisos[0].find("con la fecha que elija a continuación"), std::string::npos);
    EXPECT_EQ(registro.avisos[1].rfind("Anulación de la importación terminada.", 0), 0u);
    EXPECT_FALSE(w.SpeedButtonAnular->isEnabled());
    EXPECT_TRUE(w.SpeedButtonConfirmar->isEnabled());
    // The focus waits on the command that blinks, not on "Cerrar".
    EXPECT_EQ(QApplication::focusWidget(), w.SpeedButtonConfirmar);
    EXPECT_EQ(estado(w.mqDBGridDiario, 0), QString());
    // Rows whose document starts with AN are those of the take-back. Equal counts mean one for
    // each posted line, and the originals are still there: the import is undone by adding entries,
    // not by deleting.
    EXPECT_EQ(
        Filas(base, "SELECT COUNT(*) FROM DIARIO WHERE DOCUMENTO_DIA STARTING WITH 'AN'"),
        Filas(base, "SELECT COUNT(*) FROM DIARIO WHERE NOT DOCUMENTO_DIA STARTING WITH 'AN'"));
    // The take-back's control sheet is shown once it ends.
    ASSERT_NE(w.VistaInforme(), nullptr);
    EXPECT_TRUE(w.VistaInforme()->isVisible());
    EXPECT_TRUE(w.VistaInforme()->windowTitle().endsWith(QString::fromUtf8("Anulación")));
    w.VistaInforme()->close();
}

// However long the line under a grid, the window keeps its size; the line column holds six
// figures and the commands' captions have room of their own.
TEST_F(VentanaLista, TheWindowNeverGrowsByItselfAndItsTextsHaveRoom) {
    TFormImportacionNominas w;
    Preparar(w);
    const QSize tamano = w.size();
    EXPECT_EQ(tamano, QSize(1003, 634));
    Alt(w, Qt::Key_P);
    Alt(w, Qt::Key_C);
    QString largo;
    // A text far wider than the window. If the label passed its full length on to the layout, the
    // window's minimum width would grow with it and push the window open.
    for (int i = 0; i < 6; ++i)
        largo +=
            QStringLiteral("26.000 contabilizadas, 0 ya en el diario, 0 omitidas, 0 fallidas · ");
    for (const auto& p : w.Paginas()) p.estado->setText(largo);
    QApplication::processEvents();
    // Forces the layout to be worked out again now, so a growth would show in the checks below and
    // not at some later event.
    w.layout()->activate();
    EXPECT_EQ(w.size(), tamano);
    EXPECT_LE(w.minimumSizeHint().width(), tamano.width());

    const QFontMetrics celdas(w.mqDBGridDiario->font());
    for (const auto& p : w.Paginas())
        EXPECT_GE(p.grid->columnWidth(0), celdas.horizontalAdvance(QStringLiteral("999999")))
            << p.grid->objectName().toStdString();

    QToolButton* ordenes[] = {w.SpeedButtonSeleccionDatos, w.SpeedButtonSeleccion,
                              w.SpeedButtonConfirmar, w.SpeedButtonAnular, w.SpeedButtonCerrar};
    const QFontMetrics fm(w.SpeedButtonSeleccion->font());
    for (size_t i = 0; i < std::size(ordenes); ++i) {
        QToolButton* b = ordenes[i];
        SCOPED_TRACE(b->objectName().toStdString());
        // The confirm button alternates between two captions and has to hold the wider one
        // whichever is on show. The "&" is not drawn, so it is removed before measuring, and 8
        // pixels are left for the edges.
        QStringList textos = {b->text()};
        if (b == w.SpeedButtonConfirmar)
            textos = {QStringLiteral("&Confirmar"), QString::fromUtf8("Importa&ción")};
        for (QString t : textos)
            EXPECT_GE(b->width(), fm.horizontalAdvance(t.remove(QLatin1Char('&'))) + 8);
        if (i > 0) {
            // QRect's right() is the last pixel inside, one less than x plus width. A button at 0
            // of width 100 has right() 99; with the next one at 102 the gap is 102 - 99 - 1 = 2.
            EXPECT_GE(b->x() - ordenes[i - 1]->geometry().right() - 1, 2);
        }
    }
    EXPECT_GE(w.SpeedButtonSeleccionDatos->x(), w.GroupBox1->geometry().right() + 2);
    EXPECT_LE(w.SpeedButtonCerrar->geometry().right(), w.PanelSuperior->width() - 4);
}

// The file dialog opens from the keyboard; Ctrl+Tab changes page from a grid; Escape stops a
// reading and a posting, and closes nothing.
TEST_F(VentanaLista, KeysOpenTheFileDialogChangePagesAndStopARun) {
    TFormImportacionNominas w;
    Preparar(w);
    struct Tecla {
        const char* nombre;
        Qt::Key tecla;
        Qt::KeyboardModifiers mod;
        bool desdeBoton;
    } teclas[] = {{"F4", Qt::Key_F4, Qt::NoModifier, false},
                  {"Alt+Abajo", Qt::Key_Down, Qt::AltModifier, false},
                  {"Ctrl+O", Qt::Key_O, Qt::ControlModifier, false},
                  {"Enter en ...", Qt::Key_Return, Qt::NoModifier, true}};
    for (const Tecla& t : teclas) {
        SCOPED_TRACE(t.nombre);
        bool abierto = false;
        AlAbrirModal([&](QWidget* m) {
            abierto = qobject_cast<QFileDialog*>(m) != nullptr;
            m->close();
        });
        // The first three keys are sent to the path field and the last one to its "..." button,
        // where Enter has to press that button and not some default of the window.
        QWidget* destino = t.desdeBoton ? static_cast<QWidget*>(w.Ruta->Boton()) : w.Ruta;
        destino->setFocus();
        QTest::keyClick(destino, t.tecla, t.mod);
        EXPECT_TRUE(abierto);
        HastaQueVuelva(w);
    }

    w.mqDBGridDiario->setFocus();
    QTest::keyClick(w.mqDBGridDiario, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(w.PageControl->currentWidget(), w.TabSheetSSocial);
    // Ctrl+Tab moved the focus to another page, so the way back starts from wherever it is now.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w, Qt::Key_Backtab,
                    Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(w.PageControl->currentWidget(), w.TabSheetNominas);

    auto escape = [&] {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w,
                        Qt::Key_Escape);
    };
    registro.avisos.clear();
    ASSERT_TRUE(w.SpeedButtonSeleccion->isEnabled());
    DuranteLaEjecucion(w, escape);
    QTest::mouseClick(w.SpeedButtonSeleccion, Qt::LeftButton);
    // A stopped reading has a state of its own, neither finished nor failed. The window is still
    // open, so Escape went to the run and did not close it.
    EXPECT_EQ(w.Proceso().Estado(), EstadoLectura::Detenida)
        << (registro.avisos.empty() ? std::string() : registro.avisos[0]);
    EXPECT_TRUE(w.isVisible());
    w.ActivarPrevisualizar(true);
    QTest::mouseClick(w.SpeedButtonSeleccion, Qt::LeftButton);
    ASSERT_TRUE(w.SpeedButtonConfirmar->isEnabled())
        << (registro.avisos.empty() ? std::string() : registro.avisos.back());
    registro.avisos.clear();
    DuranteLaEjecucion(w, escape);
    QTest::mouseClick(w.SpeedButtonConfirmar, Qt::LeftButton);
    ASSERT_FALSE(registro.avisos.empty());
    EXPECT_EQ(registro.avisos[0].rfind("Proceso de Importación Nominas detenido", 0), 0u)
        << registro.avisos[0];
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.SpeedButtonConfirmar->isEnabled());
}

// After a run: the commands read as what they do, the grids start at their first row, and the
// line under a grid agrees with the notice shown at the end of the reading.
TEST_F(VentanaLista, AfterARunCaptionsRowsAndCountsAreAsTheNoticeSays) {
    TFormImportacionNominas w;
    Preparar(w);
    // Starts from a page other than the first, so that the checks on rows and scrolling also cover
    // the grid that was in view while its set was being filled.
    w.PageControl->setCurrentWidget(w.TabSheetPagoNominas);
    Alt(w, Qt::Key_P);
    for (const auto& p : w.Paginas()) {
        TmqRxMemoryData& set = DatosDe(datos, p.conjunto);
        if (set.RecordCount() == 0) continue;
        EXPECT_EQ(set.RecNo(), 1) << p.grid->objectName().toStdString();
        EXPECT_EQ(p.grid->verticalScrollBar()->value(), 0);
    }
    // Confirms while the blink shows the other caption. If the posting merely stopped the timer,
    // the button would be left reading "Importación"; it has to go back to "Confirmar".
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return w.SpeedButtonConfirmar->text() == QString::fromUtf8("Importa&ción"); }, 2000));
    Alt(w, Qt::Key_C);
    EXPECT_FALSE(w.SpeedButtonConfirmar->isEnabled());
    EXPECT_EQ(w.SpeedButtonConfirmar->text(), QStringLiteral("&Confirmar"));

    // Read again: every entry is in the journal, as the notice and the line both say.
    QString linea;
    std::string aviso;
    // The line under the grid is read at the moment the notice is raised, so both texts are
    // compared as the clerk sees them together. The earlier receiver is kept and put back
    // afterwards.
    ReceptorAvisos previo = InstalarReceptorAvisos([&](const std::string& m, bool) {
        if (m.find("ya están en el diario") != std::string::npos) {
            aviso = m;
            linea = w.LabelEstadoDiario->text();
        }
        return true;
    });
    w.ActivarPrevisualizar(true);
    Alt(w, Qt::Key_P);
    InstalarReceptorAvisos(previo);
    EXPECT_NE(aviso.find("Nominas: 4 de 4"), std::string::npos) << aviso;
    EXPECT_EQ(linea, QStringLiteral("4 asientos ya en el diario"));
}

// The month is checked against the social-security date too, and the question asks.
TEST_F(VentanaLista, ASocialSecurityDateOfAnotherMonthIsAskedAbout) {
    TFormImportacionNominas w;
    Preparar(w);
    // Just this date leaves March, so the question has to name it and not the payroll date. With
    // both out of step, as in the DICIEMBRE case, the text names the two.
    w.mqDBDateTimePickerFechaSSocial->SetFecha(QDate(2026, 7, 31));
    std::string pregunta;
    ReceptorAvisos previo = InstalarReceptorAvisos([&](const std::string& m, bool conCancelar) {
        if (conCancelar) pregunta = m;
        return !conCancelar;
    });
    Alt(w, Qt::Key_P);
    InstalarReceptorAvisos(previo);
    EXPECT_EQ(pregunta,
              "El mes elegido (MARZO) no coincide con la fecha de la Seguridad Social "
              "(31/07/2026).\t\n¿Desea continuar?");
    EXPECT_EQ(datos.RxImportacionNominas.RecordCount(), 0);
    EXPECT_FALSE(w.SpeedButtonConfirmar->isEnabled());
}

// The title band's "?" is seen disabled during a run, not gone; the reading counts its records.
TEST_F(VentanaLista, DuringARunTheTitleHelpStaysVisibleAndTheReadingCounts) {
    TFormImportacionNominas w;
    Preparar(w);
    int visibles = -1;
    bool inactivo = false;
    QString mensaje;
    DuranteLaEjecucion(w, [&] {
        inactivo = !w.mqBotonAyudaFicha->isEnabled();
        const QImage img = w.Panel4->grab(w.mqBotonAyudaFicha->geometry()).toImage();
        // The band is mid grey. Pixels whose lightness differs from it by more than 40 belong to
        // the drawn "?", and more than a handful of them means that it can still be seen while
        // disabled.
        const int banda = QColor(128, 128, 128).lightness();
        visibles = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (std::abs(img.pixelColor(x, y).lightness() - banda) > 40) ++visibles;
    });
    // The message of a record, whichever the event pump shows.
    QTimer sondeo;
    sondeo.setInterval(1);
    QObject::connect(&sondeo, &QTimer::timeout, [&] {
        // Keeps the latest message of this form. The records pass quickly, so it does not matter
        // which one is caught, as long as it says how many there are in all: 4, one for each
        // employee.
        if (FormProgreso &&
            FormProgreso->LabelMensaje->text().startsWith(QStringLiteral("Registro ")))
            mensaje = FormProgreso->LabelMensaje->text();
    });
    sondeo.start();
    Alt(w, Qt::Key_P);
    sondeo.stop();
    EXPECT_TRUE(inactivo);
    EXPECT_GT(visibles, 5);
    EXPECT_TRUE(mensaje.startsWith(QStringLiteral("Registro "))) << mensaje.toStdString();
    EXPECT_TRUE(mensaje.contains(QStringLiteral(" de 4"))) << mensaje.toStdString();
}

namespace {

// MON$DATABASE's oldest active transaction and oldest snapshot, read on a connection of its own.
std::pair<long long, long long> MasAntiguas(const std::string& base) {
    const auto f = Filas(base, "SELECT MON$OLDEST_ACTIVE, MON$OLDEST_SNAPSHOT FROM MON$DATABASE");
    return {std::stoll(f.at(0).at(0)), std::stoll(f.at(0).at(1))};
}

long long Siguiente(const std::string& base) {
    return std::stoll(Valor(base, "SELECT MON$NEXT_TRANSACTION FROM MON$DATABASE"));
}

}  // namespace

// A window left open between commands holds no transaction: the server may collect the row
// versions other users leave behind.
TEST_F(Ventanas, AWindowLeftOpenHoldsBackNoOtherUsersOldRowVersions) {
    Conectar();
    TFormImportacionNominas w;
    w.SetDatos(&datos);
    Mostrar(w, true);
    // Notes the next transaction number, lets other connections work and then requires both limits
    // to have passed it. If the next number was 100 and the window still held transaction 95, the
    // oldest active one would stay at 95 and the check would fail.
    auto otroUsuarioTrabaja = [&] {
        const long long antes = Siguiente(base);
        for (int i = 0; i < 3; ++i)
            BaseDePruebas::EjecutarEn(base, {"UPDATE TIPODIARIO SET NOMBRE_TDIA = NOMBRE_TDIA"});
        const auto [activa, instantanea] = MasAntiguas(base);
        EXPECT_GT(activa, antes);
        EXPECT_GT(instantanea, antes);
    };
    // The first call is made with the window idle after opening; the rest follow a typed code, a
    // preview and a posting, so a transaction left open is pinned to the command before it.
    otroUsuarioTrabaja();
    // After each command too: a journal code typed, a preview, a posting.
    Rellenar(w);
    otroUsuarioTrabaja();
    w.SpeedButtonSeleccion->click();
    ASSERT_TRUE(w.SpeedButtonConfirmar->isEnabled());
    otroUsuarioTrabaja();
    w.SpeedButtonConfirmar->click();
    otroUsuarioTrabaja();
    EXPECT_GT(std::stoi(Valor(base, "SELECT COUNT(*) FROM DIARIO")), 0);
    w.SpeedButtonCerrar->click();
}
