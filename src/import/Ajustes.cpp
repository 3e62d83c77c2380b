/*
 * Copies the payroll settings out of the company row into a plain value, then answers from that
 * value whether a run may go on and whether a date may be posted. CargarAjustes fills the whole
 * value through the query the windows share, and LeerPeriodos later replaces the fiscal year and
 * the month locks alone, with a statement of its own. The remaining functions read no database:
 * they work on the settings they are given, so their answers are as fresh as the last load. The
 * date functions rest on EnEjercicio, which sets no limit when the fiscal year is missing.
 */
#include "import/Ajustes.h"

#include <cstdio>

#include "data/ModuloDatos.h"
#include "import/Textos.h"
#include "platform/db/Sql.h"
#include "platform/text/Ansi.h"

// Closing before opening makes the query run again, so an edit made since the last opening is
// seen. The query is left open.
TAjustesNomina CargarAjustes(TDatos& datos) {
    TmqIBQuery& e = datos.qEmpresaOrigen;
    e.Close();
    e.Open();
    auto texto = [&e](const char* c) { return e.FieldByName(c).AsString(); };
    // NULL counts as 0, so a flag that was never set reads as "no" through si below.
    auto entero = [&e](const char* c) {
        const platform::data::Field& f = e.FieldByName(c);
        return f.IsNull() ? 0 : f.AsInteger();
    };
    // Exactly 1 means yes; 0, NULL or another number means no.
    auto si = [&entero](const char* c) { return entero(c) == 1; };
    TAjustesNomina a;
    // NULL stays an empty optional instead of becoming 0, because ComprobarPrevisualizar accepts 0
    // decimals but refuses a missing number.
    const platform::data::Field& decimales = e.FieldByName("NUMDECIMALES_EMP");
    if (!decimales.IsNull()) a.numDecimales = decimales.AsInteger();
    a.ejercicio = platform::text::Trim(texto("EJERCICIO_EMP"));
    const platform::data::Field& inicio = e.FieldByName("FECHAINICIO_EMP");
    const platform::data::Field& fin = e.FieldByName("FECHAFIN_EMP");
    // Both ends or neither: with a single date the year counts as not set, and EnEjercicio then
    // lets every date through.
    if (!inicio.IsNull() && !fin.IsNull()) {
        a.inicioEjercicio = inicio.AsDateTime();
        a.finEjercicio = fin.AsDateTime();
    }
    // The column names carry two digits, so month 3 reads BLOQUEADOSN_MES03_EMP and goes to slot 2
    // of the array.
    for (int m = 1; m <= 12; ++m) {
        char columna[32];
        std::snprintf(columna, sizeof columna, "BLOQUEADOSN_MES%02d_EMP", m);
        a.mesBloqueado[static_cast<size_t>(m - 1)] = si(columna);
    }
    // A null column name in the table means the set has no such setting, and its field keeps the
    // default. A set that is not a payment is wanted whatever the row says; a payment needs its
    // flag at 1.
    for (const DescripcionConjunto& d : Conjuntos()) {
        TAjustesConjunto& c = a.De(d.id);
        const ColumnasConjunto& col = d.columnas;
        c.codConcepto = texto(col.codigoConcepto);
        c.nomConcepto = texto(col.nombreConcepto);
        if (col.cuentaBanco) c.ctaBanco = texto(col.cuentaBanco);
        c.querido = !d.pago || si(col.pago);
        if (col.unAsiento) c.unAsiento = entero(col.unAsiento);
    }
    a.cuentaUnica = si("NOMINA_CTAUNICA640SN_EMP");
    a.cuentaUnica640 = texto("NOMINA_CTAUNICA640_EMP");
    a.dietasIrpf = si("NOMINA_DIETASIRPF_EMP");
    return a;
}

// Works in three stages, and each of the first two ends the check when it fails: the decimals,
// then the data the import cannot do without, then the payments. A missing file path therefore
// hides a missing bank account until the path is given.
std::vector<std::string> ComprobarPrevisualizar(const TAjustesNomina& a,
                                                const TEleccionesImportacion& t) {
    // Every amount is rounded to this number when posted: without it the entries would not
    // balance in the journal.
    if (!a.numDecimales || *a.numDecimales < 0 || *a.numDecimales > 4)
        return {textos::DecimalesNoValidos(a.numDecimales)};

    std::vector<std::string> faltan;
    // A code that was typed but matches no journal leaves idTipoDiario at 0, and gets its own text
    // so the user knows the code is wrong and not absent.
    if (t.codigoDiario.empty())
        faltan.push_back("Diario de traspaso");
    else if (t.idTipoDiario == 0)
        faltan.push_back("Diario de traspaso: no hay ningún diario con el código " +
                         t.codigoDiario);
    if (platform::text::Trim(t.mes).empty()) faltan.push_back("Mes de la nomina");
    if (t.ruta.empty()) faltan.push_back("Ruta del fichero");
    for (const DescripcionConjunto& d : Conjuntos())
        if (!d.pago && a.De(d.id).codConcepto.empty()) faltan.push_back(d.faltaConcepto);
    for (const DescripcionConjunto& d : Conjuntos())
        if (!d.pago && !FechaDe(t, d.id))
            faltan.push_back(std::string("Fecha del Asiento de la pestaña ") + d.nombre);
    if (!faltan.empty()) return {textos::ConFaltas(textos::kFaltanDatosFijos, faltan)};

    // Each wanted payment with something missing gives one message listing its gaps, in accounting
    // order; a payment the settings do not ask for is not checked.
    std::vector<std::string> mensajes;
    for (Conjunto c : OrdenContable()) {
        const DescripcionConjunto& d = Descripcion(c);
        const TAjustesConjunto& ajustes = a.De(c);
        if (!d.pago || !ajustes.querido) continue;
        std::vector<std::string> f;
        if (ajustes.codConcepto.empty()) f.push_back(d.faltaConcepto);
        if (ajustes.ctaBanco.empty())
            f.push_back(std::string("Cuenta del banco del ") + d.nombre + " (Selección Datos)");
        if (!FechaDe(t, c)) f.push_back(std::string("Fecha del Asiento de la pestaña ") + d.nombre);
        if (!f.empty()) mensajes.push_back(textos::ConFaltas(d.compruebe, f));
    }
    return mensajes;
}

// Starts a transaction if none is active and leaves it open for the caller to end. When the table
// gives no row, the settings keep the periods they already had.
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
        // Cleared first, so that a year whose dates have since become NULL does not survive from
        // the earlier load.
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
    // Packs the date as year, month, day, so that comparing numbers compares days: 5 March 2024
    // gives (2024 * 100 + 3) * 100 + 5 = 20240305.
    int anio = 0, mes = 0, dia = 0;
    f.Decode(anio, mes, dia);
    return (static_cast<long long>(anio) * 100 + mes) * 100 + dia;
}

}  // namespace

// Both ends are inside. Comparing days matters at the end of the year: an entry at 18:00 on the
// last day is later than an end stored at midnight, yet still belongs to the year.
bool EnEjercicio(const TAjustesNomina& a, const platform::data::DateTime& fecha) {
    if (!a.inicioEjercicio || !a.finEjercicio) return true;
    return Dia(*a.inicioEjercicio) <= Dia(fecha) && Dia(fecha) <= Dia(*a.finEjercicio);
}

// With no fiscal year set, EnEjercicio is true for any date, so a locked month is then locked in
// whichever year the date falls.
bool MesBloqueado(const TAjustesNomina& a, const platform::data::DateTime& fecha) {
    if (!EnEjercicio(a, fecha)) return false;
    int anio = 0, mes = 0, dia = 0;
    fecha.Decode(anio, mes, dia);
    return mes >= 1 && mes <= 12 && a.mesBloqueado[static_cast<size_t>(mes - 1)];
}

// The two ends are tested apart from EnEjercicio because that returns true when they are missing,
// and the company's year must not be given to a date nobody could place. A blank year in the
// settings also falls back to the date's own.
std::string EjercicioDe(const TAjustesNomina& a, const platform::data::DateTime& fecha) {
    if (a.inicioEjercicio && a.finEjercicio && EnEjercicio(a, fecha) && !a.ejercicio.empty())
        return a.ejercicio;
    int anio = 0, mes = 0, dia = 0;
    fecha.Decode(anio, mes, dia);
    return std::to_string(anio);
}

// Keeps the order of the dates and merges nothing: two uses of one locked date give two notices.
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
    // Both ends hold a value here: a date can only be outside when EnEjercicio had a year to
    // compare it with.
    return textos::FueraDeEjercicio(fuera, *a.inicioEjercicio, *a.finEjercicio, pregunta);
}
