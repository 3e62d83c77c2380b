// Preview of a payroll file against the floor of the same lookups through the database layer.
#include <benchmark/benchmark.h>

#include <map>

#include "Empresa.h"
#include "data/LibroIrpf.h"
#include "dialogs/Banderas.h"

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

void BM_Previsualizar(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const Caso& c = Preparar(n);
    TDatos datos;
    bench::Conectar(datos, c.base);
    bench::Elecciones elecciones;
    elecciones.ruta = c.fichero;
    bench::Progreso progreso;
    TProcesoImportacion proceso(datos, elecciones, progreso);
    proceso.CargarConfiguracion();
    for (auto _ : state) {
        EnProceso = true;
        proceso.LeerFicheroNominas();
        EnProceso = false;
        if (!proceso.LecturaCompleta()) state.SkipWithError("lectura incompleta");
    }
    state.counters["registros/s"] =
        benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["sentencias/registro"] = static_cast<double>(proceso.SentenciasLectura()) / n;
    state.counters["lineas"] = datos.RxImportacionNominas.RecordCount() +
                               datos.RxImportacionApuntesSS.RecordCount() +
                               datos.RxPagoNomina.RecordCount() + datos.RxPagoSSocial.RecordCount();
    state.counters["rss_max_kb"] = bench::MemoriaMaximaKb();
}

// The same lookups issued directly: one employee query and one account query per line built,
// each statement prepared once and reused.
void BM_SueloConsultas(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const Caso& c = Preparar(n);
    TDatos datos;
    bench::Conectar(datos, c.base);
    SeleccionarEmpleado(datos, false, "", bench::Nss(1));
    platform::db::Sql empleado(&datos.DBDestino, &datos.IBTDestino),
        cuenta(&datos.DBDestino, &datos.IBTDestino);
    empleado.SetSql(datos.qDatosIRPF.SqlText());
    cuenta.SetSql(
        "SELECT CODIGO_CTA, NOMBRE_CTA FROM CUENTASAUXILIARES WHERE CODIGO_CTA = :CUENTA");
    long sentencias = 0;
    for (auto _ : state) {
        sentencias = 0;
        for (int i = 1; i <= n; ++i) {
            std::string variante = std::to_string(280000000000LL + i);
            for (int k = 0; k < 20; ++k) {
                empleado.ParamByName("NSS" + std::to_string(k)).SetAsString(variante);
                if (variante.size() < 20) variante.insert(0, 1, '0');
            }
            empleado.ExecQuery();
            std::string cuentas[3];
            if (empleado.Next()) {
                cuentas[0] = platform::data::ValueToString(empleado.FieldByName("CTACONTABLE"));
                cuentas[1] = platform::data::ValueToString(empleado.FieldByName("CTACONTAPARTIDA"));
                cuentas[2] = platform::data::ValueToString(empleado.FieldByName("CUETASSOCIAL"));
            }
            while (empleado.Next()) {
            }
            empleado.Close();
            ++sentencias;
            // Accrual: wage, contribution, withholding, net pay; S. Social: two; payments: four.
            const std::string porLinea[] = {cuentas[0],  cuentas[2], "475100000", cuentas[1],
                                            "642000000", cuentas[2], cuentas[1],  "572000001",
                                            cuentas[2],  "572000002"};
            for (const std::string& cta : porLinea) {
                cuenta.ParamByName("CUENTA").SetAsString(cta);
                cuenta.ExecQuery();
                while (cuenta.Next()) {
                }
                cuenta.Close();
                ++sentencias;
            }
        }
    }
    state.counters["registros/s"] =
        benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["sentencias/registro"] = static_cast<double>(sentencias) / n;
}

BENCHMARK(BM_Previsualizar)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_SueloConsultas)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
