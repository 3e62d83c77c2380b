// Posting 2,000 lines into a journal of 0 and of 200,000 rows, beside the raw floor of the same
// inserts with one prepared statement and a commit retaining per row. Every iteration runs the
// four in turn so that all of them see the same state of the disk.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>

#include "Empresa.h"
#include "import/Banderas.h"

namespace {

using platform::data::DateTime;

constexpr int kLineas = 2000;

constexpr int kFilasGrande = 200000;

struct Bases {
    std::string carpeta, vacia, trabajo, grande;
    ~Bases() {
        std::error_code ec;
        if (!carpeta.empty()) std::filesystem::remove_all(carpeta, ec);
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

// An empty company kept as a template, and a copy of it whose journal holds 200,000 rows.
const Bases& Preparar() {
    static Bases b;
    if (!b.carpeta.empty()) return b;
    b.carpeta = bench::Carpeta("contabilizar");
    b.vacia = b.carpeta + "/vacia.fdb";
    b.trabajo = b.carpeta + "/trabajo.fdb";
    b.grande = b.carpeta + "/grande.fdb";
    bench::CrearEmpresa(b.vacia, b.carpeta + "/nominas.dat", 10);
    std::filesystem::copy_file(b.vacia, b.grande);
    platform::db::Database db;
    platform::db::Transaction tr(&db);
    db.DatabaseName = b.grande;
    db.Params = {"user_name=SYSDBA", "password=x"};
    db.Open();
    tr.StartTransaction();
    platform::db::Sql sql(&db, &tr);
    sql.SetSql(kSqlDiario);
    for (int i = 1; i <= kFilasGrande; ++i) {
        Llenar(sql, i, (i + 1) / 2, 2 - i % 2, 10.0);
        sql.ExecQuery();
        if (i % 20000 == 0) tr.CommitRetaining();
    }
    // The generators stand where earlier postings of these rows left them.
    platform::db::Sql gen(&db, &tr);
    gen.SetSql("SET GENERATOR GENIDDIARIO TO " + std::to_string(kFilasGrande));
    gen.ExecQuery();
    gen.SetSql("SET GENERATOR GENNUMASIENTO0 TO " + std::to_string(kFilasGrande / 2));
    gen.ExecQuery();
    tr.Commit();
    db.Close();
    return b;
}

// A fresh empty journal; dirty pages of the copy must not slow the forced writes measured.
const std::string& Vacia(const Bases& b) {
    std::filesystem::copy_file(b.vacia, b.trabajo,
                               std::filesystem::copy_options::overwrite_existing);
    ::sync();
    return b.trabajo;
}

using Reloj = std::chrono::steady_clock;

double Segundos(Reloj::time_point desde) {
    return std::chrono::duration<double>(Reloj::now() - desde).count();
}

// Posts kLineas lines of social-security entries of porAsiento lines each.
double Contabilizar(const std::string& base, int porAsiento, std::string& error) {
    TDatos datos;
    bench::Conectar(datos, base);
    bench::Elecciones elecciones;
    bench::Progreso progreso;
    TProcesoImportacion proceso(datos, elecciones, progreso);
    TmqRxMemoryData& set = datos.RxImportacionApuntesSS;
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
    const auto t0 = Reloj::now();
    proceso.ContabilizarSSocial();
    const double s = Segundos(t0);
    if (proceso.Resultado(set).contabilizadas != kLineas) error = "no se contabilizó todo";
    return s;
}

// The same number of journal rows through one prepared insert and a commit retaining each.
double Suelo(const std::string& base) {
    TDatos datos;
    bench::Conectar(datos, base);
    platform::db::Sql sql(&datos.DBDestino, &datos.IBTDestino);
    sql.SetSql(kSqlDiario);
    static int siguiente = 100000000;
    const auto t0 = Reloj::now();
    for (int i = 0; i < kLineas; ++i) {
        Llenar(sql, ++siguiente, 900000 + i / 2, i % 2 + 1, 300.0);
        sql.ExecQuery();
        datos.IBTDestino.CommitRetaining();
    }
    return Segundos(t0);
}

// Argument: lines per entry, 2 as a social-security entry, 4 as an accrual entry. The time
// reported is the posting's at 200,000 rows.
void BM_Contabilizar(benchmark::State& state) {
    const Bases& b = Preparar();
    const int porAsiento = static_cast<int>(state.range(0));
    double vacio = 0, grande = 0, sueloVacio = 0, sueloGrande = 0;
    std::string error;
    for (auto _ : state) {
        vacio += Contabilizar(Vacia(b), porAsiento, error);
        sueloVacio += Suelo(Vacia(b));
        ::sync();
        const double g = Contabilizar(b.grande, porAsiento, error);
        grande += g;
        sueloGrande += Suelo(b.grande);
        ::sync();
        state.SetIterationTime(g);
        if (!error.empty()) state.SkipWithError(error.c_str());
    }
    const double lineas = kLineas * static_cast<double>(state.iterations());
    state.counters["lineas/s_0"] = lineas / vacio;
    state.counters["lineas/s_200k"] = lineas / grande;
    state.counters["suelo_lineas/s_0"] = lineas / sueloVacio;
    state.counters["suelo_lineas/s_200k"] = lineas / sueloGrande;
    state.counters["veces_200k_frente_0"] = grande / vacio;
    state.counters["veces_suelo_0"] = vacio / sueloVacio;
    state.counters["veces_suelo_200k"] = grande / sueloGrande;
}

BENCHMARK(BM_Contabilizar)
    ->Arg(2)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4)
    ->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
