// "Previsualizar" in the import window under the offscreen platform, from the click to filled
// and painted grids, against the preview of the same file by `nominas importar` (a process, as
// a user runs it) and by the import core in this process. Each iteration runs the three, the
// window last; counters are medians.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <chrono>
#include <functional>

#include "Empresa.h"
#include "controls/mqDBDateTimePicker.h"
#include "controls/mqDBEditLookupSrc.h"
#include "controls/mqDBGrid.h"
#include "platform/Avisos.h"
#include "platform/Seams.h"
#include "platform/ui/QtSeams.h"
#include "windows/ConfiguracionContable.h"
#include "windows/ImportacionNominas.h"

extern char** environ;

namespace {

using Reloj = std::chrono::steady_clock;

constexpr int kEmpleados = 10000;

double Segundos(Reloj::time_point desde) {
    return std::chrono::duration<double>(Reloj::now() - desde).count();
}

// The demo company twice: the command's process opens its own copy with its own engine.
struct Empresa {
    bench::CarpetaTemporal carpeta{"ventana"};
    std::string ventana = carpeta.ruta + "/ventana.fdb";
    std::string comando = carpeta.ruta + "/comando.fdb";
    std::string fichero = carpeta.ruta + "/" + bench::kFicheroNominas;
    Empresa() {
        bench::CrearEmpresaDemo(ventana, fichero, kEmpleados);
        bench::Copiar(ventana, comando);
    }
};

// Lets events run until the condition holds (or a generous limit passes).
bool Esperar(const std::function<bool()>& condicion, int ms = 30000) {
    QElapsedTimer t;
    t.start();
    while (!condicion() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return condicion();
}

// `nominas importar` of the file, its table to /dev/null; seconds, or -1 when it failed.
double Comando(const Empresa& e) {
    std::vector<std::string> argumentos = {NOMINAS_BIN, "importar", "--base",   e.comando,
                                           "--fichero", e.fichero,  "--diario", "NOM",
                                           "--mes",     "MARZO",    "--fecha",  "2026-03-31"};
    std::vector<char*> argv;
    for (std::string& a : argumentos) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    posix_spawn_file_actions_addopen(&acciones, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&acciones, 2, "/dev/null", O_WRONLY, 0);
    const auto t0 = Reloj::now();
    pid_t pid = 0;
    const int fallo = posix_spawn(&pid, argv[0], &acciones, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&acciones);
    int estado = 0;
    if (fallo != 0 || waitpid(pid, &estado, 0) != pid) return -1;
    const double s = Segundos(t0);
    return WIFEXITED(estado) && WEXITSTATUS(estado) == 0 ? s : -1;
}

// The import core's preview in this process, without a window.
double Nucleo(const Empresa& e) {
    bench::Importacion i(e.ventana, e.fichero);
    const auto t0 = Reloj::now();
    const bool leido = static_cast<bool>(i.proceso.Previsualizar(i.elecciones));
    const double s = Segundos(t0);
    i.datos.Cerrar();
    return leido && i.proceso.LecturaCompleta() ? s : -1;
}

struct TiempoVentana {
    double clic = -1;     // until the click's handler returns
    double pintado = -1;  // until the grids are painted
    int filas = 0;        // rows the wage grid shows
};

// The window as the host opens it, its settings window accepted, the choices filled in as a
// clerk would; then "Previsualizar" is clicked.
TiempoVentana Ventana(const Empresa& e) {
    TiempoVentana t;
    TDatos datos;
    bench::Conectar(datos, e.ventana);
    {
        TFormImportacionNominas w;
        w.SetDatos(&datos);
        // The settings window runs its own loop: a timer answers it from inside.
        bool ajustes = false;
        QTimer aceptar;
        QObject::connect(&aceptar, &QTimer::timeout, [&] {
            auto* c = qobject_cast<TFormConfiguracionContable*>(QApplication::activeModalWidget());
            if (!c) return;
            ajustes = true;
            aceptar.stop();
            c->BotonAceptar->click();
        });
        aceptar.start(5);
        w.show();
        if (!Esperar([&] { return ajustes && !QApplication::activeModalWidget(); })) return t;
        w.mqDBEditLookupDiario->setText(QStringLiteral("NOM"));
        w.mqDBEditLookupDiario->ConfirmarCambios();
        w.ComboBoxMeses->setCurrentIndex(3);
        w.Ruta->setText(QString::fromStdString(e.fichero));
        for (TmqDBDateTimePicker* p :
             {w.mqDBDateTimePickerHastaFecha, w.mqDBDateTimePickerFechaSSocial,
              w.mqDBDateTimePickerPagoNomina, w.mqDBDateTimePickerPagoSS})
            p->SetFecha(QDate(2026, 3, 31));
        QApplication::processEvents();
        if (!w.SpeedButtonSeleccion->isEnabled()) return t;

        const auto t0 = Reloj::now();
        w.SpeedButtonSeleccion->click();
        t.clic = Segundos(t0);
        // What the click left to draw: the grid, its footer, the buttons.
        QApplication::processEvents();
        t.pintado = Segundos(t0);
        t.filas = w.mqDBGridDiario->model() ? w.mqDBGridDiario->model()->rowCount() : 0;
        if (t.filas != datos.RxImportacionNominas.RecordCount() ||
            !w.SpeedButtonConfirmar->isEnabled())
            t.filas = -1;
        w.close();
    }
    datos.Cerrar();
    return t;
}

void BM_PrevisualizarVentana(benchmark::State& state) {
    static Empresa empresa;
    int avisos = 0;
    ReceptorAvisos anterior = InstalarReceptorAvisos([&avisos](const std::string&, bool) {
        ++avisos;
        return true;
    });
    platform::ui::Handlers h = platform::ui::CurrentHandlers();
    h.showMessage = [&avisos](const std::string&) { ++avisos; };
    platform::ui::InstallHandlers(h);
    std::vector<double> comando, nucleo, clic, ventana;
    int filas = 0;
    for (auto _ : state) {
        comando.push_back(Comando(empresa));
        nucleo.push_back(Nucleo(empresa));
        const TiempoVentana t = Ventana(empresa);
        clic.push_back(t.clic);
        ventana.push_back(t.pintado);
        filas = t.filas;
        if (comando.back() < 0 || nucleo.back() < 0 || t.pintado < 0 || t.filas <= 0)
            state.SkipWithError("una previsualización no terminó bien");
        state.SetIterationTime(t.pintado);
    }
    InstalarReceptorAvisos(std::move(anterior));
    const double c = bench::Mediana(comando), n = bench::Mediana(nucleo),
                 v = bench::Mediana(ventana);
    state.counters["empleados"] = kEmpleados;
    state.counters["filas_nominas"] = filas;
    state.counters["avisos"] = avisos;
    state.counters["comando_s"] = c;
    state.counters["nucleo_s"] = n;
    state.counters["ventana_clic_s"] = bench::Mediana(clic);
    state.counters["ventana_s"] = v;
    state.counters["ventana_frente_comando"] = v / c;
    state.counters["ventana_frente_nucleo"] = v / n;
}

BENCHMARK(BM_PrevisualizarVentana)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    setenv("ISC_USER", "SYSDBA", 0);
    setenv("ISC_PASSWORD", "x", 0);
    QApplication app(argc, argv);
    // As the module runs in the host: the Qt message pump and wait cursor.
    InstalarSeamsQt();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
