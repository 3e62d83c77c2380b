// Preview of a payroll file against the floor of the same lookups through the database layer.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>

#include "Empresa.h"
#include "data/LibroIrpf.h"
#include "import/Banderas.h"

namespace {

struct Caso {
    std::string carpeta, base, fichero;
};

struct Casos : std::map<int, Caso> {
    ~Casos() {
        std::error_code ec;
        for (auto& [n, c] : *this) std::filesystem::remove_all(c.carpeta, ec);
    }
};

const Caso& Preparar(int empleados) {
    static Casos casos;
    auto it = casos.find(empleados);
    if (it != casos.end()) return it->second;
    Caso c;
    c.carpeta = bench::Carpeta("lectura");
    c.base = c.carpeta + "/empresa.fdb";
    c.fichero = c.carpeta + "/nominas.dat";
    bench::CrearEmpresa(c.base, c.fichero, empleados);
    return casos.emplace(empleados, c).first->second;
}

// The same lookups issued directly: one employee query and one account query per line built,
// each statement prepared once and reused. Returns the statements issued.
class Suelo {
  public:
    explicit Suelo(TDatos& datos)
        : empleado_(&datos.DBDestino, &datos.IBTDestino),
          cuenta_(&datos.DBDestino, &datos.IBTDestino) {
        SeleccionarEmpleado(datos, false, "", bench::Nss(1));
        empleado_.SetSql(datos.qDatosIRPF.SqlText());
        cuenta_.SetSql(
            "SELECT CODIGO_CTA, NOMBRE_CTA FROM CUENTASAUXILIARES WHERE CODIGO_CTA = :CUENTA");
    }

    long Leer(int n) {
        long sentencias = 0;
        for (int i = 1; i <= n; ++i) {
            std::string variante = std::to_string(280000000000LL + i);
            for (int k = 0; k < 20; ++k) {
                empleado_.ParamByName("NSS" + std::to_string(k)).SetAsString(variante);
                if (variante.size() < 20) variante.insert(0, 1, '0');
            }
            empleado_.ExecQuery();
            std::string cuentas[3];
            if (empleado_.Next()) {
                cuentas[0] = platform::data::ValueToString(empleado_.FieldByName("CTACONTABLE"));
                cuentas[1] =
                    platform::data::ValueToString(empleado_.FieldByName("CTACONTAPARTIDA"));
                cuentas[2] = platform::data::ValueToString(empleado_.FieldByName("CUETASSOCIAL"));
            }
            while (empleado_.Next()) {
            }
            empleado_.Close();
            ++sentencias;
            // Accrual: wage, contribution, withholding, net pay; S. Social: two; payments: four.
            const std::string porLinea[] = {cuentas[0],  cuentas[2], "475100000", cuentas[1],
                                            "642000000", cuentas[2], cuentas[1],  "572000001",
                                            cuentas[2],  "572000002"};
            for (const std::string& cta : porLinea) {
                cuenta_.ParamByName("CUENTA").SetAsString(cta);
                cuenta_.ExecQuery();
                while (cuenta_.Next()) {
                }
                cuenta_.Close();
                ++sentencias;
            }
        }
        return sentencias;
    }

  private:
    platform::db::Sql empleado_, cuenta_;
};

// Each iteration reads the file through the import process and then issues the floor's lookups
// on the same database, so that both see the same state of the machine; the time reported is
// the preview's.
void BM_Previsualizar(benchmark::State& state) {
    using Reloj = std::chrono::steady_clock;
    const int n = static_cast<int>(state.range(0));
    const Caso& c = Preparar(n);
    TDatos datos;
    bench::Conectar(datos, c.base);
    bench::Elecciones elecciones;
    elecciones.ruta = c.fichero;
    bench::Progreso progreso;
    TProcesoImportacion proceso(datos, elecciones, progreso);
    proceso.CargarConfiguracion();
    Suelo suelo(datos);
    double previa = 0, base = 0;
    long sentenciasSuelo = 0;
    for (auto _ : state) {
        const auto t0 = Reloj::now();
        EnProceso = true;
        proceso.LeerFicheroNominas();
        EnProceso = false;
        const auto t1 = Reloj::now();
        if (!proceso.LecturaCompleta()) state.SkipWithError("lectura incompleta");
        sentenciasSuelo = suelo.Leer(n);
        const auto t2 = Reloj::now();
        const double p = std::chrono::duration<double>(t1 - t0).count();
        previa += p;
        base += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(p);
    }
    const double vueltas = static_cast<double>(state.iterations());
    state.counters["registros/s"] = n * vueltas / previa;
    state.counters["suelo_registros/s"] = n * vueltas / base;
    state.counters["veces_suelo"] = previa / base;
    state.counters["sentencias/registro"] = static_cast<double>(proceso.SentenciasLectura()) / n;
    state.counters["suelo_sentencias/registro"] = static_cast<double>(sentenciasSuelo) / n;
    state.counters["lineas"] = datos.RxImportacionNominas.RecordCount() +
                               datos.RxImportacionApuntesSS.RecordCount() +
                               datos.RxPagoNomina.RecordCount() + datos.RxPagoSSocial.RecordCount();
    state.counters["rss_max_kb"] = bench::MemoriaMaximaKb();
}

BENCHMARK(BM_Previsualizar)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(4);

}  // namespace

BENCHMARK_MAIN();
