/*
 * Answers the reading's questions about employees, withholding data and account names with
 * parameterised queries on the destination database. A lookup prepares its statement on first use,
 * then binds, runs, reads at most one row, closes and counts the execution. Answers stay in maps
 * until Reiniciar, except employees asked by number, which are queried each time.
 * ResolverTipoDiario stands apart: it uses the data module's shared query and keeps nothing.
 */
#include "import/Buscador.h"

#include "data/LibroIrpf.h"
#include "data/ModuloDatos.h"
#include "import/Textos.h"
#include "platform/db/Sql.h"

TBuscador::TBuscador(TDatos& datos) : datos_(datos) {}

TBuscador::~TBuscador() = default;

// Drops the answers but not the prepared statements, so the next reading binds new values to the
// same ones.
void TBuscador::Reiniciar() {
    sentencias_ = 0;
    empleados_.clear();
    conDatos_.clear();
    nombres_.clear();
}

// The text counts only on the first call for a slot; later calls return the statement as it was
// made. A slot must therefore go with one fixed text, which is why empleado_ has two, one for each
// condition.
platform::db::Sql& TBuscador::Preparada(std::unique_ptr<platform::db::Sql>& sql, const char* nombre,
                                        const std::string& texto) {
    if (!sql) {
        sql = std::make_unique<platform::db::Sql>(&datos_.DBDestino, &datos_.IBTDestino);
        sql->Name = nombre;
        sql->SetSql(texto);
    }
    return *sql;
}

std::optional<TEmpleado> TBuscador::Empleado(std::string_view numero, bool unica,
                                             const std::string& cuentaUnica640) {
    // In single-account mode every employee is the same one, asked once. Otherwise each
    // payslip names its own employee: keeping every answer would only cost memory.
    auto clave = std::make_pair(unica, unica ? cuentaUnica640 : std::string(numero));
    if (auto it = empleados_.find(clave); unica && it != empleados_.end()) return it->second;
    platform::db::Sql& sql = Preparada(empleado_[unica ? 1 : 0], "DatosIRPF",
                                       SelectDatosIRPF() + CondicionEmpleado(unica));
    // The error quotes the number as readable text: a NUL among its bytes would cut it short.
    if (!unica && !NumeroSSocialComoNumero(numero))
        throw platform::Exception("'" + textos::AnsiLegible(numero) +
                                  "' is not a valid integer value");
    ValoresEmpleado(sql.GetParams(), unica, cuentaUnica640, numero);
    sql.ExecQuery();
    ++sentencias_;
    // Stays empty when the query returns no row, which callers must tell apart from an employee
    // whose columns are blank.
    std::optional<TEmpleado> e;
    if (sql.Next()) {
        auto texto = [&sql](const char* alias) {
            return platform::data::ValueToString(sql.FieldByName(alias));
        };
        e.emplace();
        e->cuenta = texto("CTACONTABLE");
        e->nombre = texto("NOMBRECTA");
        e->contrapartida = texto("CTACONTAPARTIDA");
        e->ctaBaseExenta = texto("CTABASEEXENTAIRPF");
        e->ctaSSocial = texto("CUETASSOCIAL");
        e->ctaRetencion = texto("CTARETENCION");
        e->ctaCargoSSocial = texto("CTASSCARGOEMP");
        const platform::data::Value& p = sql.FieldByName("PORCENTAJE");
        e->porcentaje = platform::data::IsNull(p) ? 0.0 : platform::data::ValueToFloat(p);
    }
    sql.Close();
    // An empty answer is kept too, so a missing single account costs one query and not one per
    // payslip.
    if (unica) empleados_.emplace(std::move(clave), e);
    return e;
}

// Returns false for a number that is not numeric, where Empleado throws. Both outcomes of the
// query are remembered, so repeated payslips of one absent employee ask once.
bool TBuscador::ConDatosIrpf(std::string_view numero) {
    if (!NumeroSSocialComoNumero(numero)) return false;
    if (auto it = conDatos_.find(numero); it != conDatos_.end()) return it->second;
    platform::db::Sql& sql = Preparada(
        datosIrpf_, "TablaIrpf",
        "SELECT FIRST 1 T.ID_DATOSAUXILIARES_IRPF FROM TABLAIRPF T\n" + CondicionEmpleado(false));
    ValoresEmpleado(sql.GetParams(), false, std::string(), numero);
    sql.ExecQuery();
    ++sentencias_;
    const bool hay = sql.Next();
    sql.Close();
    conDatos_.emplace(std::string(numero), hay);
    return hay;
}

// An unknown account is remembered as an empty name, so it is not asked again before Reiniciar.
std::string TBuscador::NombreCuenta(const std::string& cuenta) {
    if (auto it = nombres_.find(cuenta); it != nombres_.end()) return it->second;
    platform::db::Sql& sql = Preparada(
        cuenta_, "Consultas",
        "SELECT CODIGO_CTA, NOMBRE_CTA FROM CUENTASAUXILIARES WHERE CODIGO_CTA = :CUENTA");
    sql.ParamByName("CUENTA").SetAsString(cuenta);
    sql.ExecQuery();
    ++sentencias_;
    std::string nombre =
        sql.Next() ? platform::data::ValueToString(sql.FieldByName("NOMBRE_CTA")) : "";
    sql.Close();
    nombres_.emplace(cuenta, nombre);
    return nombre;
}

int32_t ResolverTipoDiario(TDatos& datos, const std::string& codigoAnsi) {
    // The query object is shared with other code: it must not be in use by the caller, since its
    // text and rows are replaced here. The id is copied out before the closing Close.
    TmqIBQuery& q = datos.Consultas;
    q.Close();
    q.SetSql("SELECT IDTIPODIARIO_TDIA, CODIGO_TDIA FROM TIPODIARIO WHERE CODIGO_TDIA = :CODIGO");
    q.ParamByName("CODIGO").SetAsString(codigoAnsi);
    q.Open();
    const int32_t id = q.IsEmpty() ? 0 : q.FieldByName("IDTIPODIARIO_TDIA").AsInteger();
    q.Close();
    return id;
}
