// Posting the four sets of the demo company, as "Confirmar" does, into empty books and into
// books of 200,000 journal rows and 100,000 withholding-book rows; beside it two floors: the
// same rows inserted through the database layer with numbers and ids counted in memory, one
// commit per entry, and one commit at the end. Every iteration runs the four in turn on fresh
// copies, so that all see the same disk.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "Empresa.h"

namespace {

using platform::data::DateTime;
using platform::data::Value;

constexpr int kFilasDiario = 200000;
constexpr int kFilasLibro = 100000;

// Paths of one company size. vacia and grande are finished once Preparar returns and serve only as
// sources for copies; trabajo is the file each run works on, and fichero is the payroll file that
// Producto imports.
struct Plantillas {
    bench::CarpetaTemporal carpeta{"contabilizar"};
    std::string vacia, grande, trabajo, fichero;
};

// The demo company as `nominas demo` leaves it, and a copy of it a year on.
const Plantillas& Preparar(int empleados) {
    // Kept for the life of the process and keyed by number of employees, so a second call with the
    // same size returns the stored paths without building again. The reference handed out stays
    // valid when other sizes are added.
    static std::map<int, std::unique_ptr<Plantillas>> hechas;
    std::unique_ptr<Plantillas>& p = hechas[empleados];
    if (p) return *p;
    p = std::make_unique<Plantillas>();
    p->vacia = p->carpeta.ruta + "/vacia.fdb";
    p->grande = p->carpeta.ruta + "/grande.fdb";
    p->trabajo = p->carpeta.ruta + "/trabajo.fdb";
    p->fichero = p->carpeta.ruta + "/" + bench::kFicheroNominas;
    bench::CrearEmpresaDemo(p->vacia, p->fichero, empleados);
    // Copied before anything is added, so both books start from the same company and the rows
    // LlenarLibros adds are what sets them apart.
    std::filesystem::copy_file(p->vacia, p->grande);
    int32_t idNominas = 0;
    {
        bench::Conexion c(p->vacia);
        // Read from vacia but used on grande below: the id holds there too because grande is a
        // copy of the same file.
        idNominas = static_cast<int32_t>(
            c.Entero("SELECT IDTIPODIARIO_TDIA AS N FROM TIPODIARIO WHERE CODIGO_TDIA = 'NOM'"));
    }
    bench::LlenarLibros(p->grande, kFilasDiario, kFilasLibro, empleados, idNominas);
    return *p;
}

// The rows one entry wrote: journal rows as the values of kSqlDiario's parameters, book rows
// as those of SqlInsertLibro(true) with the journal row each one belongs to.
struct AsientoEscrito {
    // Outer index: the row within the entry; inner index: the position of the parameter in the
    // insert statement.
    std::vector<std::vector<Value>> diario;
    // The first member is an index into diario, not a database id, because Suelo gives the journal
    // rows new ids each time it replays them.
    std::vector<std::pair<size_t, std::vector<Value>>> libro;
};

// Names come in parameter order, with no sorting. Leer stores its values in this order and Suelo
// assigns them by position, so the two have to agree.
std::vector<std::string> Nombres(platform::db::Sql& sql) {
    std::vector<std::string> v;
    for (int i = 0; i < sql.GetParams().Count(); ++i) v.push_back(sql.GetParams()[i].Name());
    return v;
}

// Joins with commas for a SELECT list: {"A", "B"} gives "A, B", and an empty vector gives an empty
// string.
std::string Lista(const std::vector<std::string>& nombres) {
    std::string s;
    for (const std::string& n : nombres) s += (s.empty() ? "" : ", ") + n;
    return s;
}

// Reads back what a posting into empty books wrote, entry by entry.
std::vector<AsientoEscrito> Leer(const std::string& base) {
    bench::Conexion c(base);
    // These two statements are not executed here; they are set so that their parameter names can
    // be read and used as the column names of the SELECTs below.
    platform::db::Sql insertDiario(&c.db, &c.tr), insertLibro(&c.db, &c.tr);
    insertDiario.SetSql(kSqlDiario);
    insertLibro.SetSql(SqlInsertLibro(true));
    const std::vector<std::string> columnasDiario = Nombres(insertDiario);
    const std::vector<std::string> columnasLibro = Nombres(insertLibro);

    std::vector<AsientoEscrito> asientos;
    std::map<int64_t, std::pair<size_t, size_t>> fila;  // journal id: entry, row
    platform::db::Sql sql(&c.db, &c.tr);
    // Id order keeps the rows of an entry together, which the grouping below depends on: it
    // compares a row only with the one before it.
    sql.SetSql("SELECT " + Lista(columnasDiario) + " FROM DIARIO ORDER BY IDDIARIO_DIA");
    sql.ExecQuery();
    int64_t tipox = -1, numero = -1;
    while (sql.Next()) {
        using platform::data::ValueToInt;
        // A change in either the mode or the number opens a new entry: rows (0,7), (0,7), (1,7)
        // make two entries, of two rows and one.
        if (ValueToInt(sql.FieldByName("TIPOX_DIA")) != tipox ||
            ValueToInt(sql.FieldByName("NUMASIENTOREORDENADO_DIA")) != numero) {
            tipox = ValueToInt(sql.FieldByName("TIPOX_DIA"));
            numero = ValueToInt(sql.FieldByName("NUMASIENTOREORDENADO_DIA"));
            asientos.emplace_back();
        }
        std::vector<Value> v;
        for (const std::string& n : columnasDiario) v.push_back(sql.FieldByName(n));
        // Taken before the push_back below, while size() is still the index this row is about to
        // get.
        fila[ValueToInt(sql.FieldByName("IDDIARIO_DIA"))] = {asientos.size() - 1,
                                                             asientos.back().diario.size()};
        asientos.back().diario.push_back(std::move(v));
    }
    sql.Close();
    sql.SetSql("SELECT " + Lista(columnasLibro) +
               " FROM RETENCIONESIRPF ORDER BY IDRETENCIONESIRPF_IRPF");
    sql.ExecQuery();
    while (sql.Next()) {
        auto it = fila.find(platform::data::ValueToInt(sql.FieldByName("ID_DIARIO_IRPF")));
        // A book row has to point at a journal row just read; without one there would be no new id
        // to give it in the replay.
        if (it == fila.end()) throw std::runtime_error("fila del libro sin apunte");
        std::vector<Value> v;
        for (const std::string& n : columnasLibro) v.push_back(sql.FieldByName(n));
        asientos[it->second.first].libro.emplace_back(it->second.second, std::move(v));
    }
    sql.Close();
    return asientos;
}

// segundos and escrituras cover the timed stretch alone; the row counts are the difference between
// the tables after and before the whole run.
struct Medida {
    double segundos = 0;
    long long escrituras = 0;
    long filasDiario = 0, filasLibro = 0;
};

struct Filas {
    long diario, libro;
};

Filas Contar(bench::Conexion& c) {
    return {static_cast<long>(c.Entero("SELECT COUNT(*) AS N FROM DIARIO")),
            static_cast<long>(c.Entero("SELECT COUNT(*) AS N FROM RETENCIONESIRPF"))};
}

using Reloj = std::chrono::steady_clock;

double Segundos(Reloj::time_point desde) {
    return std::chrono::duration<double>(Reloj::now() - desde).count();
}

// The preview, untimed, then "Confirmar", timed. Checks that every line was posted and that
// the book's counters of the mode run from 1 without a gap or a repeat.
Medida Producto(const std::string& base, const std::string& fichero, std::string& error) {
    // Counted through a connection of its own, closed at the end of the block, before the import
    // opens the same file.
    Filas antes{}, despues{};
    {
        bench::Conexion c(base);
        antes = Contar(c);
    }
    std::vector<std::string> avisos;
    // The receiver holds a reference to avisos, a local, so the previous one is put back below
    // before this function ends. The first message kept here goes into the error text.
    ReceptorAvisos anterior = InstalarReceptorAvisos([&](const std::string& m, bool) {
        avisos.push_back(m);
        return true;
    });
    Medida m;
    {
        bench::Importacion i(base, fichero);
        TDatos& datos = i.datos;
        TProcesoImportacion& proceso = i.proceso;
        if (!proceso.Previsualizar(i.elecciones) || !proceso.LecturaCompleta())
            error = "la previsualización no se ha completado";
        // The write counter is read outside the clock at both ends: before t0 is taken, and after
        // segundos has been computed.
        const long long e0 = bench::Escrituras();
        const auto t0 = Reloj::now();
        proceso.Confirmar(i.elecciones);
        m.segundos = Segundos(t0);
        m.escrituras = bench::Escrituras() - e0;
        long lineas = 0, fallidas = 0;
        for (const DescripcionConjunto& d : Conjuntos()) {
            lineas += proceso.Resultado(d.id).contabilizadas;
            fallidas += proceso.Resultado(d.id).fallidas;
        }
        if (fallidas > 0 && error.empty())
            error = std::to_string(fallidas) + " líneas fallidas: " + avisos.front();
        datos.Cerrar();
    }
    InstalarReceptorAvisos(std::move(anterior));
    bench::Conexion c(base);
    despues = Contar(c);
    // A difference, because the big books already hold rows before the posting.
    m.filasDiario = despues.diario - antes.diario;
    m.filasLibro = despues.libro - antes.libro;
    const int64_t contadores = c.Entero(
        "SELECT COUNT(DISTINCT CONTADOR_IRPF) AS N FROM RETENCIONESIRPF "
        "WHERE TIPOX_IRPF = 0 AND SOPOR_REPER_IRPF = 'S'");
    const int64_t maximo = c.Entero(
        "SELECT MAX(CONTADOR_IRPF) AS N FROM RETENCIONESIRPF "
        "WHERE TIPOX_IRPF = 0 AND SOPOR_REPER_IRPF = 'S'");
    // Distinct counters, highest counter and row count must agree. Counters 1, 2, 2, 4 give 3
    // distinct for 4 rows; 1, 2, 4 give a maximum of 4 for 3 rows. The queries filter by mode and
    // by 'S' while despues.libro counts the whole book, so a row outside that filter fails the
    // check as well.
    if (error.empty() && (contadores != despues.libro || maximo != despues.libro))
        error = "contadores del libro repetidos o con huecos";
    return m;
}

// The same rows through one prepared insert per table: one commit per entry, or with
// unaConfirmacion one commit at the end.
Medida Suelo(const std::string& base, const std::vector<AsientoEscrito>& asientos,
             bool unaConfirmacion = false) {
    bench::Conexion c(base);
    const Filas antes = Contar(c);
    // Starting points for numbering in memory: with a highest id of 500, the first row inserted
    // gets 501. The entry number is the highest over all modes, so the replayed entries share a
    // single sequence.
    int64_t id = c.Entero("SELECT MAX(IDDIARIO_DIA) AS N FROM DIARIO");
    int64_t numero = c.Entero("SELECT MAX(NUMASIENTOREORDENADO_DIA) AS N FROM DIARIO");
    int64_t idLibro = c.Entero("SELECT MAX(IDRETENCIONESIRPF_IRPF) AS N FROM RETENCIONESIRPF");
    // Commits what the reads above opened, ahead of the clock.
    c.tr.CommitRetaining();
    platform::db::Sql diario(&c.db, &c.tr), libro(&c.db, &c.tr);
    diario.SetSql(kSqlDiario);
    libro.SetSql(SqlInsertLibro(true));
    platform::db::Params& pd = diario.GetParams();
    platform::db::Params& pl = libro.GetParams();
    // Positions are looked up by name once, here, so the timed loop works with plain indexes.
    const int dId = pd.IndexOf("IDDIARIO_DIA"), dOriginal = pd.IndexOf("NUMASIENTOORIGINAL_DIA"),
              dReordenado = pd.IndexOf("NUMASIENTOREORDENADO_DIA"),
              dAlta = pd.IndexOf("FECHAALTA_DIA");
    const int lId = pl.IndexOf("IDRETENCIONESIRPF_IRPF"), lContador = pl.IndexOf("CONTADOR_IRPF"),
              lDiario = pl.IndexOf("ID_DIARIO_IRPF");

    Medida m;
    const long long e0 = bench::Escrituras();
    const auto t0 = Reloj::now();
    // The book's counter is read as posting must read it: ids and entry numbers come from
    // generators, the counter from the book.
    int64_t contador = c.Entero(
        "SELECT MAX(CONTADOR_IRPF) AS N FROM RETENCIONESIRPF "
        "WHERE TIPOX_IRPF = 0 AND SOPOR_REPER_IRPF = 'S'");
    // New ids of the current entry's journal rows, in the order of a.diario, so that the index
    // stored with each book row finds its id.
    std::vector<int64_t> ids;
    for (const AsientoEscrito& a : asientos) {
        ++numero;
        ids.clear();
        for (const std::vector<Value>& fila : a.diario) {
            // Copies the whole recorded row first; the assignments after it then replace what must
            // differ in this run. In the reverse order the old id and number would overwrite the
            // new ones.
            for (int i = 0; i < pd.Count(); ++i) pd[i].SetValue(fila[static_cast<size_t>(i)]);
            pd[dId].SetAsInteger(++id);
            pd[dOriginal].SetAsInteger(numero);
            pd[dReordenado].SetAsInteger(numero);
            pd[dAlta].SetAsDateTime(DateTime::Now());
            diario.ExecQuery();
            ids.push_back(id);
        }
        for (const auto& [n, fila] : a.libro) {
            for (int i = 0; i < pl.Count(); ++i) pl[i].SetValue(fila[static_cast<size_t>(i)]);
            pl[lId].SetAsInteger(++idLibro);
            pl[lContador].SetAsInteger(++contador);
            // The recorded value is the journal id of the run that Leer read; ids[n] is the one
            // just inserted, which is why the journal rows of an entry go in before its book rows.
            pl[lDiario].SetAsInteger(ids[n]);
            libro.ExecQuery();
        }
        if (!unaConfirmacion) c.tr.CommitRetaining();
    }
    // Still inside the timed stretch, so the cost of the single commit counts towards this floor.
    if (unaConfirmacion) c.tr.CommitRetaining();
    m.segundos = Segundos(t0);
    m.escrituras = bench::Escrituras() - e0;
    const Filas despues = Contar(c);
    m.filasDiario = despues.diario - antes.diario;
    m.filasLibro = despues.libro - antes.libro;
    return m;
}

// Argument: employees. Counters are medians over the iterations; ratios are taken within
// each iteration.
void BM_Contabilizar(benchmark::State& state) {
    const int empleados = static_cast<int>(state.range(0));
    const Plantillas& p = Preparar(empleados);
    std::vector<AsientoEscrito> asientos;
    std::vector<double> vacio, grande, sueloVacio, sueloGrande, vecesVacio, vecesGrande,
        grandeFrenteVacio, vecesUnaVacio, vecesUnaGrande, lineaGrandeFrenteVacio;
    double escrituras[4] = {0, 0, 0, 0};
    long lineas = 0, filasLibro = 0;
    std::string error;
    for (auto _ : state) {
        bench::Copiar(p.vacia, p.trabajo);
        const Medida mv = Producto(p.trabajo, p.fichero, error);
        // Must come before the next Copiar replaces trabajo, and after a posting into the empty
        // books, where the journal holds just the rows of that posting. The first iteration's rows
        // serve all later ones.
        if (asientos.empty()) asientos = Leer(p.trabajo);
        bench::Copiar(p.vacia, p.trabajo);
        const Medida sv = Suelo(p.trabajo, asientos);
        bench::Copiar(p.grande, p.trabajo);
        const Medida mg = Producto(p.trabajo, p.fichero, error);
        bench::Copiar(p.grande, p.trabajo);
        const Medida sg = Suelo(p.trabajo, asientos);
        bench::Copiar(p.vacia, p.trabajo);
        const Medida uv = Suelo(p.trabajo, asientos, true);
        bench::Copiar(p.grande, p.trabajo);
        const Medida ug = Suelo(p.trabajo, asientos, true);
        // The runs are compared with the posting into empty books; the ratios mean something only
        // if all of them wrote the same number of rows.
        for (const Medida* m : {&sv, &mg, &sg, &uv, &ug})
            if (error.empty() &&
                (m->filasDiario != mv.filasDiario || m->filasLibro != mv.filasLibro))
                error = "el suelo y la contabilización no escriben las mismas filas";
        if (!error.empty()) {
            // SkipWithError does not leave the loop by itself, hence the break. Nothing of the
            // failed iteration reaches the vectors.
            state.SkipWithError(error.c_str());
            break;
        }
        lineas = mv.filasDiario;
        filasLibro = mv.filasLibro;
        vacio.push_back(mv.segundos);
        grande.push_back(mg.segundos);
        sueloVacio.push_back(sv.segundos);
        sueloGrande.push_back(sg.segundos);
        vecesVacio.push_back(mv.segundos / sv.segundos);
        vecesGrande.push_back(mg.segundos / sg.segundos);
        // 1.5 here means that posting into the big books took half as long again as into the empty
        // ones.
        grandeFrenteVacio.push_back(mg.segundos / mv.segundos);
        vecesUnaVacio.push_back(mv.segundos / uv.segundos);
        vecesUnaGrande.push_back(mg.segundos / ug.segundos);
        // Per line, the big books' posting against the empty books', each over its own floor.
        lineaGrandeFrenteVacio.push_back((mg.segundos / ug.segundos) / (mv.segundos / uv.segundos));
        // This order fixes the indexes read further down: 0 and 1 are posting and floor on empty
        // books, 2 and 3 the same on big ones. The single-commit floors are left out.
        const Medida* medidas[] = {&mv, &sv, &mg, &sg};
        for (int i = 0; i < 4; ++i) escrituras[i] += static_cast<double>(medidas[i]->escrituras);
        // The time the benchmark reports is the posting into empty books; the other runs appear
        // only in the counters.
        state.SetIterationTime(mv.segundos);
    }
    // Empty when the first iteration failed: there would be no medians to take and the divisions
    // below would be by zero.
    if (vacio.empty()) return;
    // Completed iterations, which may be fewer than those requested if an error broke the loop.
    const double vueltas = static_cast<double>(vacio.size());
    const double nAsientos = static_cast<double>(asientos.size());
    state.counters["lineas"] = static_cast<double>(lineas);
    state.counters["filas_libro"] = static_cast<double>(filasLibro);
    state.counters["asientos"] = nAsientos;
    state.counters["lineas/s_vacio"] = lineas / bench::Mediana(vacio);
    state.counters["lineas/s_grande"] = lineas / bench::Mediana(grande);
    state.counters["suelo_lineas/s_vacio"] = lineas / bench::Mediana(sueloVacio);
    state.counters["suelo_lineas/s_grande"] = lineas / bench::Mediana(sueloGrande);
    state.counters["veces_suelo_vacio"] = bench::Mediana(vecesVacio);
    state.counters["veces_suelo_grande"] = bench::Mediana(vecesGrande);
    state.counters["veces_grande_frente_vacio"] = bench::Mediana(grandeFrenteVacio);
    // Against the same inserts committed once at the end.
    state.counters["veces_suelo1_vacio"] = bench::Mediana(vecesUnaVacio);
    state.counters["veces_suelo1_grande"] = bench::Mediana(vecesUnaGrande);
    state.counters["veces_suelo1_grande_frente_vacio"] = bench::Mediana(lineaGrandeFrenteVacio);
    // Writes to the database file are forced: their count per entry is what the time follows.
    state.counters["escrituras/asiento_vacio"] = escrituras[0] / vueltas / nAsientos;
    // Total over the iterations, divided by iterations and then by entries: 1200 writes in 3
    // iterations of 4 entries give 100 per entry.
    state.counters["suelo_escrituras/asiento_vacio"] = escrituras[1] / vueltas / nAsientos;
    state.counters["escrituras/asiento_grande"] = escrituras[2] / vueltas / nAsientos;
    state.counters["suelo_escrituras/asiento_grande"] = escrituras[3] / vueltas / nAsientos;
}

// Iterations from the environment: "5" gives 5; unset, "0", "-2" or text that atoi reads as 0 give
// 3. It is called while the benchmark is registered, before main, so the variable has to be set
// when the process starts.
int Vueltas() {
    const char* v = std::getenv("NOMINAS_BENCH_VUELTAS");
    return v && std::atoi(v) > 0 ? std::atoi(v) : 3;
}

// UseManualTime makes the library take the value passed to SetIterationTime, leaving the file
// copies, the floors and the checks out of the reported time.
BENCHMARK(BM_Contabilizar)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(Vueltas())
    ->UseManualTime();

}  // namespace

// Expands to main, so it has to stay outside the unnamed namespace.
BENCHMARK_MAIN();
