// Company databases and payroll files for the benchmarks, and the books of a company a year on.
#pragma once

#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "Demo.h"
#include "data/Esquema.h"
#include "data/LibroIrpf.h"
#include "data/ModuloDatos.h"
#include "import/ProcesoImportacion.h"
#include "platform/db/Sql.h"

namespace bench {

using platform::data::DateTime;
using platform::data::Value;

// mkdtemp creates the folder and replaces the six X in the string's own buffer, so the name
// returned is the real one and two runs do not share a folder. Throws when the folder cannot be
// created.
inline std::string Carpeta(const std::string& nombre) {
    std::string plantilla =
        (std::filesystem::temp_directory_path() / ("nominas-bench-" + nombre + "-XXXXXX")).string();
    if (!mkdtemp(plantilla.data())) throw std::runtime_error("mkdtemp");
    return plantilla;
}

// A folder removed with everything in it when the program ends, unless NOMINAS_BENCH_CONSERVAR
// is set (to look at its databases afterwards).
struct CarpetaTemporal {
    // Pass this object by reference: a copy would remove the folder on its own destruction while
    // the first one still uses it.
    std::string ruta;
    explicit CarpetaTemporal(const std::string& nombre) : ruta(Carpeta(nombre)) {}
    ~CarpetaTemporal() {
        if (std::getenv("NOMINAS_BENCH_CONSERVAR")) {
            std::fprintf(stderr, "Bases conservadas en %s\n", ruta.c_str());
            return;
        }
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(ruta, ec);
    }
};

// Twelve digits: 7 gives 280000000007. CrearEmpresa stores it in TABLAIRPF and Registro writes it
// in the payroll record, so the two must come from this one function to match.
inline std::string Nss(int i) {
    std::string s = std::to_string(280000000000LL + i);
    return s;
}

// The base followed by i in five digits: 640 and 7 give 64000007. i has to stay between 0 and
// 99999, since the leading 1 that keeps the zeros is cut off and 100000 would come out as 00000
// again.
inline std::string Cuenta(int base, int i) {
    return std::to_string(base) + std::to_string(100000 + i).substr(1);
}

// One payroll record of 1024 bytes, blank except for the fields set here. Only the number and the
// name depend on i, so the amounts are the same for all employees.
inline std::string Registro(int i) {
    std::string r(1024, ' ');
    // Positions count from 0. Each value overwrites as many blanks as it has characters, so the
    // record keeps its length: the twelve digits placed at 11 end at 22, just before the name at
    // 23.
    auto poner = [&r](size_t pos, const std::string& v) { r.replace(pos, v.size(), v); };
    poner(11, Nss(i));
    poner(23, "EMPLEADO " + std::to_string(i));
    poner(270, "0010000");
    poner(396, "0100000");
    poner(403, "0006350");
    poner(410, "0015000");
    poner(445, "0078650");
    poner(487, "0100000");
    poner(529, "0030000");
    return r;
}

// A connection with its transaction already started, for code that fills or queries a database
// within one scope.
struct Conexion {
    platform::db::Database db;
    // Declared after db because it is built on its address; it is also destroyed before it.
    platform::db::Transaction tr{&db};
    explicit Conexion(const std::string& base) {
        db.DatabaseName = base;
        db.Params = {"user_name=SYSDBA", "password=x"};
        db.Open();
        tr.StartTransaction();
    }
    ~Conexion() {
        // Commits what is pending even when an exception is leaving the scope, so rows written
        // before a failure stay in the database.
        if (tr.InTransaction()) tr.Commit();
        db.Close();
    }
    // Runs one statement in the open transaction and does not commit it; that is left to the
    // destructor or to a CommitRetaining by the caller.
    void Ejecutar(const std::string& sql) {
        platform::db::Sql s(&db, &tr);
        s.SetSql(sql);
        s.ExecQuery();
    }
    // Column N of the first row; 0 when there is none or it is NULL.
    int64_t Entero(const std::string& sql) {
        // The query has to name its figure N, as in SELECT COUNT(*) N FROM a table.
        platform::db::Sql s(&db, &tr);
        s.SetSql(sql);
        s.ExecQuery();
        int64_t v = 0;
        if (s.Next() && !platform::data::IsNull(s.FieldByName("N")))
            v = platform::data::ValueToInt(s.FieldByName("N"));
        s.Close();
        return v;
    }
};

// A small company: one ledger account per employee and the same payslip for all; payments per
// employee for both kinds.
inline void CrearEmpresa(const std::string& base, const std::string& fichero, int empleados) {
    // The database has to exist before Conexion can open it.
    CrearBaseDeDatosEmpresa(base);
    Conexion c(base);
    // Each statement is set once and run again with new parameters. They are declared after c, so
    // they are gone before its destructor commits and closes.
    platform::db::Sql cta(&c.db, &c.tr), dat(&c.db, &c.tr), irpf(&c.db, &c.tr), upd(&c.db, &c.tr);
    cta.SetSql("INSERT INTO CUENTASAUXILIARES VALUES (:ID, :C, :N, :CP)");
    dat.SetSql("INSERT INTO DATOSAUXILIARES VALUES (:ID, :CTA, :NIF)");
    irpf.SetSql(
        "INSERT INTO TABLAIRPF VALUES (:ID, :DAT, :NSS, '475100000', '476000000', '642000000', "
        "'640900000', "
        "'01', '00', 15)");
    // One counter numbers all the accounts. The six general ones take 1 to 6, so employee i gets 5
    // + 2i for the 640 account and 6 + 2i for the 465 one: 7 and 8 for the first.
    int id = 1;
    auto cuenta = [&](const std::string& codigo, const std::string& n, const std::string& cp) {
        cta.ParamByName("ID").SetAsInteger(id++);
        cta.ParamByName("C").SetAsString(codigo);
        cta.ParamByName("N").SetAsString(n);
        // A parameter keeps its value from one row to the next, so a row without a counterpart has
        // to clear it or it would inherit the last one.
        if (cp.empty())
            cta.ParamByName("CP").Clear();
        else
            cta.ParamByName("CP").SetAsString(cp);
        cta.ExecQuery();
    };
    for (const char* codigo :
         {"475100000", "476000000", "642000000", "640900000", "572000001", "572000002"})
        cuenta(codigo, std::string("CUENTA ") + codigo, "");
    for (int i = 1; i <= empleados; ++i) {
        // Taken before cuenta advances the counter, so that DATOSAUXILIARES points to the 640
        // account and not to the 465 one created after it.
        const int idCuenta = id;
        cuenta(Cuenta(640, i), "EMPLEADO " + std::to_string(i), Cuenta(465, i));
        cuenta(Cuenta(465, i), "REMUNERACIONES " + std::to_string(i), "");
        dat.ParamByName("ID").SetAsInteger(i);
        dat.ParamByName("CTA").SetAsInteger(idCuenta);
        dat.ParamByName("NIF").SetAsString(std::to_string(10000000 + i) + "X");
        dat.ExecQuery();
        // The same i is the key in both tables. A payroll record is thus tied by its number to
        // TABLAIRPF, from there to DATOSAUXILIARES and from there to the employee's account.
        irpf.ParamByName("ID").SetAsInteger(i);
        irpf.ParamByName("DAT").SetAsInteger(i);
        irpf.ParamByName("NSS").SetAsString(Nss(i));
        irpf.ExecQuery();
    }
    // No WHERE: the settings go to every row of EMPRESAS. The two bank accounts named here are
    // among those inserted above.
    upd.SetSql(
        "UPDATE EMPRESAS SET NOMINA_CODCONCEPNO_EMP = 'N01', NOMINA_NOMCONCEPNO_EMP = 'NOMINA', "
        "NOMINA_CODCONCEPSS_EMP = 'S01', NOMINA_NOMCONCEPSS_EMP = 'SEG SOCIAL', "
        "NOMINA_CODCONCEPPAGONO_EMP = 'P01', NOMINA_NOMCONCEPPAGONO_EMP = 'PAGO NOMINA', "
        "NOMINA_CODCONCEPPAGOSS_EMP = 'P02', NOMINA_NOMCONCEPPAGOSS_EMP = 'PAGO SS', "
        "NOMINA_CTABANCONO_EMP = '572000001', NOMINA_CTABANCOSS_EMP = '572000002', "
        "NOMINA_PAGONO_EMP = 1, "
        "NOMINA_PAGOSS_EMP = 1, NOMINA_DIETASIRPF_EMP = 1");
    upd.ExecQuery();
    std::ofstream f(fichero, std::ios::binary);
    // Records follow one another with no separator, so three employees make a file of 3072 bytes.
    for (int i = 1; i <= empleados; ++i) f << Registro(i);
}

// The demo company of `nominas demo` (journal "NOM", payments on, each payment run closed by
// one bank line) with its March 2026 payroll file.
inline void CrearEmpresaDemo(const std::string& base, const std::string& fichero, int empleados) {
    ::CrearEmpresaDemo(base, fichero, empleados);
}

// Shared by February's journal rows and by Elecciones, so the books already hold rows of another
// month under the file name of the import being measured.
constexpr const char* kFicheroNominas = "nominas.dat";

// Journal rows written as the postings write them: ids and entry numbers counted from 1, and a
// commit every 20000 rows.
class EscritorDiario {
  public:
    // Keeps a reference to the connection, which has to outlive the writer, and sets the insert
    // once for all the rows.
    explicit EscritorDiario(Conexion& c) : c_(c), sql_(&c.db, &c.tr) { sql_.SetSql(kSqlDiario); }
    int Filas() const { return id_; }
    int Asientos() const { return asiento_; }
    // Has to be called before the first Fila of each entry; the rows that follow carry its number
    // until the next call.
    int NuevoAsiento() { return ++asiento_; }

    // Writes one line of the current entry. The caller numbers the lines and has to make debit and
    // credit balance, since nothing here checks it.
    void Fila(const DateTime& fecha, int32_t tipoDiario, const std::string& fichero, int linea,
              const std::string& cuenta, const std::string& codigo, const std::string& concepto,
              bool debe, double importe) {
        auto P = [this](const char* n) -> platform::db::Param& { return sql_.ParamByName(n); };
        P("CONCEPTOCODIGO_DIA").SetAsString(codigo);
        P("CONCEPTONOMBRE_DIA").SetAsString(concepto);
        P("CUENTA_DIA").SetAsString(cuenta);
        P("CUENTACONTRAPARTIDA_DIA").Clear();
        P("DEBEHABER_DIA").SetAsString(debe ? "D" : "H");
        P("DOCUMENTO_DIA").Clear();
        P("DOCUMENTOENLAZADO_DIA").Clear();
        P("FECHAALTA_DIA").SetAsDateTime(fecha);
        P("FECHAASIENTO_DIA").SetAsDateTime(fecha);
        P("ID_TIPODIARIO_DIA").SetAsInteger(tipoDiario);
        P("ID_USUARIOALTA_DIA").SetAsInteger(1);
        P("IDDIARIO_DIA").SetAsInteger(++id_);
        // The amount goes into the column of its side and the other one gets 0, in agreement with
        // the D or H set above.
        P("IMPORTEDEBE_DIA").SetAsFloat(debe ? importe : 0);
        P("IMPORTEHABER_DIA").SetAsFloat(debe ? 0 : importe);
        P("LINEA_DIA").SetAsInteger(linea);
        P("NUMASIENTOORIGINAL_DIA").SetAsInteger(asiento_);
        P("NUMASIENTOREORDENADO_DIA").SetAsInteger(asiento_);
        P("PUNTEO_DIA").SetAsInteger(0);
        P("SOPOR_REPER_DIA").Clear();
        P("TIPOX_DIA").SetAsInteger(0);
        P("LINEAIVA_DIA").SetAsInteger(1);
        P("TIPOASIENTO_DIA").SetAsInteger(0);
        // A row that came from no file holds NULL, not an empty name.
        if (fichero.empty())
            P("FICHEROTRASPASO_DIA").Clear();
        else
            P("FICHEROTRASPASO_DIA").SetAsString(fichero);
        P("LINEAORIGINAL_DIA").SetAsInteger(linea);
        P("LINEAIVAORIGINAL_DIA").Clear();
        P("BLOQUEADOSN_DIA").SetAsInteger(0);
        P("IDDOCUMENTO_DIA").Clear();
        P("ORIGEN_DIA").Clear();
        P("ID_NORMA34_DIA").Clear();
        sql_.ExecQuery();
        // Retaining keeps the transaction in use, so sql_ goes on working after the commit. If a
        // later row fails, the batches already committed stay.
        if (id_ % 20000 == 0) c_.tr.CommitRetaining();
    }

  private:
    Conexion& c_;
    platform::db::Sql sql_;
    int id_ = 0, asiento_ = 0;
};

// February's payroll of `empleados` employees: a wage and a social security entry each, and one
// payment entry per bank.
inline void EscribirNominaFebrero(EscritorDiario& d, int empleados, int32_t idNominas) {
    const DateTime febrero = DateTime::FromYmd(2026, 2, 28);
    // Fixes the date, the journal and the file name, so that all of February's rows share them.
    auto fila = [&](int linea, const std::string& cuenta, const char* codigo,
                    const std::string& concepto, bool debe, double importe) {
        d.Fila(febrero, idNominas, kFicheroNominas, linea, cuenta, codigo, concepto, debe, importe);
    };
    for (int i = 1; i <= empleados; ++i) {
        const std::string quien = "NOMINA FEBRERO(EMPLEADO " + std::to_string(i) + ")";
        d.NuevoAsiento();
        int l = 0;
        // Debit equals credit in each wage entry: 2000 = 127 + 300 + 1573. Every third employee
        // has 90 more on account 649000000, and there 2090 = 127 + 300 + 1663. The counter l
        // leaves no gap when that line is missing.
        fila(++l, Cuenta(640, i), "N01", quien, true, 2000);
        if (i % 3 == 0) fila(++l, "649000000", "N01", quien, true, 90);
        fila(++l, "476000000", "N01", quien, false, 127);
        fila(++l, "475100000", "N01", quien, false, 300);
        fila(++l, Cuenta(465, i), "N01", quien, false, i % 3 == 0 ? 1663 : 1573);
        d.NuevoAsiento();
        const std::string ss = "SEGURIDAD SOCIAL FEBRERO(EMPLEADO " + std::to_string(i) + ")";
        fila(1, "642000000", "S01", ss, true, 598);
        fila(2, "476000000", "S01", ss, false, 598);
    }
    // One entry per bank, with a debit line per employee and a single credit for the total: four
    // employees give 4 × 1600 = 6400. The last digit of the bank's account chooses what is
    // debited, the employee's 465 account for 1 and 476000000 for 2.
    for (const char* banco : {"572000001", "572000002"}) {
        d.NuevoAsiento();
        int l = 0;
        for (int i = 1; i <= empleados; ++i)
            fila(++l, banco[8] == '1' ? Cuenta(465, i) : "476000000", "P01",
                 "PAGO FEBRERO(EMPLEADO " + std::to_string(i) + ")", true, 1600);
        fila(++l, banco, "P01", "PAGO FEBRERO", false, 1600.0 * empleados);
    }
}

// General entries of two to four lines up to `filasDiario` rows with the payroll's, dated in
// order over the year, and the payroll at its date.
inline void EscribirDiario(EscritorDiario& d, int filasDiario, int empleados, int32_t idNominas) {
    const DateTime enero = DateTime::FromYmd(2026, 1, 1);
    const DateTime febrero = DateTime::FromYmd(2026, 2, 28);
    // The exact rows of February's payroll: each employee has six, or seven for every third one,
    // plus one in each payment entry, and each bank adds its closing line. Three employees give 8
    // + 8 + 9 + 2 = 27, and 3 × 25 / 3 + 2 is 27 too. Change it together with
    // EscribirNominaFebrero.
    const int filasNomina = empleados * 25 / 3 + 2;
    // When the payroll alone needs more than filasDiario there are no general entries, and the
    // journal ends up longer than asked.
    const int generales = std::max(0, filasDiario - filasNomina);
    // With no employees the payroll counts as done, which avoids two payment entries with nothing
    // to pay.
    bool hecha = empleados == 0;
    int escritas = 0;
    while (escritas < generales) {
        // Spreads the entries from 1 January to 31 December: with 1000 general rows, the entry
        // that starts after 500 falls 182 days on, on 2 July. The product is taken in 64 bits
        // because about six million rows times 365 no longer fit in 32.
        const DateTime fecha{enero.date + static_cast<int32_t>(int64_t{escritas} * 365 / generales),
                             0};
        // The payroll goes in just before the first entry dated after 28 February, so entry
        // numbers and dates rise together.
        if (!hecha && fecha.date > febrero.date) {
            EscribirNominaFebrero(d, empleados, idNominas);
            hecha = true;
        }
        const int asiento = d.NuevoAsiento();
        // Two to four lines according to the entry number, cut at the end so that the general rows
        // come to exactly `generales`.
        const int lineas = std::min(2 + asiento % 3, generales - escritas);
        // Every fourth entry goes to journal 3, and every second one of those also carries a bank
        // file's name.
        const bool banco = asiento % 4 == 0;
        const std::string fichero = banco && asiento % 8 == 0 ? "EXTRACTO.N43" : "";
        // The first line debits what the others credit at 100 each: entry 5 has four lines, 300
        // against three times 100. The remainder by 997 makes entries share accounts and keeps the
        // number within what Cuenta can take.
        for (int l = 1; l <= lineas; ++l)
            d.Fila(fecha, banco ? 3 : 1, fichero, l,
                   Cuenta(l == 1 ? 430 : (banco ? 572 : 700), asiento % 997), "VAR",
                   "FACTURA " + std::to_string(asiento), l == 1,
                   l == 1 ? 100.0 * (lineas - 1) : 100);
        escritas += lineas;
    }
    // Covers a journal with too few general rows to pass 28 February, or with none.
    if (!hecha) EscribirNominaFebrero(d, empleados, idNominas);
}

// Withholding-book rows of mode 0, kind "S", spread over the year and over the journal's rows.
inline void EscribirLibroIrpf(Conexion& c, int filasLibro, int filasDiario) {
    const DateTime enero = DateTime::FromYmd(2026, 1, 1);
    platform::db::Sql libro(&c.db, &c.tr);
    libro.SetSql(SqlInsertLibro(true));
    // The values common to all the rows. They are set once, since the parameters keep them from
    // one execution to the next; the loop sets only what changes.
    const std::pair<const char*, Value> fijas[] = {
        {"TIPOX_IRPF", int64_t{0}},
        {"SOPOR_REPER_IRPF", std::string("S")},
        {"CLAVEPERCEPCION_IRPF", std::string("A")},
        {"SUBCLAVEPERCEPCION_IRPF", std::string()},
        {"CUENTARETENCION_IRPF", std::string("475100000")},
        {"TIPOPERIODO_IRPF", std::string("M")},
        {"EJERCICIO_IRPF", std::string("2026")},
        {"BASERETENCION_IRPF", 2000.0},
        {"PORCENTAJERETENCION_IRPF", 15.0},
        {"IMPORTERETENCION_IRPF", 300.0},
        {"ESTADO_IRPF", std::string("I")},
        {"DINEROENESPECIE_IRPF", std::string("D")},
        {"ID_USUARIOALTA_IRPF", int64_t{1}},
        {"BLOQUEADOSN_IRPF", int64_t{0}},
        {"SEGURIDADSOCIAL_IRPF", 127.0},
        {"ID_LIBROIVA_IRPF", Value{}},
        {"TIPORETENCIONIRPF_IRPF", std::string("A")},
        {"IDDOCUMENTO_IRPF", Value{}},
        {"BASEEXENTA_IRPF", 0.0},
        {"CUENTABASEEXENTA_IRPF", std::string("649000000")},
        {"CUENTA_S_S_IRPF", std::string("476000000")}};
    for (const auto& [nombre, valor] : fijas) libro.ParamByName(nombre).SetValue(valor);
    for (int i = 1; i <= filasLibro; ++i) {
        // Dividing by one more than the row count keeps the last row inside the year: with 364
        // rows the first falls on 2 January and the last on 31 December.
        const DateTime fecha{enero.date + static_cast<int32_t>(int64_t{i} * 365 / (filasLibro + 1)),
                             0};
        int anio = 0, mes = 0, dia = 0;
        // The month is taken from the date itself, so PERIODO_IRPF agrees with
        // FECHARETENCION_IRPF.
        fecha.Decode(anio, mes, dia);
        libro.ParamByName("IDRETENCIONESIRPF_IRPF").SetAsInteger(i);
        libro.ParamByName("CONTADOR_IRPF").SetAsInteger(i);
        // Accounts and names repeat together every 9973 rows, which also keeps the number within
        // the five digits of Cuenta; the NIF does not repeat.
        libro.ParamByName("CUENTA_IRPF").SetAsString(Cuenta(640, i % 9973));
        libro.ParamByName("NOMBRECUENTA_IRPF").SetAsString("EMPLEADO " + std::to_string(i % 9973));
        libro.ParamByName("PERIODO_IRPF").SetAsInteger(mes);
        libro.ParamByName("FECHARETENCION_IRPF").SetAsDateTime(fecha);
        libro.ParamByName("FECHAALTA_IRPF").SetAsDateTime(fecha);
        libro.ParamByName("NIF_IRPF").SetAsString(std::to_string(10000000 + i) + "X");
        // Points to a journal row between 1 and filasDiario, two further on for each book row and
        // back to the start at the end: with 10 rows, i = 1 gives 3 and i = 5 gives 1. The max
        // avoids a division by zero when the journal is empty.
        libro.ParamByName("ID_DIARIO_IRPF")
            .SetAsInteger(1 + (int64_t{i} * 2) % std::max(filasDiario, 1));
        libro.ExecQuery();
        if (i % 20000 == 0) c.tr.CommitRetaining();
    }
}

// The books of a company some way into the year: `filasDiario` journal rows in entries of two
// to four lines spread over 2026 (general and bank journals, most typed in, some from bank
// files), among them February's payroll of `empleados` employees from a file of the same name
// in the journal idNominas; and `filasLibro` withholding-book rows of mode 0, kind "S". The
// generators stand past them, as the postings that wrote them left them.
inline void LlenarLibros(const std::string& base, int filasDiario, int filasLibro, int empleados,
                         int32_t idNominas) {
    Conexion c(base);
    EscritorDiario diario(c);
    EscribirDiario(diario, filasDiario, empleados, idNominas);
    // Runs after the journal because it needs the number of rows really written, which can differ
    // from filasDiario.
    EscribirLibroIrpf(c, filasLibro, diario.Filas());
    // Ids were counted by hand, without the generators. Unless these are moved to the last values
    // used, the next posting would draw numbers that already exist.
    c.Ejecutar("SET GENERATOR GENIDDIARIO TO " + std::to_string(diario.Filas()));
    c.Ejecutar("SET GENERATOR GENIDRETENCIONESIRPF TO " + std::to_string(filasLibro));
    c.Ejecutar("SET GENERATOR GENNUMASIENTO0 TO " + std::to_string(diario.Asientos()));
}

// The database's pages on disk before a measure: what a copy left dirty is written now.
inline void Copiar(const std::string& desde, const std::string& hasta) {
    // Replaces the target, so a measure can start again from the same books. Neither file should
    // have an open connection, since a plain copy does not see pages the engine still holds in
    // memory.
    std::filesystem::copy_file(desde, hasta, std::filesystem::copy_options::overwrite_existing);
    ::sync();
}

// The choices a user would make for a March 2026 import. The journal id of 1 is provisional:
// Importacion replaces it with the one found for "NOM", and also sets the path of the file to
// read.
struct Elecciones : TEleccionesImportacion {
    Elecciones() {
        codigoDiario = "NOM";
        idTipoDiario = 1;
        rutaFichero = kFicheroNominas;
        mes = "MARZO";
        fechaNominas = fechaSSocial = fechaPagoNomina = fechaPagoSSocial =
            DateTime::FromYmd(2026, 3, 31);
    }
};

// Does nothing on each call, so that a measure has the work of the import and no cost of showing
// progress.
class Progreso : public TProgresoImportacion {
  public:
    void Mostrar() override {}
    void Ocultar() override {}
    void Mensaje(const std::string&) override {}
    void BarraVisible(bool) override {}
    void Maximo(int) override {}
    void Avanzar() override {}
    void ProcesarMensajes() override {}
};

// Leaves the connection, its transaction and the company query open for the caller. The order is
// fixed: the query needs the transaction, and the decimals are read from its row.
inline void Conectar(TDatos& datos, const std::string& base) {
    datos.DBDestino.DatabaseName = base;
    datos.DBDestino.Params = {"user_name=SYSDBA", "password=x"};
    datos.DBDestino.Open();
    datos.IBTDestino.StartTransaction();
    datos.qEmpresaOrigen.Open();
    datos.NumDecimales = datos.qEmpresaOrigen.FieldByName("NUMDECIMALES_EMP").AsInteger();
}

// A data module connected to `base` and an import process over it, set to read `fichero` into
// the journal "NOM" with the company's settings.
struct Importacion {
    Importacion(const std::string& base, const std::string& fichero) {
        // The process is already built at this point but its data module is not connected yet, so
        // this has to come before the journal lookup and the settings.
        Conectar(datos, base);
        elecciones.ruta = fichero;
        elecciones.idTipoDiario = proceso.ResolverTipoDiario("NOM");
        proceso.CargarConfiguracion();
    }

    // The order of the members matters: proceso is built from datos and progreso, so it comes
    // after them and is destroyed before them.
    TDatos datos;
    Elecciones elecciones;
    Progreso progreso;
    TProcesoImportacion proceso{datos, progreso};
};

// Takes a copy, so the caller's samples keep their order. With an even count it averages the two
// in the middle: 4, 1, 3, 2 gives 2.5. No samples give 0.
inline double Mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

// The highest resident memory since the process began, in kilobytes on Linux. It does not go down,
// so after a large case a smaller one in the same process still shows the large figure.
inline double MemoriaMaximaKb() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return static_cast<double>(r.ru_maxrss);
}

// Write calls the process has made so far (the embedded engine's page writes among them).
inline long long Escrituras() {
    // The counter covers the whole life of the process, so the writes of one step are the
    // difference between two calls. The file holds pairs of a name with its colon and a number; if
    // it cannot be read the result is 0.
    std::ifstream f("/proc/self/io");
    std::string clave;
    long long valor = 0;
    while (f >> clave >> valor)
        if (clave == "syscw:") return valor;
    return 0;
}

}  // namespace bench
