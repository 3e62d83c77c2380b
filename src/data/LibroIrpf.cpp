/*
 * Adds rows to the withholding book RETENCIONESIRPF for journal lines, all on the module's
 * IBTAsientos transaction. Escribir takes the employee's data from the line or looks it up, locks
 * the company row, takes the next counter and runs the insert. The commit is left to the caller,
 * and the lock lasts until then, which keeps the counters of concurrent users apart. The last
 * counter given for each mode is cached to shorten the next search, and the cache is dropped when
 * writing a row fails. The free functions build the SQL texts and the parameter values that these
 * steps use.
 */
#include "data/LibroIrpf.h"

#include <chrono>
#include <optional>
#include <thread>

#include "data/ModuloDatos.h"
#include "platform/db/Error.h"

using platform::data::DateTime;
using platform::data::Value;

namespace {

// Zero-padded spellings of the number up to the column's 20 characters; a numeric column
// reads them all as the same number.
constexpr int kVariantes = 20;

// Built on the first call and kept: the text reads WHERE T.NUMEROSSOCIAL_IRPF IN (:NSS0, :NSS1,
// ... :NSS19). ValoresEmpleado fills the same names with the same count, so the two loops must
// change together.
const std::string& CondicionNumero() {
    static const std::string texto = [] {
        std::string s = "WHERE T.NUMEROSSOCIAL_IRPF IN (";
        for (int i = 0; i < kVariantes; ++i) s += (i ? ", :NSS" : ":NSS") + std::to_string(i);
        return s + ")";
    }();
    return texto;
}

// The withholding data of an employee; a condition line follows.
const char* const kSelectDatosIRPF =
    "SELECT T.CUENTABASEEXENTA_IRPF AS CTABASEEXENTAIRPF, T.CUENTA_S_S_IRPF AS CUETASSOCIAL,\n"
    "  T.CUENTARETENCION_IRPF AS CTARETENCION, T.CTA_SS_CARGOEMP_IRPF AS CTASSCARGOEMP,\n"
    "  CA.NOMBRE_CTA AS NOMBRECTA, CA.CODIGO_CTA AS CTACONTABLE,\n"
    "  CA.CUENTACONTRAPARTIDA_CTA AS CTACONTAPARTIDA, DA.NIF_DAT AS NIF,\n"
    "  T.CLAVERETENCION_IRPF AS CLAVERETENCION, T.SUBCLAVERETENCION_IRPF AS SUBCLAVERETENCION,\n"
    "  T.PORCENTAJERETENCION_IRPF AS PORCENTAJE\n"
    "FROM TABLAIRPF T\n"
    "  INNER JOIN DATOSAUXILIARES DA ON T.ID_DATOSAUXILIARES_IRPF = DA.IDDATOSAUXILIARES_DAT\n"
    "  INNER JOIN CUENTASAUXILIARES CA ON DA.ID_CUENTASAUXILIARES_DAT = "
    "CA.IDCUENTASAUXILIARES_CTA\n";

// Relies on the alias CA that the joins of kSelectDatosIRPF give to CUENTASAUXILIARES.
const char* const kCondicionCuenta = "WHERE CA.CODIGO_CTA = :CUENTA";

// The book's columns in the order of its insert.
const char* const kColumnasLibro[] = {"IDRETENCIONESIRPF_IRPF",
                                      "TIPOX_IRPF",
                                      "SOPOR_REPER_IRPF",
                                      "CONTADOR_IRPF",
                                      "CUENTA_IRPF",
                                      "NOMBRECUENTA_IRPF",
                                      "CLAVEPERCEPCION_IRPF",
                                      "SUBCLAVEPERCEPCION_IRPF",
                                      "CUENTARETENCION_IRPF",
                                      "TIPOPERIODO_IRPF",
                                      "PERIODO_IRPF",
                                      "FECHARETENCION_IRPF",
                                      "EJERCICIO_IRPF",
                                      "NIF_IRPF",
                                      "BASERETENCION_IRPF",
                                      "PORCENTAJERETENCION_IRPF",
                                      "IMPORTERETENCION_IRPF",
                                      "ESTADO_IRPF",
                                      "DINEROENESPECIE_IRPF",
                                      "ID_DIARIO_IRPF",
                                      "FECHAALTA_IRPF",
                                      "ID_USUARIOALTA_IRPF",
                                      "BLOQUEADOSN_IRPF",
                                      "SEGURIDADSOCIAL_IRPF",
                                      "ID_LIBROIVA_IRPF",
                                      "TIPORETENCIONIRPF_IRPF",
                                      "IDDOCUMENTO_IRPF",
                                      "BASEEXENTA_IRPF",
                                      "CUENTABASEEXENTA_IRPF",
                                      "CUENTA_S_S_IRPF"};

// An employee that was not found yields default values here instead of an error, so the book row
// is still written without those data.
Value Columna(const platform::db::Sql& empleado, bool hay, const char* nombre) {
    return hay ? empleado.FieldByName(nombre) : Value{};
}

}  // namespace

// Columns and values grow in the same pass, so the two lists match by position whatever the order
// of kColumnasLibro.
std::string SqlInsertLibro(bool idComoParametro) {
    std::string columnas, valores;
    for (const char* c : kColumnasLibro) {
        const std::string nombre = c;
        columnas += (columnas.empty() ? "" : ", ") + nombre;
        std::string valor = ":" + nombre;
        // These two columns have no parameter when idComoParametro is false, which is why Escribir
        // binds the other 28 of the 30 columns and leaves these alone.
        if (nombre == "IDRETENCIONESIRPF_IRPF" && !idComoParametro)
            valor = "GEN_ID(GENIDRETENCIONESIRPF, 1)";
        else if (nombre == "BLOQUEADOSN_IRPF" && !idComoParametro)
            valor = "0";
        valores += (valores.empty() ? "" : ", ") + valor;
    }
    return "INSERT INTO RETENCIONESIRPF (" + columnas + ")\nVALUES (" + valores + ")";
}

// The text ends in a line break, so a condition line can be appended directly.
std::string SelectDatosIRPF() {
    return kSelectDatosIRPF;
}

// For example "  +00281234 " gives "281234" and "000" gives "0", while an empty text, "-5" or
// "28/1234" gives nothing. Only spaces are trimmed; a tab makes the text invalid.
std::optional<std::string> NumeroSSocialComoNumero(std::string_view texto) {
    size_t ini = texto.find_first_not_of(' ');
    if (ini == std::string_view::npos) return std::nullopt;
    // At least one character is not a space at this point, so the search from the end finds a
    // position and the length is at least 1.
    std::string_view s = texto.substr(ini, texto.find_last_not_of(' ') - ini + 1);
    if (s[0] == '+') s.remove_prefix(1);
    // A lone "+" is empty by now. The length is measured before the leading zeros go, so 21 digits
    // are refused even if the first is a zero; the result therefore fits the 20 characters that
    // ValoresEmpleado pads to.
    if (s.empty() || s.size() > static_cast<size_t>(kVariantes)) return std::nullopt;
    for (char c : s)
        if (c < '0' || c > '9') return std::nullopt;
    size_t primero = s.find_first_not_of('0');
    // A text of zeros alone keeps one digit, so that the number zero is not returned as an empty
    // string.
    return primero == std::string_view::npos ? std::string("0") : std::string(s.substr(primero));
}

// Both texts are static, so the returned reference stays valid for the life of the program.
const std::string& CondicionEmpleado(bool cuentaUnica) {
    static const std::string cuenta = kCondicionCuenta;
    return cuentaUnica ? cuenta : CondicionNumero();
}

// The cuentaUnica given here must be the one used for CondicionEmpleado, because each condition
// has its own parameter names.
void ValoresEmpleado(platform::db::Params& params, bool cuentaUnica, const std::string& cuenta,
                     std::string_view numeroSSocial) {
    // In this mode the social-security number is not looked at, so an invalid one does not throw.
    if (cuentaUnica) {
        params.ByName("CUENTA").SetAsString(cuenta);
        return;
    }
    std::optional<std::string> numero = NumeroSSocialComoNumero(numeroSSocial);
    if (!numero)
        throw platform::Exception("'" + std::string(numeroSSocial) +
                                  "' is not a valid integer value");
    // Starts at the shortest spelling and puts one more zero in front at each step. With 12
    // digits, NSS0 has 12 characters, NSS1 has 13 and NSS8 reaches 20; NSS9 to NSS19 repeat NSS8,
    // which adds nothing to an IN list but leaves no parameter unset. A single digit uses all 20
    // spellings.
    std::string variante = *numero;
    for (int i = 0; i < kVariantes; ++i) {
        params.ByName("NSS" + std::to_string(i)).SetAsString(variante);
        if (variante.size() < static_cast<size_t>(kVariantes)) variante.insert(0, 1, '0');
    }
}

// Every statement shares the connection and the IBTAsientos transaction, so the lock, the counter
// search and the insert see and hold the same work.
TLibroIrpf::TLibroIrpf(TDatos& datos)
    : datos_(datos),
      bloqueo_(&datos.DBDestino, &datos.IBTAsientos),
      maximo_(&datos.DBDestino, &datos.IBTAsientos),
      maximoDesde_(&datos.DBDestino, &datos.IBTAsientos),
      insert_(&datos.DBDestino, &datos.IBTAsientos) {
    // Any column the host's company table is known to have: the row itself is what is locked.
    bloqueo_.Name = "BloqueoEmpresa";
    bloqueo_.SetSql("SELECT NUMDECIMALES_EMP FROM EMPRESAS WITH LOCK");
    maximo_.Name = maximoDesde_.Name = "Consultas";
    maximo_.SetSql(
        "SELECT MAX(CONTADOR_IRPF) AS TOTALREGISTROS FROM RETENCIONESIRPF\n"
        "WHERE (TIPOX_IRPF = :Modo) AND (SOPOR_REPER_IRPF = :Tipo);");
    // Counters only grow: above the last one seen an index on the counter reads a few rows.
    maximoDesde_.SetSql(
        "SELECT MAX(CONTADOR_IRPF) AS TOTALREGISTROS FROM RETENCIONESIRPF\n"
        "WHERE (TIPOX_IRPF = :Modo) AND (SOPOR_REPER_IRPF = :Tipo) AND (CONTADOR_IRPF >= :Desde)");
    // Slot 0 searches by social-security number and slot 1 by account. Their SQL is set by
    // Escribir when each is first needed.
    for (auto& e : empleado_)
        e = std::make_unique<platform::db::Sql>(&datos.DBDestino, &datos.IBTAsientos);
    insert_.Name = "SqlCabecera";
    insert_.SetSql(SqlInsertLibro(false));
}

TLibroIrpf::~TLibroIrpf() = default;

// Zero stands for no counter seen, which sends the next Contador call of either mode to the full
// search.
void TLibroIrpf::Olvidar() {
    ultimo_[0] = ultimo_[1] = 0;
}

// Tries to lock until it succeeds or EsperaBloqueo runs out. Only lock conflicts are retried; any
// other database error leaves at once.
void TLibroIrpf::BloquearEmpresa() {
    const auto limite = std::chrono::steady_clock::now() + EsperaBloqueo;
    for (;;) {
        try {
            bloqueo_.ExecQuery();
            // The server locks rows as they are fetched, so the result is read to its end although
            // its values are not used.
            while (bloqueo_.Next()) {
            }
            bloqueo_.Close();
            return;
        } catch (const platform::db::Error& e) {
            // The statement has to be closed before the next turn of the loop runs it again.
            bloqueo_.Close();
            if (!e.LockConflict()) throw;
        }
        // The clock is checked after a failed attempt, so there is at least one attempt even with
        // a wait of zero.
        if (std::chrono::steady_clock::now() >= limite)
            throw EmpresaBloqueada(
                "Otro usuario tiene pendiente un cambio en la ficha de la empresa y no la ha "
                "liberado en " +
                std::to_string(
                    std::chrono::duration_cast<std::chrono::seconds>(EsperaBloqueo).count()) +
                " segundos; no se puede numerar el apunte del libro de IRPF.");
        // A short pause keeps the loop from spinning on the server while the other user finishes.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Gives the next counter of a mode: the highest stored one plus 1. With 120 cached and rows stored
// up to 125, the short search finds 125 and 126 is returned; an empty book gives 1. Call it with
// the company row locked, or two users could read the same maximum.
int32_t TLibroIrpf::Contador(int32_t modo) {
    int32_t& ultimo = ultimo_[modo == 1 ? 1 : 0];
    auto leer = [&](platform::db::Sql& sql) -> std::optional<int32_t> {
        sql.ParamByName("Modo").SetAsInteger(modo);
        sql.ParamByName("Tipo").SetAsString("S");
        sql.ExecQuery();
        // An aggregate query without grouping returns one row even when nothing matches. The null
        // test below, not the result of Next, tells that there are no rows.
        sql.Next();
        const Value& total = sql.FieldByName("TOTALREGISTROS");
        std::optional<int32_t> r;
        if (!platform::data::IsNull(total))
            r = static_cast<int32_t>(platform::data::ValueToInt(total));
        sql.Close();
        return r;
    };
    std::optional<int32_t> maximo;
    if (ultimo > 0) {
        maximoDesde_.ParamByName("Desde").SetAsInteger(ultimo);
        maximo = leer(maximoDesde_);
    }
    // Nothing above the last one seen means rows were removed: read the whole mode again.
    if (!maximo) maximo = leer(maximo_);
    // What is cached is the number just handed out, before its row exists. That is why a failed
    // insert has to be followed by Olvidar.
    ultimo = maximo.value_or(0) + 1;
    return ultimo;
}

void TLibroIrpf::Escribir(const TLineaLibro& linea, int32_t idDiario) {
    TDatos& d = datos_;
    const bool cuentaUnica = linea.cuentaUnica;

    std::unique_ptr<platform::db::Sql>& sql = empleado_[cuentaUnica ? 1 : 0];
    TEmpleadoLibro e;
    if (linea.empleado) {
        // A supplied employee skips the query, so the line's account and social-security number
        // are neither checked nor used.
        e = *linea.empleado;
    } else
        try {
            // The text is set once per slot. It can stay because the slot index already fixes
            // which condition applies.
            if (sql->SqlText().empty()) {
                sql->Name = "DatosIRPF";
                sql->SetSql(SelectDatosIRPF() + CondicionEmpleado(cuentaUnica));
            }
            ValoresEmpleado(sql->GetParams(), cuentaUnica, linea.cuentaUnica640,
                            linea.numeroSSocial);
            sql->ExecQuery();
            // Only the first matching row is taken, and finding none is accepted.
            const bool hay = sql->Next();
            e.cuenta = Columna(*sql, hay, "CTACONTABLE");
            e.nombre = Columna(*sql, hay, "NOMBRECTA");
            e.clave = Columna(*sql, hay, "CLAVERETENCION");
            e.subclave = Columna(*sql, hay, "SUBCLAVERETENCION");
            e.cuentaRetencion = Columna(*sql, hay, "CTARETENCION");
            e.nif = Columna(*sql, hay, "NIF");
            sql->Close();
        } catch (const platform::db::Error& error) {
            sql->Close();
            // An unrecoverable error passes unchanged, so the caller can tell a lost connection
            // from one line that could not be written.
            if (error.Unrecoverable()) throw;
            throw ErrorLibroIrpf(std::string("Error en la Insercción del Apunte en el Libro IRPF") +
                                 error.what());
        } catch (const std::exception& error) {
            sql->Close();
            throw ErrorLibroIrpf(std::string("Error en la Insercción del Apunte en el Libro IRPF") +
                                 error.what());
        }

    // Declared outside the try so that the messages can quote it; 0 there means that the failure
    // came before a number was taken.
    int32_t contador = 0;
    try {
        platform::db::Sql& insert = insert_;
        // A transaction already open is joined, so several rows can be committed or undone
        // together with their journal lines.
        if (!d.IBTAsientos.InTransaction()) d.IBTAsientos.StartTransaction();
        auto P = [&insert](const char* n) -> platform::db::Param& { return insert.ParamByName(n); };
        P("TIPOX_IRPF").SetAsInteger(linea.tipox);
        P("SOPOR_REPER_IRPF").SetAsString("S");

        // The lock comes before the search for the maximum and is kept after this method returns,
        // until the transaction ends.
        BloquearEmpresa();
        contador = Contador(linea.tipox);
        P("CONTADOR_IRPF").SetAsInteger(contador);

        const DateTime fecha = linea.fecha;
        int anio = 0, mes = 0, dia = 0;
        fecha.Decode(anio, mes, dia);
        P("CUENTA_IRPF").SetValue(e.cuenta);
        P("NOMBRECUENTA_IRPF").SetValue(e.nombre);
        P("CLAVEPERCEPCION_IRPF").SetValue(e.clave);
        P("SUBCLAVEPERCEPCION_IRPF").SetValue(e.subclave);
        P("CUENTARETENCION_IRPF").SetValue(e.cuentaRetencion);
        P("TIPOPERIODO_IRPF").SetAsString("M");
        // Only the month is used from the decoded date: a date in March gives period 3 of type
        // "M". The fiscal year comes from linea.ejercicio.
        P("PERIODO_IRPF").SetAsInteger(mes);
        P("FECHARETENCION_IRPF").SetAsDateTime(fecha);
        P("EJERCICIO_IRPF").SetAsString(linea.ejercicio);
        P("NIF_IRPF").SetValue(e.nif);
        P("BASERETENCION_IRPF").SetAsFloat(linea.baseRetencion);
        P("PORCENTAJERETENCION_IRPF").SetAsFloat(linea.porcentaje);
        P("IMPORTERETENCION_IRPF").SetAsFloat(linea.importeRetencion);
        P("ESTADO_IRPF").SetAsString("I");
        P("DINEROENESPECIE_IRPF").SetAsString("D");
        // An idDiario of 0 or less means no journal row, and is stored as null.
        if (idDiario < 1)
            P("ID_DIARIO_IRPF").Clear();
        else
            P("ID_DIARIO_IRPF").SetAsInteger(idDiario);
        P("FECHAALTA_IRPF").SetAsDateTime(fecha);
        P("ID_USUARIOALTA_IRPF").SetAsInteger(d.IdUsuario);
        P("SEGURIDADSOCIAL_IRPF").SetAsFloat(linea.importeSSocial);
        P("ID_LIBROIVA_IRPF").Clear();
        P("TIPORETENCIONIRPF_IRPF").SetAsString("A");
        P("IDDOCUMENTO_IRPF").Clear();
        P("BASEEXENTA_IRPF").SetAsFloat(linea.baseExenta);
        P("CUENTABASEEXENTA_IRPF").SetAsString(linea.ctaExenta);
        P("CUENTA_S_S_IRPF").SetAsString(linea.ctaSSocial);
        insert.ExecQuery();
    } catch (const platform::db::Error& e) {
        // The number taken may have no row behind it, so the cache is dropped before any error
        // leaves, the unrecoverable one included.
        sql->Close();
        Olvidar();
        if (e.Unrecoverable()) throw;
        throw ErrorLibroIrpf(
            "Error al Introducir Apunte en el Libro de IRPF, Registro Origen Nº. " +
            std::to_string(contador) + " - " + e.what());
    } catch (const EmpresaBloqueada& e) {
        // Passes true so that General() tells the caller not to go on with further lines. The lock
        // is taken before the counter, so the number quoted here is 0.
        sql->Close();
        Olvidar();
        throw ErrorLibroIrpf(
            "Error al Introducir Apunte en el Libro de IRPF, Registro Origen Nº. " +
                std::to_string(contador) + " - " + e.what(),
            true);
    } catch (const std::exception& e) {
        sql->Close();
        Olvidar();
        throw ErrorLibroIrpf(
            "Error al Introducir Apunte en el Libro de IRPF, Registro Origen Nº. " +
            std::to_string(contador) + " - " + e.what());
    }
    sql->Close();
}

// Created on first use. TDatos::Cerrar destroys it, so a reference kept from here must not be used
// after that call.
TLibroIrpf& TDatos::LibroIrpf() {
    if (!libro_) libro_ = std::make_unique<TLibroIrpf>(*this);
    return *libro_;
}
