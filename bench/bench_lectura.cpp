// Preview of a payroll file against the floor of the same lookups through the database layer,
// and the cost that finding the file's entries already in a journal of 200,000 rows adds to it.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <vector>

#include "Empresa.h"
#include "data/LibroIrpf.h"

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
        empleado_.SetSql(SelectDatosIRPF() + CondicionEmpleado(false));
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
    bench::Importacion i(c.base, c.fichero);
    TDatos& datos = i.datos;
    TProcesoImportacion& proceso = i.proceso;
    Suelo suelo(datos);
    double previa = 0, base = 0;
    long sentenciasSuelo = 0;
    for (auto _ : state) {
        const auto t0 = Reloj::now();
        proceso.LeerFicheroNominas(i.elecciones);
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
    double lineas = 0;
    for (const DescripcionConjunto& d : Conjuntos())
        for (const TAsientoPrevio& a : proceso.Asientos(d.id))
            lineas += static_cast<double>(a.apuntes.size());
    state.counters["lineas"] = lineas;
    state.counters["rss_max_kb"] = bench::MemoriaMaximaKb();
}

BENCHMARK(BM_Previsualizar)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(4);

constexpr int kEmpleadosDiario = 1000;
constexpr int kFilasDiario = 200000;

enum Diario { kSinIndice, kConIndice, kConMarzo };

struct Diarios {
    bench::CarpetaTemporal carpeta{"diario"};
    std::string fichero;
    std::map<int, std::string> bases;
};

void Contabilizar(const std::string& base, const std::string& fichero) {
    ReceptorAvisos anterior = InstalarReceptorAvisos([](const std::string&, bool) { return true; });
    bench::Importacion i(base, fichero);
    i.proceso.Previsualizar(i.elecciones);
    i.proceso.Confirmar(i.elecciones);
    i.datos.Cerrar();
    InstalarReceptorAvisos(std::move(anterior));
}

// The demo company with a journal of a year (February's payroll among it): as the schema makes
// it, without the index on the entry date, and with this file's March payroll already posted.
const std::string& Base(Diarios& d, int caso) {
    auto it = d.bases.find(caso);
    if (it != d.bases.end()) return it->second;
    const std::string base = d.carpeta.ruta + "/diario" + std::to_string(caso) + ".fdb";
    if (caso == kConIndice) {
        d.fichero = d.carpeta.ruta + "/" + bench::kFicheroNominas;
        bench::CrearEmpresaDemo(base, d.fichero, kEmpleadosDiario);
        int64_t idNominas = 0;
        {
            bench::Conexion c(base);
            idNominas =
                c.Entero("SELECT IDTIPODIARIO_TDIA AS N FROM TIPODIARIO WHERE CODIGO_TDIA = 'NOM'");
        }
        bench::LlenarLibros(base, kFilasDiario, 0, kEmpleadosDiario,
                            static_cast<int32_t>(idNominas));
    } else {
        std::filesystem::copy_file(Base(d, kConIndice), base);
        if (caso == kSinIndice) {
            bench::Conexion c(base);
            c.Ejecutar("DROP INDEX IX_DIARIO_FECHA");
        } else {
            Contabilizar(base, d.fichero);
        }
    }
    return d.bases.emplace(caso, base).first->second;
}

// Each iteration reads the demo file twice, with the lookup of the journal and without it
// (the journal type left unknown), in alternating order; counters are medians.
void BM_BuscarEnDiario(benchmark::State& state) {
    using Reloj = std::chrono::steady_clock;
    static Diarios diarios;
    const int caso = static_cast<int>(state.range(0));
    const std::string& base = Base(diarios, caso);
    ReceptorAvisos anterior = InstalarReceptorAvisos([](const std::string&, bool) { return true; });
    bench::Importacion i(base, diarios.fichero);
    TDatos& datos = i.datos;
    bench::Elecciones& elecciones = i.elecciones;
    TProcesoImportacion& proceso = i.proceso;
    const int32_t idNominas = elecciones.idTipoDiario;
    // Wall and processor seconds of one reading; the processor's are steadier on a busy machine.
    struct Tiempo {
        double reloj, cpu;
    };
    auto cpu = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    };
    auto leer = [&](bool buscar) {
        elecciones.idTipoDiario = buscar ? idNominas : 0;
        const auto t0 = Reloj::now();
        const double c0 = cpu();
        proceso.LeerFicheroNominas(elecciones);
        return Tiempo{std::chrono::duration<double>(Reloj::now() - t0).count(), cpu() - c0};
    };
    // Entries the lookup found in the journal, and entries with lines.
    auto contar = [&](int& ya, int& total) {
        ya = total = 0;
        for (const DescripcionConjunto& d : Conjuntos())
            for (const TAsientoPrevio& a : proceso.Asientos(d.id)) {
                if (a.lineas == 0) continue;
                ++total;
                if (a.estado == EstadoAsiento::YaEnDiario) ++ya;
            }
    };
    std::vector<double> sin, con, cpuSin, cpuCon;
    int yaEnDiario = 0, total = 0;
    bool primero = true;
    for (auto _ : state) {
        Tiempo tSin{}, tCon{};
        if (primero) tSin = leer(false);
        tCon = leer(true);
        if (!proceso.LecturaCompleta()) state.SkipWithError("lectura incompleta");
        contar(yaEnDiario, total);
        if (yaEnDiario != (caso == kConMarzo ? total : 0))
            state.SkipWithError("la búsqueda no encuentra lo que el diario tiene");
        if (!primero) tSin = leer(false);
        primero = !primero;
        sin.push_back(tSin.reloj);
        con.push_back(tCon.reloj);
        cpuSin.push_back(tSin.cpu);
        cpuCon.push_back(tCon.cpu);
        state.SetIterationTime(tCon.reloj);
    }
    datos.Cerrar();
    InstalarReceptorAvisos(std::move(anterior));
    state.counters["previa_ms"] = bench::Mediana(sin) * 1000;
    state.counters["con_busqueda_ms"] = bench::Mediana(con) * 1000;
    state.counters["busqueda_sobre_previa"] = bench::Mediana(con) / bench::Mediana(sin) - 1;
    state.counters["previa_cpu_ms"] = bench::Mediana(cpuSin) * 1000;
    state.counters["busqueda_sobre_previa_cpu"] =
        bench::Mediana(cpuCon) / bench::Mediana(cpuSin) - 1;
    state.counters["asientos_ya_en_diario"] = yaEnDiario;
    state.counters["filas_diario"] = kFilasDiario;
}

// 0: no index on the entry date; 1: the schema's; 2: the same with the file's March payroll
// already posted, as a second reading after a confirm finds it.
BENCHMARK(BM_BuscarEnDiario)
    ->Arg(kSinIndice)
    ->Arg(kConIndice)
    ->Arg(kConMarzo)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(25);

}  // namespace

BENCHMARK_MAIN();
