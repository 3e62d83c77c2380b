#include "import/Ajustes.h"

#include <cstdio>

#include "data/ModuloDatos.h"
#include "import/Textos.h"
#include "platform/db/Sql.h"
#include "platform/text/Ansi.h"

TAjustesNomina CargarAjustes(TDatos& datos) {
    TmqIBQuery& e = datos.qEmpresaOrigen;
    e.Close();
    e.Open();
    auto texto = [&e](const char* c) { return e.FieldByName(c).AsString(); };
    auto entero = [&e](const char* c) {
        const platform::data::Field& f = e.FieldByName(c);
        return f.IsNull() ? 0 : f.AsInteger();
    };
    auto si = [&entero](const char* c) { return entero(c) == 1; };
    TAjustesNomina a;
    const platform::data::Field& decimales = e.FieldByName("NUMDECIMALES_EMP");
    if (!decimales.IsNull()) a.numDecimales = decimales.AsInteger();
    a.ejercicio = platform::text::Trim(texto("EJERCICIO_EMP"));
    const platform::data::Field& inicio = e.FieldByName("FECHAINICIO_EMP");
    const platform::data::Field& fin = e.FieldByName("FECHAFIN_EMP");
    if (!inicio.IsNull() && !fin.IsNull()) {
        a.inicioEjercicio = inicio.AsDateTime();
        a.finEjercicio = fin.AsDateTime();
    }
    for (int m = 1; m <= 12; ++m) {
        char columna[32];
        std::snprintf(columna, sizeof columna, "BLOQUEADOSN_MES%02d_EMP", m);
        a.mesBloqueado[static_cast<size_t>(m - 1)] = si(columna);
    }
    a.codConceptoNomina = texto("NOMINA_CODCONCEPNO_EMP");
    a.nomConceptoNomina = texto("NOMINA_NOMCONCEPNO_EMP");
    a.codConceptoSS = texto("NOMINA_CODCONCEPSS_EMP");
    a.nomConceptoSS = texto("NOMINA_NOMCONCEPSS_EMP");
    a.codConceptoPagoSS = texto("NOMINA_CODCONCEPPAGOSS_EMP");
    a.nomConceptoPagoSS = texto("NOMINA_NOMCONCEPPAGOSS_EMP");
    a.ctaBancoPagoSS = texto("NOMINA_CTABANCOSS_EMP");
    a.codConceptoPagoNomina = texto("NOMINA_CODCONCEPPAGONO_EMP");
    a.nomConceptoPagoNomina = texto("NOMINA_NOMCONCEPPAGONO_EMP");
    a.ctaBancoPagoNomina = texto("NOMINA_CTABANCONO_EMP");
    a.pagoNomina = si("NOMINA_PAGONO_EMP");
    a.pagoSSocial = si("NOMINA_PAGOSS_EMP");
    a.unAsientoNomina = entero("NOMINA_UN_ASIENTONO_EMP");
    a.unAsientoSSocial = entero("NOMINA_UN_ASIENTOSS_EMP");
    a.cuentaUnica = si("NOMINA_CTAUNICA640SN_EMP");
    a.cuentaUnica640 = texto("NOMINA_CTAUNICA640_EMP");
    a.dietasIrpf = si("NOMINA_DIETASIRPF_EMP");
    return a;
}

std::vector<std::string> ComprobarPrevisualizar(const TAjustesNomina& a,
                                                const TEleccionesImportacion& t) {
    // Every amount is rounded to this number when posted: without it the entries would not
    // balance in the journal.
    if (!a.numDecimales || *a.numDecimales < 0 || *a.numDecimales > 4)
        return {textos::DecimalesNoValidos(a.numDecimales)};

    std::vector<std::string> faltan;
    if (t.codigoDiario.empty())
        faltan.push_back("Diario de traspaso");
    else if (t.idTipoDiario == 0)
        faltan.push_back("Diario de traspaso: no hay ningún diario con el código " +
                         t.codigoDiario);
    if (platform::text::Trim(t.mes).empty()) faltan.push_back("Mes de la nomina");
    if (t.ruta.empty()) faltan.push_back("Ruta del fichero");
    if (a.codConceptoNomina.empty()) faltan.push_back("Concepto de las Nominas (Selección Datos)");
    if (a.codConceptoSS.empty()) faltan.push_back("Concepto de la S. Social (Selección Datos)");
    if (!t.fechaNominas) faltan.push_back("Fecha del Asiento de la pestaña Nominas");
    if (!t.fechaSSocial) faltan.push_back("Fecha del Asiento de la pestaña S. Social");
    if (!faltan.empty()) return {textos::ConFaltas(textos::kFaltanDatosFijos, faltan)};

    std::vector<std::string> mensajes;
    auto pestana = [&](bool quiere, const std::string& concepto, const std::string& banco,
                       const std::optional<platform::data::DateTime>& fecha, const char* nombre,
                       const char* mensaje) {
        if (!quiere) return;
        std::vector<std::string> f;
        if (concepto.empty())
            f.push_back(std::string("Concepto del ") + nombre + " (Selección Datos)");
        if (banco.empty())
            f.push_back(std::string("Cuenta del banco del ") + nombre + " (Selección Datos)");
        if (!fecha) f.push_back(std::string("Fecha del Asiento de la pestaña ") + nombre);
        if (!f.empty()) mensajes.push_back(textos::ConFaltas(mensaje, f));
    };
    pestana(a.pagoSSocial, a.codConceptoPagoSS, a.ctaBancoPagoSS, t.fechaPagoSSocial,
            "Pago S.Social", "Compruebe los datos de la pestaña Pago S.Social.");
    pestana(a.pagoNomina, a.codConceptoPagoNomina, a.ctaBancoPagoNomina, t.fechaPagoNomina,
            "Pago Nominas", "Compruebe los datos de la pestaña Pago Nomina.");
    return mensajes;
}

void LeerPeriodos(TDatos& datos, TAjustesNomina& a) {
    std::string columnas = "FECHAINICIO_EMP, FECHAFIN_EMP";
    for (int m = 1; m <= 12; ++m) {
        char columna[40];
        std::snprintf(columna, sizeof columna, ", BLOQUEADOSN_MES%02d_EMP", m);
        columnas += columna;
    }
    platform::db::Sql sql(&datos.DBDestino, &datos.IBTDestino);
    sql.Name = "Periodos";
    sql.SetSql("SELECT " + columnas + " FROM EMPRESAS");
    if (!datos.IBTDestino.InTransaction()) datos.IBTDestino.StartTransaction();
    sql.ExecQuery();
    if (sql.Next()) {
        const platform::data::Value &inicio = sql.FieldByName("FECHAINICIO_EMP"),
                                    &fin = sql.FieldByName("FECHAFIN_EMP");
        a.inicioEjercicio.reset();
        a.finEjercicio.reset();
        if (!platform::data::IsNull(inicio) && !platform::data::IsNull(fin)) {
            a.inicioEjercicio = platform::data::ValueToDateTime(inicio);
            a.finEjercicio = platform::data::ValueToDateTime(fin);
        }
        for (int m = 1; m <= 12; ++m) {
            char columna[32];
            std::snprintf(columna, sizeof columna, "BLOQUEADOSN_MES%02d_EMP", m);
            const platform::data::Value& v = sql.FieldByName(columna);
            a.mesBloqueado[static_cast<size_t>(m - 1)] =
                !platform::data::IsNull(v) && platform::data::ValueToInt(v) == 1;
        }
    }
    sql.Close();
}

namespace {

// The day of a date, without its time.
long long Dia(const platform::data::DateTime& f) {
    int anio = 0, mes = 0, dia = 0;
    f.Decode(anio, mes, dia);
    return (static_cast<long long>(anio) * 100 + mes) * 100 + dia;
}

}  // namespace

bool EnEjercicio(const TAjustesNomina& a, const platform::data::DateTime& fecha) {
    if (!a.inicioEjercicio || !a.finEjercicio) return true;
    return Dia(*a.inicioEjercicio) <= Dia(fecha) && Dia(fecha) <= Dia(*a.finEjercicio);
}

bool MesBloqueado(const TAjustesNomina& a, const platform::data::DateTime& fecha) {
    if (!EnEjercicio(a, fecha)) return false;
    int anio = 0, mes = 0, dia = 0;
    fecha.Decode(anio, mes, dia);
    return mes >= 1 && mes <= 12 && a.mesBloqueado[static_cast<size_t>(mes - 1)];
}

std::string EjercicioDe(const TAjustesNomina& a, const platform::data::DateTime& fecha) {
    if (a.inicioEjercicio && a.finEjercicio && EnEjercicio(a, fecha) && !a.ejercicio.empty())
        return a.ejercicio;
    int anio = 0, mes = 0, dia = 0;
    fecha.Decode(anio, mes, dia);
    return std::to_string(anio);
}

std::vector<std::string> FechasBloqueadas(const TAjustesNomina& a,
                                          const std::vector<FechaDeAsientos>& fechas) {
    std::vector<std::string> avisos;
    for (const FechaDeAsientos& f : fechas)
        if (MesBloqueado(a, f.fecha)) avisos.push_back(textos::MesBloqueado(f.fecha, f.para));
    return avisos;
}

std::string PreguntaFueraDeEjercicio(const TAjustesNomina& a,
                                     const std::vector<FechaDeAsientos>& fechas, bool pregunta) {
    std::vector<std::string> fuera;
    for (const FechaDeAsientos& f : fechas)
        if (!EnEjercicio(a, f.fecha)) fuera.push_back(textos::Fecha(f.fecha) + " (" + f.para + ")");
    if (fuera.empty()) return {};
    return textos::FueraDeEjercicio(fuera, *a.inicioEjercicio, *a.finEjercicio, pregunta);
}
