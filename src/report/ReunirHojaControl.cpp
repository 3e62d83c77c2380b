/*
 * Builds the control sheet of a payroll import: what the payslip file says, what was or would be
 * posted, and whether the two agree. ReunirHojaControl first reads the file, then collects one
 * list of journal lines: from the preview's entries, from the import's rows in the journal, or
 * from their counter-entries, depending on the operation. That list feeds the totals per set and
 * per account, the link to the withholding book, the payslip annex and the checks, so a line left
 * out of it is missing from all of them. Database reads share one read-only snapshot, committed
 * before the checks, which work on values already in memory. AnulacionConHoja tells from the
 * process's results whether a take-back has anything to report.
 */
#include "report/ReunirHojaControl.h"

#include <QCryptographicHash>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <tuple>

#include "data/ModuloDatos.h"
#include "import/Identidad.h"
#include "import/LectorFichero.h"
#include "import/ProcesoImportacion.h"
#include "platform/db/Sql.h"
#include "platform/text/Ansi.h"
#include "platform/text/Formato.h"

using platform::data::DateTime;
using platform::data::IsNull;
using platform::data::Value;
using platform::data::ValueToFloat;
using platform::data::ValueToInt;
using platform::data::ValueToString;
using platform::text::AnsiToUtf8;

namespace {

// Database text is ANSI and the sheet holds UTF-8, so the conversion happens here. A null field
// gives an empty string, which lets callers test for a missing value with empty().
std::string Texto(const Value& v) {
    return IsNull(v) ? std::string() : AnsiToUtf8(ValueToString(v));
}

// Drops trailing blanks and NULs, then leading blanks; those inside the text stay. A text of
// blanks alone is already emptied by the loop, and an empty one comes back empty. Account codes
// and social-security numbers serve as map keys below, so both sides of a lookup must go through
// the same trimming.
std::string Recortado(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    const size_t p = s.find_first_not_of(' ');
    return p == std::string::npos ? std::string() : s.substr(p);
}

// A null amount counts as zero, so it can be added without a test.
double Numero(const Value& v) {
    return IsNull(v) ? 0.0 : ValueToFloat(v);
}

// Day, month and year padded with zeros, so the width is constant; with hora the time to the
// second follows after a blank.
std::string Fecha(const DateTime& f, bool hora = false) {
    int a, m, d;
    f.Decode(a, m, d);
    char b[40];
    if (!hora) {
        std::snprintf(b, sizeof b, "%02d/%02d/%04d", d, m, a);
    } else {
        int h, mi, s, x;
        f.DecodeTime(h, mi, s, x);
        std::snprintf(b, sizeof b, "%02d/%02d/%04d %02d:%02d:%02d", d, m, a, h, mi, s);
    }
    return b;
}

// One journal line of the import as the sheet counts it.
struct Linea {
    int64_t id = 0;
    Conjunto conjunto = Conjunto::Nominas;
    std::string cuenta;
    int32_t tipox = 0, numero = 0, linea = 0;
    double debe = 0, haber = 0;
};

// The file's amounts are whole cents: 123456 gives 1234.56. An absent amount counts as zero, so it
// adds nothing to the totals.
double Importe(const std::optional<int32_t>& centimos) {
    return centimos ? *centimos / 100.0 : 0.0;
}

// Fills the size, the hash, the payslips and their totals. The steps fail independently: a file
// that cannot be hashed may still be read, and one the reader rejects keeps its size and hash but
// adds no payslips.
void LeerFichero(const std::string& ruta, hoja::HojaControl& h) {
    std::error_code e;
    h.tamano = std::filesystem::file_size(ruta, e);
    // On failure file_size returns the largest value of its type, not zero, so it has to be reset.
    if (e) h.tamano = 0;
    QFile f(QString::fromStdString(ruta));
    if (f.open(QIODevice::ReadOnly)) {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        // The hash runs over the raw bytes, apart from the record reader, and sha256 keeps its
        // default value when the file cannot be opened or read through.
        if (hash.addData(&f)) h.sha256 = hash.result().toHex().toStdString();
    }
    TLectorFichero lector;
    if (!lector.Abrir(ruta)) return;
    h.registros = lector.Registros();
    TNomina r;
    while (lector.Siguiente(r)) {
        hoja::NominaHoja n;
        n.ordinal = r.ordinal;
        // Trimmed like the numbers taken from the preview's entries, because the annex finds the
        // payslip's account by this text.
        n.numeroSSocial = Recortado(r.numeroSSocial);
        n.empleado = AnsiToUtf8(Recortado(r.nombre));
        n.bruto = Importe(r.bruto);
        n.ssocial = Importe(r.ssocialEmpleado);
        n.retencion = Importe(r.retencion);
        n.liquido = Importe(r.liquido);
        n.empresa = Importe(r.ssocialEmpresa);
        // The totals add the same converted amounts the payslip lines show. The exempt amount and
        // the withholding base have no place on the line and go straight to the totals.
        h.totales.bruto += n.bruto;
        h.totales.ssocialEmpleado += n.ssocial;
        h.totales.retencion += n.retencion;
        h.totales.liquido += n.liquido;
        h.totales.exento += Importe(r.exento);
        h.totales.baseRetencion += Importe(r.baseRetencion);
        h.totales.ssocialEmpresa += n.empresa;
        h.nominas.push_back(n);
    }
}

const char* NombreOperacion(OperacionHoja o) {
    switch (o) {
        case OperacionHoja::Previsualizacion:
            return "Previsualización";
        case OperacionHoja::Contabilizacion:
            return "Contabilización";
        case OperacionHoja::Anulacion:
            return "Anulación";
    }
    // Reached when the value matches no case; the sheet then shows an empty operation.
    return "";
}

// What the reading left out, the entries that failed and those unbalanced.
void AnotarIncidencias(TProcesoImportacion& proceso, hoja::HojaControl& h) {
    // Works from what the process object still holds of its last reading, without touching the
    // database. Order matters to the reader of the sheet: first the records of the file, then its
    // tail, the single account, and last the entries set by set.
    for (const textos::EmpleadoAusente& a : proceso.EmpleadosAusentes())
        h.incidencias.push_back(
            {"Empleado no encontrado",
             "registro " + std::to_string(a.ordinal) + ", nº S. Social " +
                 AnsiToUtf8(Recortado(a.numeroSSocial)) +
                 (a.conDatosIrpf ? ": sus datos de IRPF no llevan a ninguna cuenta"
                                 : ": no tiene datos de IRPF")});
    for (const textos::RegistroOmitido& r : proceso.RegistrosOmitidos())
        h.incidencias.push_back(
            {"Registro omitido", "registro " + std::to_string(r.ordinal) + ", nº S. Social " +
                                     AnsiToUtf8(Recortado(r.numeroSSocial)) + ": " + r.error});
    if (proceso.BytesIncompletos() > 0)
        h.incidencias.push_back({"Final del fichero", std::to_string(proceso.BytesIncompletos()) +
                                                          " bytes que no forman un registro"});
    if (proceso.CuentaUnicaSinDatos())
        h.incidencias.push_back(
            {"Cuenta única", "la cuenta única no tiene datos de IRPF en el libro auxiliar"});
    for (const DescripcionConjunto& d : Conjuntos()) {
        for (const TAsientoPrevio& a : proceso.Asientos(d.id)) {
            // The employee's name is added in brackets when there is one, so that entries without
            // it do not end in empty brackets. One entry can give up to three incidents: omitted
            // lines, failure and imbalance.
            const std::string empleado = AnsiToUtf8(Recortado(a.empleado));
            const std::string quien = std::string(d.nombre) + ", asiento " +
                                      std::to_string(a.numero) + " de la previsualización" +
                                      (empleado.empty() ? "" : " (" + empleado + ")");
            if (!a.sinCuenta.empty())
                h.incidencias.push_back(
                    {"Líneas omitidas", quien + ": " + std::to_string(a.sinCuenta.size()) +
                                            (a.sinCuenta.size() == 1 ? " línea" : " líneas") +
                                            " con importe y sin cuenta"});
            if (a.estado == EstadoAsiento::Fallido)
                h.incidencias.push_back({"Asiento fallido", quien + ": no se pudo contabilizar"});
            // The ending tells what became of the unbalanced entry. The user's consent is looked
            // at first, so an entry posted with it is never described as pending; a state other
            // than pending adds no ending.
            if (a.Descuadrado())
                h.incidencias.push_back(
                    {"Asiento descuadrado",
                     quien + ": debe " + formato::Importe(proceso.Importe(a.debe), h.decimales) +
                         ", haber " + formato::Importe(proceso.Importe(a.haber), h.decimales) +
                         (a.conConsentimiento ? "; contabilizado con la conformidad del usuario"
                          : a.estado == EstadoAsiento::Pendiente ? "; no contabilizado"
                                                                 : "")});
        }
    }
}

}  // namespace

// Gathers the whole sheet for one operation. A non-null anulada holds the choices of the import
// being taken back and replaces those of the process; with a null pointer the process's own
// choices and settings are used. The steps depend on their order: the lines must be complete
// before the totals, the book and the annex, and these before the checks.
hoja::HojaControl ReunirHojaControl(TProcesoImportacion& proceso, OperacionHoja operacion,
                                    const TEleccionesImportacion* anulada) {
    TDatos& datos = proceso.Datos;
    const TEleccionesImportacion& e = anulada ? *anulada : proceso.Tomadas();
    // A take-back does not use the settings held by the process: they are loaded again from the
    // data module. They decide below which bank account the payment check looks at.
    const TAjustesNomina ajustes = anulada ? CargarAjustes(datos) : proceso.Ajustes();
    hoja::HojaControl h;
    h.decimales = DecimalesValidos(datos.NumDecimales);
    h.idUsuario = datos.IdUsuario;
    h.momento = Fecha(DateTime::Now(), true);
    h.operacion = NombreOperacion(operacion);
    h.mes = e.mes;
    // The path that was read comes first; without one the sheet still names the file by the path
    // kept in the choices.
    h.fichero = e.ruta.empty() ? e.rutaFichero : e.ruta;
    for (const DescripcionConjunto& d : Conjuntos()) {
        // A set without a date still gets its row, with a dash, so the sheet lists the sets in the
        // same order in every operation.
        const auto& f = FechaDe(e, d.id);
        h.fechas.emplace_back(d.nombre, f ? Fecha(*f) : "-");
    }
    // Without a path nothing is read: payslips and totals stay empty, and the checks against the
    // file carry a note saying so.
    if (!e.ruta.empty()) LeerFichero(e.ruta, h);

    platform::db::Transaction tr(&datos.DBDestino);
    // One snapshot for all the queries: rows committed by other users meanwhile cannot make the
    // journal, the book and the ledger names disagree within a sheet. The flag has to be set
    // before the transaction starts.
    tr.ReadOnlySnapshot = true;
    tr.StartTransaction();
    platform::db::Sql sql(&datos.DBDestino, &tr);
    sql.SetSql("SELECT NOMBRE_EMP, NOMBREFISCAL_EMP, DNI_EMP FROM EMPRESAS");
    sql.ExecQuery();
    // Takes the first row alone. The fiscal name is preferred and the ordinary one stands in when
    // it is null or empty.
    if (sql.Next()) {
        h.empresa = Texto(sql.FieldByName("NOMBREFISCAL_EMP"));
        if (h.empresa.empty()) h.empresa = Texto(sql.FieldByName("NOMBRE_EMP"));
        h.nifEmpresa = Texto(sql.FieldByName("DNI_EMP"));
    }
    sql.Close();
    h.diario = e.codigoDiario;
    sql.SetSql("SELECT NOMBRE_TDIA FROM TIPODIARIO WHERE IDTIPODIARIO_TDIA = :ID");
    sql.ParamByName("ID").SetAsInteger(e.idTipoDiario);
    sql.ExecQuery();
    // The name is appended after the code; if the journal type is not found, the code stands
    // alone.
    if (sql.Next()) h.diario += "  " + Texto(sql.FieldByName("NOMBRE_TDIA"));
    sql.Close();

    // The withholding accounts of the company's employees.
    std::set<std::string> cuentasRetencion;
    // The set tells withholding lines from others by their account, both in the preview and in the
    // journal, and two of the checks rest on it.
    sql.SetSql("SELECT DISTINCT CUENTARETENCION_IRPF FROM TABLAIRPF");
    sql.ExecQuery();
    while (sql.Next())
        cuentasRetencion.insert(Recortado(Texto(sql.FieldByName("CUENTARETENCION_IRPF"))));
    sql.Close();

    // The lines counted: those of the preview, or what the journal holds of the import.
    std::vector<Linea> lineas;
    std::map<std::string, std::string> nombres;   // account -> name
    std::map<std::string, std::string> cuentaDe;  // social-security number -> account
    // This pass runs in every operation, as the account names and the employee links come from the
    // preview's entries even when the lines counted come from the journal.
    for (const DescripcionConjunto& d : Conjuntos())
        for (const TAsientoPrevio& a : proceso.Asientos(d.id))
            for (const TApunte& apunte : a.apuntes) {
                const std::string cuenta = apunte.cuenta.str();
                if (!cuenta.empty() && !nombres.count(cuenta))
                    nombres[cuenta] = AnsiToUtf8(apunte.nombreCuenta.str());
                // The first line of an accrual entry carries the employee's account, and its
                // withholding data the social-security number, so together they link a payslip to
                // an account. The first link found for a number is kept.
                if (d.id == Conjunto::Nominas && apunte.linea == 1 && apunte.retencion) {
                    const std::string nss = Recortado(apunte.retencion->numeroSSocial);
                    if (!nss.empty() && !cuentaDe.count(nss)) cuentaDe[nss] = cuenta;
                }
                // What stands above is needed in every operation; what follows builds the lines of
                // a preview. For the others the lines are read from the journal further down, and
                // adding these too would count them twice.
                if (operacion != OperacionHoja::Previsualizacion) continue;
                // Rounded to the company's decimals before the test for omitted lines, so the test
                // and the totals see the same amounts.
                const double debe = Redondear(datos.NumDecimales, apunte.debe);
                const double haber = Redondear(datos.NumDecimales, apunte.haber);
                if (TApunte::LineaOmitida(debe, haber, cuenta)) continue;
                Linea l;
                l.conjunto = d.id;
                l.cuenta = cuenta;
                l.tipox = apunte.tipox;
                l.numero = apunte.numero;
                l.linea = apunte.linea;
                l.debe = debe;
                l.haber = haber;
                lineas.push_back(l);
            }

    const auto referencias = identidad::Referencias(e);
    std::set<int64_t> contadas;  // ids of the journal lines counted
    // The helper prepares the query on sql and it is executed further down. When it returns false
    // there is nothing to look for, and the list of lines stays empty.
    if (operacion != OperacionHoja::Previsualizacion &&
        identidad::LineasDeLaImportacion(
            sql,
            "IDDIARIO_DIA, DOCUMENTO_DIA, CUENTA_DIA, TIPOX_DIA, NUMASIENTOREORDENADO_DIA, "
            "LINEA_DIA, IMPORTEDEBE_DIA, IMPORTEHABER_DIA",
            e.idTipoDiario, referencias)) {
        // Shared by the import's rows and the counter-entries, so both queries must select these
        // columns. It leaves the set alone, because each caller finds that out in its own way. A
        // null line number becomes 0 and so never passes for the first line of an entry.
        auto leer = [&](Linea& l) {
            l.id = ValueToInt(sql.FieldByName("IDDIARIO_DIA"));
            l.cuenta = Recortado(ValueToString(sql.FieldByName("CUENTA_DIA")));
            l.tipox = static_cast<int32_t>(ValueToInt(sql.FieldByName("TIPOX_DIA")));
            l.numero =
                static_cast<int32_t>(ValueToInt(sql.FieldByName("NUMASIENTOREORDENADO_DIA")));
            const Value& ln = sql.FieldByName("LINEA_DIA");
            l.linea = IsNull(ln) ? 0 : static_cast<int32_t>(ValueToInt(ln));
            l.debe = Numero(sql.FieldByName("IMPORTEDEBE_DIA"));
            l.haber = Numero(sql.FieldByName("IMPORTEHABER_DIA"));
        };
        std::map<int64_t, Linea> importacion;
        sql.ExecQuery();
        while (sql.Next()) {
            Linea l;
            leer(l);
            // The document text decides the set. A row whose document matches none of the
            // references is not part of this import and is left out.
            const auto c =
                identidad::ConjuntoDe(referencias, ValueToString(sql.FieldByName("DOCUMENTO_DIA")));
            if (!c) continue;
            l.conjunto = *c;
            importacion[l.id] = l;
        }
        sql.Close();
        // Counter-entries name the line they take back: "AN" and its row id.
        std::map<int64_t, Linea> contra;  // by the id of the line taken back
        // Reads the counter-entries of the whole journal type, whichever import they belong to;
        // the lookup by row id below keeps those of this one.
        sql.SetSql(
            "SELECT IDDIARIO_DIA, DOCUMENTO_DIA, CUENTA_DIA, TIPOX_DIA, NUMASIENTOREORDENADO_DIA, "
            "LINEA_DIA, IMPORTEDEBE_DIA, IMPORTEHABER_DIA FROM DIARIO\n"
            "WHERE ID_TIPODIARIO_DIA = :TIPODIARIO AND DOCUMENTO_DIA STARTING WITH :AN");
        sql.ParamByName("TIPODIARIO").SetAsInteger(e.idTipoDiario);
        sql.ParamByName("AN").SetAsString("AN");
        sql.ExecQuery();
        while (sql.Next()) {
            const std::string doc = Recortado(ValueToString(sql.FieldByName("DOCUMENTO_DIA")));
            int64_t anulada = 0;  // the row id of the line it reverses
            try {
                // The text after "AN" is the row id: "AN1207" takes back row 1207. A document with
                // no number there makes stoll throw, as does one too large, and the row is skipped
                // instead of ending the sheet.
                anulada = std::stoll(doc.substr(2));
            } catch (const std::exception&) {
                continue;
            }
            const auto o = importacion.find(anulada);
            if (o == importacion.end()) continue;
            Linea l;
            leer(l);
            // A counter-entry's own document does not name a set, so it takes the set of the line
            // it reverses.
            l.conjunto = o->second.conjunto;
            contra[anulada] = l;
        }
        sql.Close();
        // A posting counts the lines still standing, a take-back the counter-entries themselves.
        // With rows 10, 11 and 12 and a counter-entry for 11, the first counts 10 and 12 and the
        // second counts the row that reverses 11.
        if (operacion == OperacionHoja::Contabilizacion) {
            for (const auto& [id, l] : importacion)
                if (!contra.count(id)) lineas.push_back(l);
        } else {
            for (const auto& [id, l] : contra) lineas.push_back(l);
        }
        // The maps give the lines by row id; the sheet needs them by entry. The annex relies on
        // this order to hand out entry numbers from lowest to highest, and the row id settles
        // ties.
        std::sort(lineas.begin(), lineas.end(), [](const Linea& a, const Linea& b) {
            return std::tie(a.tipox, a.numero, a.linea, a.id) <
                   std::tie(b.tipox, b.numero, b.linea, b.id);
        });
        for (const Linea& l : lineas) contadas.insert(l.id);
    }

    // Per set.
    const bool anulacion = operacion == OperacionHoja::Anulacion;
    for (const DescripcionConjunto& d : Conjuntos()) {
        hoja::ConjuntoHoja c;
        c.nombre = d.nombre;
        // An entry is known by its type and number together: number 5 under two types counts as
        // two entries.
        std::set<std::pair<int32_t, int32_t>> asientos;
        for (const Linea& l : lineas) {
            if (l.conjunto != d.id) continue;
            ++c.lineas;
            c.debe += l.debe;
            c.haber += l.haber;
            asientos.insert({l.tipox, l.numero});
            // The range of entry numbers is left unset in a preview, where the numbers are the
            // preview's own and not those of the journal.
            if (operacion != OperacionHoja::Previsualizacion) {
                c.primero = c.primero ? std::min(*c.primero, l.numero) : l.numero;
                c.ultimo = c.ultimo ? std::max(*c.ultimo, l.numero) : l.numero;
            }
        }
        c.asientos = static_cast<int>(asientos.size());
        // The process keeps the results of a take-back apart from those of a posting.
        const ResultadoConjunto& r =
            anulacion ? proceso.ResultadoAnulacion(d.id) : proceso.Resultado(d.id);
        c.contabilizadas = r.contabilizadas;
        c.yaEnDiario = r.yaEnDiario;
        c.omitidas = r.omitidas;
        c.fallidas = r.fallidas;
        // In a preview, entries recognised as already in the journal add their lines to the count
        // of the set.
        if (operacion == OperacionHoja::Previsualizacion)
            for (const TAsientoPrevio& a : proceso.Asientos(d.id))
                if (a.estado == EstadoAsiento::YaEnDiario) c.yaEnDiario += a.lineas;
        h.conjuntos.push_back(c);
    }

    // Per account, with the ledger's names.
    std::map<std::string, hoja::CuentaHoja> cuentas;
    for (const Linea& l : lineas) {
        hoja::CuentaHoja& c = cuentas[l.cuenta];
        c.cuenta = l.cuenta;
        c.debe += l.debe;
        c.haber += l.haber;
    }
    sql.SetSql("SELECT NOMBRE_CTA FROM CUENTASAUXILIARES WHERE CODIGO_CTA = :CUENTA");
    // The statement is set once and run again for each account, closed between runs. An account
    // not found in the ledger takes the name the preview gave it, or none if the preview lacks it
    // too.
    for (auto& [cuenta, c] : cuentas) {
        sql.ParamByName("CUENTA").SetAsString(cuenta);
        sql.ExecQuery();
        c.nombre = sql.Next() ? Recortado(Texto(sql.FieldByName("NOMBRE_CTA")))
                              : Recortado(nombres[cuenta]);
        sql.Close();
        h.cuentas.push_back(c);
    }

    // The withholding book rows of the lines counted.
    std::optional<double> libro;
    if (operacion != OperacionHoja::Previsualizacion && !referencias[0].empty()) {
        libro = 0;
        sql.SetSql(
            "SELECT R.ID_DIARIO_IRPF, R.IMPORTERETENCION_IRPF FROM RETENCIONESIRPF R\n"
            "  INNER JOIN DIARIO D ON D.IDDIARIO_DIA = R.ID_DIARIO_IRPF\n"
            "WHERE D.ID_TIPODIARIO_DIA = :TIPODIARIO AND (D.DOCUMENTO_DIA = :REF OR "
            "D.DOCUMENTO_DIA STARTING WITH :AN)");
        sql.ParamByName("TIPODIARIO").SetAsInteger(e.idTipoDiario);
        sql.ParamByName("REF").SetAsString(referencias[0]);
        sql.ParamByName("AN").SetAsString("AN");
        sql.ExecQuery();
        // The query also brings the book rows of counter-entries from other imports, since it
        // matches "AN" alone; the ids of the lines counted narrow it down. This is why contadas
        // must be filled before.
        while (sql.Next())
            if (contadas.count(ValueToInt(sql.FieldByName("ID_DIARIO_IRPF"))))
                *libro += Numero(sql.FieldByName("IMPORTERETENCION_IRPF"));
        sql.Close();
        // The withholding side of a take-back is compared as a positive amount, so the book's sum
        // changes sign: -150 becomes 150.
        if (anulacion) *libro = -*libro;
    }

    // The annex: each payslip's NIF and, once posted, its accrual entry.
    std::map<std::string, std::deque<int32_t>> asientosDe;  // employee account -> entries
    if (operacion != OperacionHoja::Previsualizacion)
        for (const Linea& l : lineas)
            if (l.conjunto == Conjunto::Nominas && l.linea == 1)
                asientosDe[l.cuenta].push_back(l.numero);
    sql.SetSql(
        "SELECT DA.NIF_DAT FROM DATOSAUXILIARES DA\n"
        "  INNER JOIN CUENTASAUXILIARES CA ON DA.ID_CUENTASAUXILIARES_DAT = "
        "CA.IDCUENTASAUXILIARES_CTA\nWHERE CA.CODIGO_CTA = :CUENTA");
    std::map<std::string, std::string> nifs;
    // A payslip whose number leads to no account keeps its NIF and entry blank. The NIF is looked
    // up once per account, and an empty answer is remembered too, which saves repeating the query.
    for (hoja::NominaHoja& n : h.nominas) {
        const auto c = cuentaDe.find(n.numeroSSocial);
        if (c == cuentaDe.end()) continue;
        if (!nifs.count(c->second)) {
            sql.ParamByName("CUENTA").SetAsString(c->second);
            sql.ExecQuery();
            nifs[c->second] = sql.Next() ? Recortado(Texto(sql.FieldByName("NIF_DAT"))) : "";
            sql.Close();
        }
        n.nif = nifs[c->second];
        auto& cola = asientosDe[c->second];
        if (!cola.empty()) {
            n.asientos = std::to_string(cola.front());
            cola.pop_front();
        }
    }
    // The last query is done; from here on the values in memory are enough.
    tr.Commit();

    // The checks. A take-back's counter-entries have their sides swapped.
    auto suma = [&](Conjunto c, bool debe, const std::function<bool(const std::string&)>& cuenta) {
        double s = 0;
        for (const Linea& l : lineas)
            if (l.conjunto == c && cuenta(l.cuenta)) s += (debe != anulacion) ? l.debe : l.haber;
        return s;
    };
    auto todas = [](const std::string&) { return true; };
    // Records announced by the reader count as a file even if no payslip came out of it, so the
    // checks then compare against zero instead of being noted as having no file.
    const bool conFichero = !h.nominas.empty() || h.registros > 0;
    const std::optional<std::string> sinFichero =
        conFichero ? std::nullopt : std::optional<std::string>("sin fichero");
    h.comprobaciones.push_back(
        {"Bruto = S. Social del trabajador + IRPF + líquido", "Bruto del fichero",
         "S. Social del trabajador + IRPF + líquido del fichero", h.totales.bruto,
         h.totales.ssocialEmpleado + h.totales.retencion + h.totales.liquido, sinFichero});
    for (const hoja::NominaHoja& n : h.nominas)
        if (std::llround((n.bruto - n.ssocial - n.retencion - n.liquido) * 100) != 0)
            h.nominasDescuadradas.push_back(n);
    const TAjustesConjunto& pago = ajustes.De(Conjunto::PagoNomina);
    // The payment is compared when the set is wanted and has a bank account; otherwise the check
    // carries that as its note, even if there is no file either.
    const bool pagoNomina = pago.querido && !pago.ctaBanco.empty();
    const std::string banco = Recortado(pago.ctaBanco);
    h.comprobaciones.push_back(
        {"Líquido = pago de nóminas", "Líquido del fichero",
         "Haber del banco " + AnsiToUtf8(banco) + " en el pago de nóminas", h.totales.liquido,
         suma(Conjunto::PagoNomina, false, [&](const std::string& c) { return c == banco; }),
         pagoNomina ? sinFichero : std::optional<std::string>("sin pago de nóminas")});
    h.comprobaciones.push_back(
        {"IRPF = cuentas de retenciones", "Retención de IRPF del fichero",
         "Haber de las cuentas de retenciones en las nóminas", h.totales.retencion,
         suma(Conjunto::Nominas, false,
              [&](const std::string& c) { return cuentasRetencion.count(c) > 0; }),
         sinFichero});
    // Both sides come from the books, so this check does not need the file and also serves a
    // take-back. It depends on the book having been consulted.
    h.comprobaciones.push_back(
        {"IRPF = libro de retenciones", "Haber de las cuentas de retenciones en las nóminas",
         "Retenciones del libro de IRPF de la importación",
         suma(Conjunto::Nominas, false,
              [&](const std::string& c) { return cuentasRetencion.count(c) > 0; }),
         libro.value_or(0), libro ? std::nullopt : std::optional<std::string>("sin contabilizar")});
    // Takes the debit of the whole set, whatever the account.
    h.comprobaciones.push_back({"S. Social a cargo de la empresa = asientos de S. Social",
                                "S. Social a cargo de la empresa del fichero",
                                "Debe de los asientos de S. Social", h.totales.ssocialEmpresa,
                                suma(Conjunto::SSocial, true, todas), sinFichero});
    // A set without lines would balance at zero and say nothing, so it gets no check. The sides
    // are not swapped for a take-back, as equality does not depend on which is which.
    for (const hoja::ConjuntoHoja& c : h.conjuntos)
        if (c.lineas > 0)
            h.comprobaciones.push_back(
                {"Debe = Haber en " + c.nombre, "Debe", "Haber", c.debe, c.haber, std::nullopt});

    // What did not go in: what the reading found (a take-back reads no file).
    if (!anulada) AnotarIncidencias(proceso, h);

    // The outcome in one line.
    int posted = 0, ya = 0, omitidas = 0, fallidas = 0;
    for (const hoja::ConjuntoHoja& c : h.conjuntos) {
        posted += c.contabilizadas;
        ya += c.yaEnDiario;
        omitidas += c.omitidas;
        fallidas += c.fallidas;
    }
    // A preview has posted nothing, so it tells the lines counted and those already there; the
    // other operations tell the process's own counts.
    if (operacion == OperacionHoja::Previsualizacion)
        h.resultado = std::to_string(lineas.size()) + " líneas por contabilizar; " +
                      std::to_string(ya) + " ya en el diario";
    else
        h.resultado = std::to_string(posted) +
                      (anulacion ? " líneas de contraasientos contabilizadas, "
                                 : " líneas contabilizadas, ") +
                      std::to_string(ya) + " ya en el diario, " + std::to_string(omitidas) +
                      " omitidas, " + std::to_string(fallidas) + " fallidas";
    // These endings are independent and may add up, in this order.
    if (proceso.Detenido()) h.resultado += "; detenida por el usuario";
    if (proceso.ConexionPerdida()) h.resultado += "; conexión perdida";
    if (proceso.Rechazado()) h.resultado += "; rechazada por las fechas";
    if (proceso.Cambiado()) h.resultado += "; el fichero cambió tras contabilizarse";
    return h;
}

// True as soon as one set has lines posted or failed. Lines merely omitted or already in the
// journal do not count: 0 posted, 0 failed and 12 already there give false.
bool AnulacionConHoja(const TProcesoImportacion& proceso) {
    for (const DescripcionConjunto& d : Conjuntos()) {
        const ResultadoConjunto& r = proceso.ResultadoAnulacion(d.id);
        if (r.contabilizadas + r.fallidas > 0) return true;
    }
    return false;
}
