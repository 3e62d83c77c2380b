// Posting 2,000 lines into a journal of 0 and of 200,000 rows, beside the raw floor of the same
// inserts with one prepared statement and a commit retaining per row.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <map>

#include "Empresa.h"
#include "dialogs/Banderas.h"

namespace {

using platform::data::DateTime;

constexpr int kLineas = 2000;

struct Caso {
    std::string carpeta, base;
};

struct Casos : std::map<int, Caso> {
    ~Casos() {
        std::error_code ec;
        for (auto& [n, c] : *this) std::filesystem::remove_all(c.carpeta, ec);
    }
};

void Llenar(platform::db::Sql& sql, int id, int asiento, int linea, double importe) {
    auto P = [&sql](const char* n) -> platform::db::Param& { return sql.ParamByName(n); };
    P("CONCEPTOCODIGO_DIA").SetAsString("S01");
    P("CONCEPTONOMBRE_DIA").SetAsString("SEG SOCIAL MARZO(EMPLEADO)");
    P("CUENTA_DIA").SetAsString(linea == 1 ? "642000000" : "476000000");
    P("CUENTACONTRAPARTIDA_DIA").Clear();
    P("DEBEHABER_DIA").SetAsString(linea == 1 ? "D" : "H");
    P("DOCUMENTO_DIA").Clear();
    P("DOCUMENTOENLAZADO_DIA").Clear();
    P("FECHAALTA_DIA").SetAsDateTime(DateTime::Now());
    P("FECHAASIENTO_DIA").SetAsDateTime(DateTime::FromYmd(2026, 3, 31));
    P("ID_TIPODIARIO_DIA").SetAsInteger(1);
    P("ID_USUARIOALTA_DIA").SetAsInteger(1);
    P("IDDIARIO_DIA").SetAsInteger(id);
    P("IMPORTEDEBE_DIA").SetAsFloat(linea == 1 ? importe : 0);
    P("IMPORTEHABER_DIA").SetAsFloat(linea == 1 ? 0 : importe);
    P("LINEA_DIA").SetAsInteger(linea);
    P("NUMASIENTOORIGINAL_DIA").SetAsInteger(asiento);
    P("NUMASIENTOREORDENADO_DIA").SetAsInteger(asiento);
    P("PUNTEO_DIA").SetAsInteger(0);
    P("SOPOR_REPER_DIA").Clear();
    P("TIPOX_DIA").SetAsInteger(0);
    P("LINEAIVA_DIA").SetAsInteger(1);
    P("TIPOASIENTO_DIA").SetAsInteger(0);
    P("FICHEROTRASPASO_DIA").SetAsString("nominas.dat");
    P("LINEAORIGINAL_DIA").SetAsInteger(linea);
    P("LINEAIVAORIGINAL_DIA").Clear();
    P("BLOQUEADOSN_DIA").SetAsInteger(0);
    P("IDDOCUMENTO_DIA").Clear();
    P("ORIGEN_DIA").Clear();
    P("ID_NORMA34_DIA").Clear();
}

const Caso& Preparar(int filas) {
    static Casos casos;
    auto it = casos.find(filas);
    if (it != casos.end()) return it->second;
    Caso c;
    c.carpeta = bench::Carpeta("contabilizar");
    c.base = c.carpeta + "/empresa.fdb";
    bench::CrearEmpresa(c.base, c.carpeta + "/nominas.dat", 10);
    platform::db::Database db;
    platform::db::Transaction tr(&db);
    db.DatabaseName = c.base;
    db.Params = {"user_name=SYSDBA", "password=x"};
    db.Open();
    tr.StartTransaction();
    platform::db::Sql sql(&db, &tr);
    sql.SetSql(kSqlDiario);
    for (int i = 1; i <= filas; ++i) {
        Llenar(sql, i, (i + 1) / 2, 2 - i % 2, 10.0);
        sql.ExecQuery();
        if (i % 20000 == 0) tr.CommitRetaining();
    }
    platform::db::Sql gen(&db, &tr);
    gen.SetSql("SET GENERATOR GENIDDIARIO TO " + std::to_string(filas));
    gen.ExecQuery();
    tr.Commit();
    db.Close();
    // Dirty pages of the fill must not slow the forced writes being measured.
    ::sync();
    return casos.emplace(filas, c).first->second;
}

void BM_Contabilizar(benchmark::State& state) {
    const Caso& c = Preparar(static_cast<int>(state.range(0)));
    // Lines per entry: 2 as a social-security entry, 4 as an accrual entry.
    const int porAsiento = static_cast<int>(state.range(1));
    TDatos datos;
    bench::Conectar(datos, c.base);
    bench::Elecciones elecciones;
    bench::Progreso progreso;
    TProcesoImportacion proceso(datos, elecciones, progreso);
    TmqRxMemoryData& set = datos.RxImportacionApuntesSS;
    for (auto _ : state) {
        state.PauseTiming();
        set.Close();
        set.Open();
        for (int i = 0; i < kLineas; ++i) {
            set.Append();
            const bool debe = i % porAsiento == 0;
            set.FieldByName("Linea_Dia").SetAsInteger(i % porAsiento + 1);
            set.FieldByName("NUMASIENTOREORDENADO_DIA").SetAsInteger(i / porAsiento + 1);
            set.FieldByName("CUENTA_DIA").SetAsString(debe ? "642000000" : "476000000");
            set.FieldByName(debe ? "IMPORTEDEBE_DIA" : "IMPORTEHABER_DIA").SetAsFloat(300.0);
            set.FieldByName("DEBEHABER_DIA").SetAsString(debe ? "D" : "H");
            set.FieldByName("FECHAASIENTO_DIA").SetAsDateTime(DateTime::FromYmd(2026, 3, 31));
            set.FieldByName("CONCEPTOCODIGO_DIA").SetAsString("S01");
            set.FieldByName("CONCEPTONOMBRE_DIA").SetAsString("SEG SOCIAL MARZO(EMPLEADO)");
            set.Post();
        }
        set.First();
        ContinuarProceso = true;
        state.ResumeTiming();
        proceso.ContabilizarSSocial();
        if (proceso.Resultado(set).contabilizadas != kLineas)
            state.SkipWithError("no se contabilizó todo");
    }
    state.counters["lineas/s"] =
        benchmark::Counter(kLineas, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_SueloInsercion(benchmark::State& state) {
    const Caso& c = Preparar(static_cast<int>(state.range(0)));
    TDatos datos;
    bench::Conectar(datos, c.base);
    platform::db::Sql sql(&datos.DBDestino, &datos.IBTDestino);
    sql.SetSql(kSqlDiario);
    static int siguiente = 100000000;
    for (auto _ : state) {
        for (int i = 0; i < kLineas; ++i) {
            Llenar(sql, ++siguiente, 900000 + i / 2, i % 2 + 1, 300.0);
            sql.ExecQuery();
            datos.IBTDestino.CommitRetaining();
        }
    }
    state.counters["lineas/s"] =
        benchmark::Counter(kLineas, benchmark::Counter::kIsIterationInvariantRate);
}

// Each posting run beside its floor on the same journal.
BENCHMARK(BM_Contabilizar)
    ->Args({0, 2})
    ->Args({0, 4})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(BM_SueloInsercion)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Contabilizar)
    ->Args({200000, 2})
    ->Args({200000, 4})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(BM_SueloInsercion)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
