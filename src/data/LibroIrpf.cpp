#include "data/LibroIrpf.h"

#include <chrono>
#include <thread>

#include "data/ModuloDatos.h"
#include "platform/db/Error.h"

using platform::data::DateTime;
using platform::data::Value;

namespace {

// Zero-padded spellings of the number up to the column's 20 characters; a numeric column
// reads them all as the same number.
constexpr int kVariantes = 20;

const std::string& CondicionNumero() {
    static const std::string texto = [] {
        std::string s = "WHERE T.NUMEROSSOCIAL_IRPF IN (";
        for (int i = 0; i < kVariantes; ++i) s += (i ? ", :NSS" : ":NSS") + std::to_string(i);
        return s + ")";
    }();
    return texto;
}

const char* const kCondicionCuenta = "WHERE CA.CODIGO_CTA = :CUENTA";

void PonerCondicion(TDatos& datos, const std::string& condicion) {
    const std::string& sql = datos.qDatosIRPF.SqlText();
    if (sql.size() > condicion.size() &&
        sql.compare(sql.size() - condicion.size(), condicion.size(), condicion) == 0 &&
        sql[sql.size() - condicion.size() - 1] == '\n') {
        datos.qDatosIRPF.Close();
        return;
    }
    datos.CondicionDatosIRPF(condicion);
}

const char* const kSqlLibro =
    "INSERT INTO RETENCIONESIRPF (IDRETENCIONESIRPF_IRPF, TIPOX_IRPF, SOPOR_REPER_IRPF, "
    "CONTADOR_IRPF,\n"
    "  CUENTA_IRPF, NOMBRECUENTA_IRPF, CLAVEPERCEPCION_IRPF, SUBCLAVEPERCEPCION_IRPF,\n"
    "  CUENTARETENCION_IRPF, TIPOPERIODO_IRPF, PERIODO_IRPF, FECHARETENCION_IRPF, EJERCICIO_IRPF,\n"
    "  NIF_IRPF, BASERETENCION_IRPF, PORCENTAJERETENCION_IRPF, IMPORTERETENCION_IRPF, "
    "ESTADO_IRPF,\n"
    "  DINEROENESPECIE_IRPF, ID_DIARIO_IRPF, FECHAALTA_IRPF, ID_USUARIOALTA_IRPF, "
    "BLOQUEADOSN_IRPF,\n"
    "  SEGURIDADSOCIAL_IRPF, ID_LIBROIVA_IRPF, TIPORETENCIONIRPF_IRPF, IDDOCUMENTO_IRPF,\n"
    "  BASEEXENTA_IRPF, CUENTABASEEXENTA_IRPF, CUENTA_S_S_IRPF)\n"
    "VALUES (GEN_ID(GENIDRETENCIONESIRPF, 1), :TIPOX_IRPF, :SOPOR_REPER_IRPF, :CONTADOR_IRPF,\n"
    "  :CUENTA_IRPF, :NOMBRECUENTA_IRPF, :CLAVEPERCEPCION_IRPF, :SUBCLAVEPERCEPCION_IRPF,\n"
    "  :CUENTARETENCION_IRPF, :TIPOPERIODO_IRPF, :PERIODO_IRPF, :FECHARETENCION_IRPF, "
    ":EJERCICIO_IRPF,\n"
    "  :NIF_IRPF, :BASERETENCION_IRPF, :PORCENTAJERETENCION_IRPF, :IMPORTERETENCION_IRPF, "
    ":ESTADO_IRPF,\n"
    "  :DINEROENESPECIE_IRPF, :ID_DIARIO_IRPF, :FECHAALTA_IRPF, :ID_USUARIOALTA_IRPF, 0,\n"
    "  :SEGURIDADSOCIAL_IRPF, :ID_LIBROIVA_IRPF, :TIPORETENCIONIRPF_IRPF, :IDDOCUMENTO_IRPF,\n"
    "  :BASEEXENTA_IRPF, :CUENTABASEEXENTA_IRPF, :CUENTA_S_S_IRPF)";

bool EsBloqueo(const platform::db::Error& e) {
    switch (e.Code()) {
        case 335544345:  // isc_lock_conflict
        case 335544336:  // isc_deadlock
        case 335544451:  // isc_update_conflict
        case 335544878:  // isc_concurrent_transaction
            return true;
        default:
            return false;
    }
}

// Holds the company row locked until the next commit, so that two users never read the same
// book counter. The transaction does not wait: retry a short while on a conflict.
void BloquearEmpresa(TDatos& datos) {
    platform::db::Sql bloqueo(&datos.DBDestino, &datos.IBTDestino);
    bloqueo.Name = "BloqueoEmpresa";
    bloqueo.SetSql("SELECT IDEMPRESA_EMP FROM EMPRESAS WHERE IDEMPRESA_EMP = :ID WITH LOCK");
    bloqueo.ParamByName("ID").SetValue(datos.qEmpresaOrigen.FieldByName("IDEMPRESA_EMP").AsValue());
    for (int intento = 0;; ++intento) {
        try {
            bloqueo.ExecQuery();
            bloqueo.Next();
            bloqueo.Close();
            return;
        } catch (const platform::db::Error& e) {
            bloqueo.Close();
            if (!EsBloqueo(e) || intento >= 200) throw;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

Value Columna(TDatos& datos, const char* nombre) {
    if (datos.qDatosIRPF.IsEmpty()) return Value{};
    return datos.qDatosIRPF.FieldByName(nombre).AsValue();
}

}  // namespace

std::optional<std::string> NumeroSSocialComoNumero(std::string_view texto) {
    size_t ini = texto.find_first_not_of(' ');
    if (ini == std::string_view::npos) return std::nullopt;
    std::string_view s = texto.substr(ini, texto.find_last_not_of(' ') - ini + 1);
    if (s[0] == '+') s.remove_prefix(1);
    if (s.empty() || s.size() > static_cast<size_t>(kVariantes)) return std::nullopt;
    for (char c : s)
        if (c < '0' || c > '9') return std::nullopt;
    size_t primero = s.find_first_not_of('0');
    return primero == std::string_view::npos ? std::string("0") : std::string(s.substr(primero));
}

const std::string& CondicionEmpleado(bool cuentaUnica) {
    static const std::string cuenta = kCondicionCuenta;
    return cuentaUnica ? cuenta : CondicionNumero();
}

void ValoresEmpleado(platform::db::Params& params, bool cuentaUnica, const std::string& cuenta,
                     std::string_view numeroSSocial) {
    if (cuentaUnica) {
        params.ByName("CUENTA").SetAsString(cuenta);
        return;
    }
    std::optional<std::string> numero = NumeroSSocialComoNumero(numeroSSocial);
    if (!numero)
        throw platform::Exception("'" + std::string(numeroSSocial) +
                                  "' is not a valid integer value");
    std::string variante = *numero;
    for (int i = 0; i < kVariantes; ++i) {
        params.ByName("NSS" + std::to_string(i)).SetAsString(variante);
        if (variante.size() < static_cast<size_t>(kVariantes)) variante.insert(0, 1, '0');
    }
}

void SeleccionarEmpleado(TDatos& datos, bool cuentaUnica, const std::string& cuenta,
                         std::string_view numeroSSocial) {
    PonerCondicion(datos, CondicionEmpleado(cuentaUnica));
    ValoresEmpleado(datos.qDatosIRPF.GetParams(), cuentaUnica, cuenta, numeroSSocial);
}

void TDatos::GrabarLibroIrpf(int32_t idDiario) {
    platform::data::DataSet& linea = RxImportacionNominas;
    qDatosIRPF.Close();
    const bool cuentaUnica =
        qEmpresaOrigen.FieldByName("NOMINA_CTAUNICA640SN_EMP").AsInteger() == 1;
    SeleccionarEmpleado(*this, cuentaUnica,
                        qEmpresaOrigen.FieldByName("NOMINA_CTAUNICA640_EMP").AsString(),
                        linea.FieldByName("NUMEROSSOCIAL").AsString());
    qDatosIRPF.Open();

    int32_t contador = 0;
    try {
        if (SqlCabecera.SqlText() != kSqlLibro) SqlCabecera.SetSql(kSqlLibro);
        if (!IBTDestino.InTransaction()) IBTDestino.StartTransaction();
        SqlCabecera.ParamByName("TIPOX_IRPF").SetAsInteger(TipoX);
        SqlCabecera.ParamByName("SOPOR_REPER_IRPF").SetAsString("S");

        BloquearEmpresa(*this);
        platform::db::Sql maximo(&DBDestino, &IBTDestino);
        maximo.SetSql(
            "SELECT MAX(CONTADOR_IRPF) AS TOTALREGISTROS FROM RETENCIONESIRPF\n"
            "WHERE (TIPOX_IRPF = :Modo) AND (SOPOR_REPER_IRPF = :Tipo);");
        maximo.ParamByName("Modo").SetAsInteger(TipoX);
        maximo.ParamByName("Tipo").SetAsString("S");
        maximo.ExecQuery();
        maximo.Next();
        const Value& total = maximo.FieldByName("TOTALREGISTROS");
        contador = (platform::data::IsNull(total)
                        ? 0
                        : static_cast<int32_t>(platform::data::ValueToInt(total))) +
                   1;
        maximo.Close();
        SqlCabecera.ParamByName("CONTADOR_IRPF").SetAsInteger(contador);

        const DateTime fecha = linea.FieldByName("FECHAASIENTO_DIA").AsDateTime();
        int anio = 0, mes = 0, dia = 0;
        fecha.Decode(anio, mes, dia);
        auto P = [this](const char* n) -> platform::db::Param& {
            return SqlCabecera.ParamByName(n);
        };
        P("CUENTA_IRPF").SetValue(Columna(*this, "CTACONTABLE"));
        P("NOMBRECUENTA_IRPF").SetValue(Columna(*this, "NOMBRECTA"));
        P("CLAVEPERCEPCION_IRPF").SetValue(Columna(*this, "CLAVERETENCION"));
        P("SUBCLAVEPERCEPCION_IRPF").SetValue(Columna(*this, "SUBCLAVERETENCION"));
        P("CUENTARETENCION_IRPF").SetValue(Columna(*this, "CTARETENCION"));
        P("TIPOPERIODO_IRPF").SetAsString("M");
        P("PERIODO_IRPF").SetAsInteger(mes);
        P("FECHARETENCION_IRPF").SetAsDateTime(fecha);
        P("EJERCICIO_IRPF").SetAsString(qEmpresaOrigen.FieldByName("EJERCICIO_EMP").AsString());
        P("NIF_IRPF").SetValue(Columna(*this, "NIF"));
        P("BASERETENCION_IRPF").SetAsFloat(linea.FieldByName("BASERETENCION").AsFloat());
        P("PORCENTAJERETENCION_IRPF")
            .SetAsFloat(linea.FieldByName("PORCENTAJERETENCION").AsFloat());
        P("IMPORTERETENCION_IRPF").SetAsFloat(linea.FieldByName("IMPORTERETENCION").AsFloat());
        P("ESTADO_IRPF").SetAsString("I");
        P("DINEROENESPECIE_IRPF").SetAsString("D");
        if (idDiario < 1)
            P("ID_DIARIO_IRPF").Clear();
        else
            P("ID_DIARIO_IRPF").SetAsInteger(idDiario);
        P("FECHAALTA_IRPF").SetAsDateTime(fecha);
        P("ID_USUARIOALTA_IRPF").SetAsInteger(IdUsuario);
        P("SEGURIDADSOCIAL_IRPF").SetAsFloat(linea.FieldByName("IMPORTESSOCIAL").AsFloat());
        P("ID_LIBROIVA_IRPF").Clear();
        P("TIPORETENCIONIRPF_IRPF").SetAsString("A");
        P("IDDOCUMENTO_IRPF").Clear();
        P("BASEEXENTA_IRPF").SetAsFloat(linea.FieldByName("BASEEXENTA").AsFloat());
        P("CUENTABASEEXENTA_IRPF").SetAsString(linea.FieldByName("CTAEXENTA").AsString());
        P("CUENTA_S_S_IRPF").SetAsString(linea.FieldByName("CTASSOCIAL").AsString());
        SqlCabecera.ExecQuery();
        if (IBTDestino.InTransaction()) IBTDestino.CommitRetaining();
    } catch (const platform::db::Error& e) {
        if (e.ConnectionLost()) {
            // Nothing more can be written; the caller reports it once for the whole run.
            qDatosIRPF.Close();
            Consultas.Close();
            throw;
        }
        MostrarAviso("Error al Introducir Apunte en el Libro de IRPF, Registro Origen Nº. " +
                     std::to_string(contador) + " - " + e.what());
    } catch (const std::exception& e) {
        MostrarAviso("Error al Introducir Apunte en el Libro de IRPF, Registro Origen Nº. " +
                     std::to_string(contador) + " - " + e.what());
    }
    qDatosIRPF.Close();
    Consultas.Close();
}
