// The import window and the settings window, driven as a user would, on real databases.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include "Demo.h"
#include "Importar.h"
#include "components/mqDBDateTimePicker.h"
#include "components/mqDBEditLookupSrc.h"
#include "components/mqDBGrid.h"
#include "config/ConfiguracionContable.h"
#include "data/ModuloDatos.h"
#include "dialogs/VentanaProgreso.h"
#include "entry/AbrirBaseDeDatos.h"
#include "import/ImportacionNominas.h"
#include "platform/db/Query.h"
#include "support/BaseDePruebas.h"
#include "support/EntornoQt.h"

namespace {

// Runs f on the next modal window as soon as it is up (other than `salvo`).
void AlAbrirModal(std::function<void(QWidget*)> f, QWidget* salvo = nullptr) {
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
    return condicion();
}

// A code typed into a lookup editor, checked as when the focus leaves it.
void Teclear(TmqDBEditLookup* editor, const QString& texto) {
    editor->setText(texto);
    editor->ConfirmarCambios();
}

std::vector<std::vector<std::string>> Filas(const std::string& base, const std::string& sql) {
    return BaseDePruebas::Consultar(base, sql);
}

std::string Valor(const std::string& base, const std::string& sql) {
    auto filas = Filas(base, sql);
    return filas.empty() || filas[0].empty() ? std::string() : filas[0][0];
}

// A demo company, its payroll file and a data module connected to it.
class Ventanas : public ::testing::Test {
protected:
    void SetUp() override {
        carpeta = std::make_unique<BaseDePruebas>("ventanas");
        base = carpeta->Carpeta() + "/demo.fdb";
        fichero = carpeta->Carpeta() + "/NOMINAS.DAT";
        CrearEmpresaDemo(base, fichero, 4);
    }
    void Conectar() { ConectarDatos(datos, base, true); }
    // Shows the window and answers the settings window it opens by itself.
    void Mostrar(TFormImportacionNominas& w, bool aceptar = false) {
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
        ASSERT_TRUE(Esperar([&] { return visto && !QApplication::activeModalWidget(); }));
    }
    // Fills the fixed data and the four dates as a clerk would.
    void Rellenar(TFormImportacionNominas& w) {
        Teclear(w.mqDBEditLookupDiario, QStringLiteral("nom"));
        w.ComboBoxMeses->setCurrentIndex(3);
        w.Ruta->setText(QString::fromStdString(fichero));
        for (TmqDBDateTimePicker* p : {w.mqDBDateTimePickerHastaFecha, w.mqDBDateTimePickerFechaSSocial,
                                       w.mqDBDateTimePickerPagoNomina, w.mqDBDateTimePickerPagoSS})
            p->SetFecha(QDate(2026, 3, 31));
    }

    std::unique_ptr<BaseDePruebas> carpeta;
    std::string base, fichero;
    RegistroAvisos registro;
    TDatos datos;
};

bool Parpadea(QTimer* t) { return t->isActive(); }

// The background a grid gives to a row of its set.
QColor Fondo(TmqDBGrid* grid, platform::data::DataSet& set, int fila) {
    TmqCeldaRejilla celda;
    celda.DataSet = &set;
    celda.Fila = fila;
    QFont fuente;
    QColor texto, fondo;
    grid->OnCalcCellColors(*grid, celda, fuente, texto, fondo);
    return fondo;
}

}  // namespace

TEST_F(Ventanas, ShowingOpensTheSettingsWindowByItselfAndClosingItReloadsTheSettings) {
    Conectar();
    TFormImportacionNominas w;
    w.SetDatos(&datos);
    QElapsedTimer reloj;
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
    EXPECT_TRUE(w.SpeedButtonConfirmar->isEnabled());
    EXPECT_FALSE(Parpadea(w.TimerSeleccion));
    EXPECT_FALSE(Parpadea(w.TimerConfirmacion));
    ASSERT_TRUE(Esperar([&] { return abierta >= 0 && !QApplication::activeModalWidget(); }));
    EXPECT_GE(abierta, 90);
    EXPECT_TRUE(w.SpeedButtonSeleccion->isEnabled());
    EXPECT_TRUE(Parpadea(w.TimerSeleccion));
    EXPECT_FALSE(Parpadea(w.TimerConfirmacion));
    EXPECT_EQ(w.Proceso().CodConceptoNomina, "VAR");
    EXPECT_TRUE(w.Proceso().ConPagoNomina);
    EXPECT_EQ(w.Proceso().CtaBancoPagoNomina, "572000001");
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
    EXPECT_EQ(w.IdTipoDiario, 0);
    Teclear(w.mqDBEditLookupDiario, QStringLiteral("nom"));
    EXPECT_EQ(w.mqDBEditLookupDiario->text(), QStringLiteral("NOM"));
    EXPECT_EQ(w.IdTipoDiario, 2);
    EXPECT_EQ(w.DBTextNombreDiario->text(), QStringLiteral("DIARIO DE NÓMINAS"));
}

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
    EXPECT_EQ(registro.avisos[0],
              "Compruebe que tiene configurados todos los datos: \t\nDiaro de traspaso, Mes de la "
              "nomina, y ruta del fichero.\t\nY en las pestañas Nominas y S.Social compruebe las "
              "fecha del Asiento.\t\nFalta:\t\n  - Fecha del Asiento de la pestaña S. Social");
    w.mqDBDateTimePickerFechaSSocial->SetFecha(QDate(2026, 3, 31));
    registro.avisos.clear();
    w.SpeedButtonSeleccion->click();
    EXPECT_EQ(registro.avisos,
              (std::vector<std::string>{"Compruebe los datos de la pestaña Pago S.Social.\t\nFalta:\t\n  - "
                                        "Cuenta del banco del Pago S.Social (Selección Datos)",
                                        "Compruebe los datos de la pestaña Pago Nomina.\t\nFalta:\t\n  - "
                                        "Concepto del Pago Nominas (Selección Datos)"}));
    EXPECT_EQ(datos.RxImportacionNominas.RecordCount(), 0);
    EXPECT_TRUE(w.SpeedButtonSeleccion->isEnabled());
    EXPECT_TRUE(Parpadea(w.TimerSeleccion));
    EXPECT_FALSE(w.SpeedButtonConfirmar->isEnabled());
    // The journal type and the file were saved all the same.
    EXPECT_EQ(Valor(base, "SELECT NOMINA_RUTAFICHERO_EMP FROM EMPRESAS"), fichero);
}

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
        EXPECT_FALSE(w.SpeedButtonSeleccion->isEnabled());
        EXPECT_FALSE(Parpadea(w.TimerSeleccion));
        EXPECT_TRUE(w.SpeedButtonConfirmar->isEnabled());
        EXPECT_TRUE(Parpadea(w.TimerConfirmacion));
        EXPECT_EQ(w.mqDBGridDiario->GetDataSource(), &datos.dsRxImportacionNominas);
        EXPECT_GT(datos.RxImportacionNominas.RecordCount(), 0);
        EXPECT_GT(datos.RxPagoNomina.RecordCount(), 0);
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
    datos.Cerrar();

    const std::string otra = carpeta->Carpeta() + "/lote.fdb";
    CrearEmpresaDemo(otra, carpeta->Carpeta() + "/OTRO.DAT", 4);
    EXPECT_EQ(ComandoImportar({"--base", otra, "--fichero", fichero, "--diario", "NOM", "--mes", "MARZO",
                               "--fecha", "2026-03-31", "--confirmar"}),
              0);
    const char* diario =
        "SELECT IDDIARIO_DIA, LINEA_DIA, NUMASIENTOORIGINAL_DIA, NUMASIENTOREORDENADO_DIA, "
        "LINEAORIGINAL_DIA, LINEAIVA_DIA, LINEAIVAORIGINAL_DIA, TIPOX_DIA, TIPOASIENTO_DIA, "
        "BLOQUEADOSN_DIA, PUNTEO_DIA, ID_TIPODIARIO_DIA, ID_USUARIOALTA_DIA, FECHAASIENTO_DIA, "
        "CUENTA_DIA, CUENTACONTRAPARTIDA_DIA, CONCEPTOCODIGO_DIA, CONCEPTONOMBRE_DIA, DOCUMENTO_DIA, "
        "DOCUMENTOENLAZADO_DIA, DEBEHABER_DIA, SOPOR_REPER_DIA, FICHEROTRASPASO_DIA, IMPORTEDEBE_DIA, "
        "IMPORTEHABER_DIA, IDDOCUMENTO_DIA, ORIGEN_DIA, ID_NORMA34_DIA FROM DIARIO ORDER BY IDDIARIO_DIA";
    const auto ventana = Filas(base, diario);
    EXPECT_GT(ventana.size(), 20u);
    EXPECT_EQ(ventana, Filas(otra, diario));
    const char* libro = "SELECT * FROM RETENCIONESIRPF ORDER BY IDRETENCIONESIRPF_IRPF";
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
    const int lineas = datos.RxImportacionNominas.RecordCount() +
                       datos.RxImportacionApuntesSS.RecordCount() +
                       datos.RxPagoNomina.RecordCount() + datos.RxPagoSSocial.RecordCount();
    // The first chance the posting gives to the window system closes the progress window.
    QTimer::singleShot(0, [] {
        if (FormProgreso) FormProgreso->close();
    });
    registro.avisos.clear();
    w.SpeedButtonConfirmar->click();
    ASSERT_EQ(registro.avisos.size(), 1u);
    EXPECT_EQ(registro.avisos[0].rfind("Proceso de Importación Nominas detenido", 0), 0u)
        << registro.avisos[0];
    const int antes = std::stoi(Valor(base, "SELECT COUNT(*) FROM DIARIO"));
    EXPECT_LT(antes, lineas);
    EXPECT_EQ(Valor(base, "SELECT COUNT(*) FROM DIARIO WHERE CONCEPTOCODIGO_DIA = 'S01'"), "0");
    ASSERT_TRUE(w.SpeedButtonConfirmar->isEnabled());

    registro.avisos.clear();
    w.SpeedButtonConfirmar->click();
    ASSERT_EQ(registro.avisos.size(), 1u);
    EXPECT_EQ(registro.avisos[0].rfind("Proceso de Importación Nominas Terminado.", 0), 0u)
        << registro.avisos[0];
    EXPECT_EQ(Valor(base, "SELECT COUNT(*) FROM DIARIO"), std::to_string(lineas));
    EXPECT_FALSE(w.SpeedButtonConfirmar->isEnabled());
    // The grids tell what became of each line: the entries posted by the second run in green,
    // those of the first as already in the journal.
    const int ultima = datos.RxImportacionApuntesSS.RecordCount() - 1;
    EXPECT_EQ(Fondo(w.mqDBGridSSocial, datos.RxImportacionApuntesSS, ultima), QColor(214, 240, 214));
    EXPECT_TRUE(w.mqDBGridSSocial->FooterValue("CONCEPTONOMBRE_DIA")
                    .startsWith(QStringLiteral("%1 contabilizadas, 0 ya en el diario")
                                    .arg(datos.RxImportacionApuntesSS.RecordCount())))
        << w.mqDBGridSSocial->FooterValue("CONCEPTONOMBRE_DIA").toStdString();

    registro.avisos.clear();
    w.ActivarPrevisualizar(true);
    w.SpeedButtonSeleccion->click();
    ASSERT_EQ(registro.avisos.size(), 1u);
    EXPECT_EQ(registro.avisos[0].rfind("Todos los asientos de este fichero ya están en el diario", 0),
              0u)
        << registro.avisos[0];
    EXPECT_EQ(Fondo(w.mqDBGridDiario, datos.RxImportacionNominas, 0), QColor(222, 222, 222));
    EXPECT_FALSE(w.SpeedButtonConfirmar->isEnabled());
}

// Entries that do not balance as posted are marked, their difference is in the footer, and
// "Confirmar" asks first: cancelled, nothing is posted.
TEST_F(Ventanas, UnbalancedEntriesAreMarkedAndConfirmAsksFirst) {
    BaseDePruebas::EjecutarEn(base, {"UPDATE EMPRESAS SET NUMDECIMALES_EMP = 0"});
    Conectar();
    TFormImportacionNominas w;
    w.SetDatos(&datos);
    Mostrar(w, true);
    Rellenar(w);
    w.SpeedButtonSeleccion->click();
    ASSERT_GT(w.Proceso().Descuadrados(), 0);
    int fila = -1;
    for (const TAsientoPrevio& a : w.Proceso().Asientos(datos.RxImportacionNominas))
        if (a.Descuadrado() && fila < 0) fila = a.primera - 1;
    ASSERT_GE(fila, 0);
    EXPECT_EQ(Fondo(w.mqDBGridDiario, datos.RxImportacionNominas, fila), QColor(255, 214, 153));
    EXPECT_TRUE(w.mqDBGridDiario->FooterValue("CONCEPTONOMBRE_DIA")
                    .startsWith(QStringLiteral("Descuadre: ")))
        << w.mqDBGridDiario->FooterValue("CONCEPTONOMBRE_DIA").toStdString();
    bool preguntado = false;
    InstalarReceptorAvisos([&](const std::string&, bool conCancelar) {
        preguntado = preguntado || conCancelar;
        return !conCancelar;
    });
    w.SpeedButtonConfirmar->click();
    InstalarReceptorAvisos(nullptr);
    EXPECT_TRUE(preguntado);
    EXPECT_EQ(Valor(base, "SELECT COUNT(*) FROM DIARIO"), "0");
    EXPECT_TRUE(w.SpeedButtonConfirmar->isEnabled());
}

TEST_F(Ventanas, NoSecondCommandStartsWhileAReadingRuns) {
    Conectar();
    TFormImportacionNominas w;
    w.SetDatos(&datos);
    Mostrar(w, true);
    Rellenar(w);
    std::vector<bool> habilitados;
    QTimer::singleShot(0, [&] {
        habilitados = {w.SpeedButtonSeleccionDatos->isEnabled(), w.SpeedButtonSeleccion->isEnabled(),
                       w.SpeedButtonConfirmar->isEnabled(), w.SpeedButtonCerrar->isEnabled()};
        w.SpeedButtonCerrarClick();
        w.SpeedButtonConfirmarClick();
        w.SpeedButtonSeleccionClick();
    });
    w.SpeedButtonSeleccion->click();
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
    EXPECT_FALSE(w.SpeedButtonConfirmar->isEnabled());
    EXPECT_TRUE(w.SpeedButtonSeleccion->isEnabled());
    ASSERT_FALSE(registro.avisos.empty());
    EXPECT_NE(registro.avisos.back().find("incompleta"), std::string::npos);
}

TEST_F(Ventanas, SettingsWindowFollowsTheStoredSwitchesAndSavesWhatItShows) {
    BaseDePruebas::EjecutarEn(base, {"UPDATE EMPRESAS SET NOMINA_PAGONO_EMP = 0, NOMINA_CTAUNICA640SN_EMP = 1"});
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
    EXPECT_EQ(f.mqDBEditLookupPagoNomina->text(), QStringLiteral("P01"));
    EXPECT_TRUE(f.mqDBEditLookupPagoSSocial->isEnabled());
    f.CheckBoxCtaUnicaSN->click();
    EXPECT_FALSE(f.mqDBEditLookupCtaUnica640->isEnabled());
    f.mqDBEditLookupConcepto->clear();
    Teclear(f.mqDBEditLookupConceptoSS, QStringLiteral("var"));
    EXPECT_EQ(f.DBTextNombreConceptoSSocial->text(), QStringLiteral("VARIOS"));
    f.BotonAceptar->click();
    EXPECT_FALSE(f.isVisible());
    EXPECT_FALSE(datos.IBTDestino.InTransaction());
    auto fila = Filas(base,
                      "SELECT NOMINA_CODCONCEPNO_EMP, NOMINA_CODCONCEPSS_EMP, NOMINA_NOMCONCEPSS_EMP, "
                      "NOMINA_PAGONO_EMP, NOMINA_CODCONCEPPAGONO_EMP, NOMINA_CTABANCONO_EMP, "
                      "NOMINA_CTAUNICA640SN_EMP, NOMINA_UN_ASIENTONO_EMP FROM EMPRESAS");
    ASSERT_EQ(fila.size(), 1u);
    EXPECT_EQ(fila[0], (std::vector<std::string>{"", "VAR", "VARIOS", "0", "P01", "572000001", "0", "1"}));
    EXPECT_EQ(Valor(base, "SELECT COUNT(*) FROM EMPRESAS WHERE NOMINA_CODCONCEPNO_EMP IS NULL"), "0");
}

TEST_F(Ventanas, AFailedSaveIsReportedAndStillClosesTheSettingsWindow) {
    BaseDePruebas::EjecutarEn(
        base, {"ALTER TABLE EMPRESAS ADD CONSTRAINT CK_PRUEBA CHECK (NOMINA_CODCONCEPSS_EMP <> 'MAL')"});
    Conectar();
    TFormConfiguracionContable f;
    f.Datos = &datos;
    f.show();
    f.mqDBEditLookupConceptoSS->setText(QStringLiteral("MAL"));
    registro.avisos.clear();
    f.BotonAceptar->click();
    EXPECT_FALSE(f.isVisible());
    ASSERT_EQ(registro.avisos.size(), 1u);
    EXPECT_EQ(registro.avisos[0].rfind("Error al actualizar datos en la ficha empresa  - ", 0), 0u);
    EXPECT_EQ(Valor(base, "SELECT NOMINA_CODCONCEPSS_EMP FROM EMPRESAS"), "S01");
}

TEST_F(Ventanas, TwoCallsOfTheModuleShareNothing) {
    std::vector<std::string> rutas;
    auto llamada = [&](const QString& rutaNueva, int32_t usuario) {
        // Polls, so that no nested loop waits on another: first the settings window opened by
        // itself, then the import window under it.
        bool ajustesCerrados = false;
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
    EXPECT_EQ(rutas[0], fichero);
    EXPECT_EQ(rutas[1], "/tmp/uno.dat");
    EXPECT_EQ(Valor(base, "SELECT NOMINA_RUTAFICHERO_EMP FROM EMPRESAS"), "/tmp/dos.dat");
    EXPECT_EQ(FormImportacionNominas, nullptr);
}
