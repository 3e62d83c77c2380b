/*
 * Works out the withholding report of one period from the withholding book and checks it against
 * the journal. LeerPeriodo turns a text into a period, Calcular reads the rows and fills an
 * Informe, and Texto and Csv write that result out without touching the database. Calcular keeps
 * two lists, the year up to the period's end and the period alone, since some checks look at the
 * whole year so far. Rows hold ANSI text, which is compared in that form and becomes UTF-8 on the
 * way out. Sums keep full precision and are rounded when compared or stored as figures.
 */
#include "report/Retenciones.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <tuple>

#include "data/ModuloDatos.h"
#include "import/Contraasientos.h"
#include "platform/db/Database.h"
#include "platform/db/Sql.h"
#include "platform/text/Ansi.h"
#include "platform/text/Formato.h"

using platform::data::DateTime;
using platform::data::Value;
using platform::text::AnsiToUtf8;

namespace retenciones {
namespace {

// Every book row of the dates, with the journal line it links to.
const char* const kSelectLibro =
    "SELECT R.IDRETENCIONESIRPF_IRPF AS ID, R.TIPOX_IRPF AS TIPOX,\n"
    "  R.SOPOR_REPER_IRPF AS SOPOR_REPER, R.TIPORETENCIONIRPF_IRPF AS TIPORETENCION,\n"
    "  R.DINEROENESPECIE_IRPF AS DINEROENESPECIE, R.FECHARETENCION_IRPF AS FECHA,\n"
    "  R.NIF_IRPF AS NIF, R.NOMBRECUENTA_IRPF AS NOMBRE, R.CLAVEPERCEPCION_IRPF AS CLAVE,\n"
    "  R.SUBCLAVEPERCEPCION_IRPF AS SUBCLAVE, R.CUENTA_IRPF AS CUENTA,\n"
    "  R.CUENTARETENCION_IRPF AS CUENTARETENCION, R.BASERETENCION_IRPF AS BASE,\n"
    "  R.BASEEXENTA_IRPF AS EXENTA, R.IMPORTERETENCION_IRPF AS RETENCION,\n"
    "  R.SEGURIDADSOCIAL_IRPF AS SSOCIAL, R.ID_DIARIO_IRPF AS ID_DIARIO,\n"
    "  D.IDDIARIO_DIA AS LINEA, D.CUENTA_DIA AS CUENTA_LINEA\n"
    "FROM RETENCIONESIRPF R LEFT JOIN DIARIO D ON D.IDDIARIO_DIA = R.ID_DIARIO_IRPF\n"
    "WHERE R.FECHARETENCION_IRPF >= :DESDE AND R.FECHARETENCION_IRPF < :HASTA";

// The journal lines of one account in the dates.
const char* const kSelectDiario =
    "SELECT FECHAASIENTO_DIA AS FECHA, TIPOX_DIA AS TIPOX, IMPORTEDEBE_DIA AS DEBE,\n"
    "  IMPORTEHABER_DIA AS HABER, DOCUMENTO_DIA AS DOCUMENTO, CONCEPTONOMBRE_DIA AS CONCEPTO\n"
    "FROM DIARIO\n"
    "WHERE CUENTA_DIA = :CUENTA AND FECHAASIENTO_DIA >= :DESDE AND FECHAASIENTO_DIA < :HASTA";

// Keys of the annual summary that take a subkey.
const std::string kClavesConSubclave = "BEFGHIKL";

// A database null and a text of blanks both come out empty, so the checks need only ask empty().
// Padding left in place would make equal keys differ.
std::string Texto(const Value& v) {
    return platform::data::IsNull(v) ? std::string()
                                     : platform::text::Trim(platform::data::ValueToString(v));
}

double Numero(const Value& v) {
    return platform::data::IsNull(v) ? 0.0 : platform::data::ValueToFloat(v);
}

// Mode 1 is the only other accounting mode; anything else reads as mode 0.
bool Modo0(const Value& v) {
    return platform::data::IsNull(v) || platform::data::ValueToInt(v) != 1;
}

std::string Utf8(const std::string& ansi) {
    return AnsiToUtf8(ansi);
}

// Unrounded running sums; a cancellation comes as a negated row and so takes back what the
// original added.
struct Suma {
    double pagado = 0, retenido = 0;
    void Sumar(const FilaLibro& f) {
        pagado += f.Percepcion();
        retenido += f.retencion;
    }
};

// Amounts of one kind of payment, and per NIF to count its recipients.
struct Grupo {
    Suma total;
    std::map<std::string, Suma> porNif;
    void Sumar(const FilaLibro& f) {
        total.Sumar(f);
        // A row without a NIF adds to the total but to no recipient, so a group can hold amounts
        // and still count nobody, which is the case SinPerceptores reports.
        if (!f.nif.empty()) porNif[f.nif].Sumar(f);
    }
};

// Holds the company's number of decimals, so that each test for zero, sign or equality rounds
// first. Sums of doubles leave tiny remainders: with 2 decimals a leftover of 0.0000001 counts as
// zero and not as a live amount.
class Calculo {
  public:
    explicit Calculo(int decimales) : decimales_(decimales) {}

    bool Cero(double v) const { return Redondear(decimales_, v) == 0; }
    bool Cero(const Suma& s) const { return Cero(s.pagado) && Cero(s.retenido); }
    bool Negativo(double v) const { return Redondear(decimales_, v) < 0; }
    bool Igual(double a, double b) const {
        return Redondear(decimales_, a) == Redondear(decimales_, b);
    }
    std::string Importe(double v) const { return formato::Importe(v, decimales_); }

    // Rounds the totals once, after adding, and counts the NIFs whose own sums are not both zero.
    // A recipient paid 1000 and then cancelled with -1000 in the same group is not counted.
    Importes Cifras(const Grupo& g) const {
        Importes r;
        r.percepciones = Redondear(decimales_, g.total.pagado);
        r.retenciones = Redondear(decimales_, g.total.retenido);
        for (const auto& [nif, s] : g.porNif)
            if (!Cero(s)) ++r.perceptores;
        return r;
    }

  private:
    int decimales_;
};

std::string Mes(int ejercicio, int mes) {
    char b[16];
    std::snprintf(b, sizeof b, "%04d-%02d", ejercicio, mes);
    return b;
}

std::string Describir(const FilaLibro& f, const Calculo& c) {
    return "fila " + std::to_string(f.id) + " del " + f.fecha.DateText() + ", NIF «" + Utf8(f.nif) +
           "» «" + Utf8(f.nombre) + "», clave «" + Utf8(f.clave) + "» subclave «" +
           Utf8(f.subclave) + "», percepción " + c.Importe(f.Percepcion()) + ", retención " +
           c.Importe(f.retencion);
}

void Faltas(Comprobacion& k, const std::vector<const FilaLibro*>& filas, const std::string& causa) {
    for (const FilaLibro* f : filas) k.filas.emplace_back(*f, causa);
}

// Looks at the work rows of the period and lists a row once, with everything it lacks joined by
// commas: one with key B and neither NIF nor subkey gives "sin NIF, sin subclave".
Comprobacion SinDatos(const std::vector<FilaLibro>& periodo) {
    Comprobacion k;
    k.nombre = "Filas sin NIF, clave o subclave";
    int total = 0;
    for (const FilaLibro& f : periodo) {
        if (!f.trabajo) continue;
        ++total;
        std::string falta;
        if (f.nif.empty()) falta += "sin NIF";
        if (f.clave.empty()) falta += falta.empty() ? "sin clave" : ", sin clave";
        // The size test keeps a longer key from being judged by its first letter and an empty one
        // from being indexed. Calcular has put the keys in upper case, so the search needs no
        // other case.
        const bool pideSubclave =
            f.clave.size() == 1 && kClavesConSubclave.find(f.clave[0]) != std::string::npos;
        if (pideSubclave && f.subclave.empty())
            falta += falta.empty() ? "sin subclave" : ", sin subclave";
        if (!falta.empty()) k.filas.emplace_back(f, falta);
    }
    k.cumple = k.filas.empty();
    k.cifras.push_back(std::to_string(k.filas.size()) + " de " + std::to_string(total) +
                       " filas del periodo (la subclave se pide a las claves B, E, F, G, H, I, "
                       "K y L)");
    return k;
}

// NIFs of the year so far whose rows that do not net to zero carry more than one value.
Comprobacion Distintos(const std::vector<FilaLibro>& anio, const Calculo& c, const char* nombre,
                       const char* que, std::string (*valor)(const FilaLibro&)) {
    // valor picks the text to compare, so one routine serves both keys and names. Amounts are
    // added per NIF and per value, and a value whose sums are zero is ignored: 1000 booked under
    // A, cancelled with -1000 and booked again under B leaves only B, and the NIF passes.
    Comprobacion k;
    k.nombre = nombre;
    std::map<std::string, std::map<std::string, Suma>> porNif;
    // Pointers into anio: they hold because that list is neither extended nor reordered while the
    // check runs.
    std::map<std::string, std::vector<const FilaLibro*>> filas;
    for (const FilaLibro& f : anio) {
        if (!f.trabajo || f.nif.empty()) continue;
        porNif[f.nif][valor(f)].Sumar(f);
        filas[f.nif].push_back(&f);
    }
    int malos = 0;
    for (const auto& [nif, valores] : porNif) {
        std::vector<std::string> vivos;
        for (const auto& [v, s] : valores)
            if (!c.Cero(s)) vivos.push_back(v);
        if (vivos.size() < 2) continue;
        ++malos;
        std::string linea = "NIF " + Utf8(nif) + ":";
        for (const std::string& v : vivos) {
            const Suma& s = valores.at(v);
            linea += " «" + Utf8(v) + "» percepciones " + c.Importe(s.pagado) + " retenciones " +
                     c.Importe(s.retenido) + ";";
        }
        linea.pop_back();
        k.cifras.push_back(linea);
        // The recipient's rows are all listed, also those of values that net to zero, so the whole
        // course of the year shows.
        Faltas(k, filas[nif], std::string("NIF con ") + que + " distintos en el ejercicio");
    }
    k.cumple = malos == 0;
    // The count is known only after the loop but is read first, hence the insertion at the front.
    k.cifras.insert(k.cifras.begin(), std::to_string(malos) + " de " +
                                          std::to_string(porNif.size()) +
                                          " NIF del ejercicio hasta el fin del periodo");
    return k;
}

// Works on the totals already in inf, so Calcular must have filled them. Amounts with no recipient
// arise when their rows carry no NIF; each kind of payment is judged apart, and both are written
// even when they pass.
Comprobacion SinPerceptores(const Informe& inf, const Calculo& c) {
    Comprobacion k;
    k.nombre = "Retenciones sin perceptores";
    auto mirar = [&](const Importes& i, const char* tipo) {
        const bool importes = !c.Cero(i.percepciones) || !c.Cero(i.retenciones);
        k.cifras.push_back(std::string(tipo) + ": percepciones " + c.Importe(i.percepciones) +
                           ", retenciones " + c.Importe(i.retenciones) + ", perceptores " +
                           std::to_string(i.perceptores));
        if (importes && i.perceptores == 0) k.cumple = false;
    };
    mirar(inf.total.dinerarias, "dinerarias");
    mirar(inf.total.especie, "en especie");
    return k;
}

// A negative row is normal when it cancels an earlier one; what fails is a recipient whose year so
// far ends below zero. Paid 500 in February and -800 in May gives -300 and fails, while 800 and
// -500 passes.
Comprobacion NegativosDelAnio(const std::vector<FilaLibro>& anio, const Calculo& c) {
    Comprobacion k;
    k.nombre = "Perceptores con importes negativos en el ejercicio";
    using Linea = std::tuple<std::string, std::string, std::string, bool>;
    std::map<Linea, Suma> sumas;
    std::map<Linea, std::vector<const FilaLibro*>> filas;
    for (const FilaLibro& f : anio) {
        if (!f.trabajo || f.nif.empty()) continue;
        // Money and kind are kept apart, along with key and subkey, so a surplus in one does not
        // hide a negative sum in another.
        const Linea l{f.nif, f.clave, f.subclave, f.dineraria};
        sumas[l].Sumar(f);
        filas[l].push_back(&f);
    }
    int malos = 0;
    for (const auto& [l, s] : sumas) {
        if (!c.Negativo(s.pagado) && !c.Negativo(s.retenido)) continue;
        ++malos;
        const auto& [nif, clave, subclave, dineraria] = l;
        k.cifras.push_back("NIF " + Utf8(nif) + " clave «" + Utf8(clave) + "» subclave «" +
                           Utf8(subclave) + "» " + (dineraria ? "dinerarias" : "en especie") +
                           ": percepciones " + c.Importe(s.pagado) + ", retenciones " +
                           c.Importe(s.retenido));
        Faltas(k, filas[l], "el año de su perceptor suma un importe negativo");
    }
    k.cumple = malos == 0;
    k.cifras.insert(k.cifras.begin(), std::to_string(malos) + " de " +
                                          std::to_string(sumas.size()) +
                                          " líneas de perceptor del ejercicio hasta el fin del "
                                          "periodo");
    return k;
}

// Sorts work rows into cases: no link, counted in sinDiario and not checked; a link whose line was
// not found; and a line on another account than the row's. A row without an account of its own is
// not compared. sinDiario is reset here, so its value before the call does not matter.
Comprobacion Enlaces(const std::vector<FilaLibro>& periodo, int& sinDiario) {
    Comprobacion k;
    k.nombre = "Filas cuya línea del diario falta o ya no está en su cuenta";
    int enlazadas = 0;
    sinDiario = 0;
    for (const FilaLibro& f : periodo) {
        if (!f.trabajo) continue;
        if (!f.idDiario) {
            ++sinDiario;
            continue;
        }
        ++enlazadas;
        if (!f.lineaEncontrada)
            k.filas.emplace_back(
                f, "la línea " + std::to_string(*f.idDiario) + " del diario ya no existe");
        else if (!f.cuenta.empty() && f.cuentaLinea != f.cuenta)
            k.filas.emplace_back(f, "la línea " + std::to_string(*f.idDiario) +
                                        " del diario está en la cuenta " + Utf8(f.cuentaLinea) +
                                        ", no en " + Utf8(f.cuenta));
    }
    k.cumple = k.filas.empty();
    k.cifras.push_back(std::to_string(k.filas.size()) + " de " + std::to_string(enlazadas) +
                       " filas del periodo enlazadas con el diario; " + std::to_string(sinDiario) +
                       " sin enlace (no se comprueban)");
    return k;
}

// The book's withholdings against the credit balance of the withholding accounts in the journal,
// month by month. Debits of counter-entries net as the book's negated rows do; other debits (the
// account's settlement) are shown but not compared.
Comprobacion Diario(platform::db::Database& db, platform::db::Transaction& tr, const Periodo& p,
                    const std::vector<FilaLibro>& periodo, const Calculo& c) {
    Comprobacion k;
    k.nombre = "Retenciones del libro y saldo acreedor de sus cuentas en el diario";
    std::set<std::string> cuentas;
    for (const FilaLibro& f : periodo)
        if (f.trabajo && !f.cuentaRetencion.empty()) cuentas.insert(f.cuentaRetencion);

    platform::db::Sql sql(&db, &tr);
    sql.Name = "DiarioRetenciones";
    sql.SetSql(kSelectDiario);
    for (const std::string& cuenta : cuentas) {
        // One month of one account: libro comes from the book, the rest from the journal. abonos
        // are credits, anulaciones the debits of counter-entries, otros the remaining debits.
        struct Saldos {
            double libro = 0, abonos = 0, anulaciones = 0, otros = 0;
        };
        std::map<int, Saldos> meses;
        // Every month of the period gets an entry even with no movement, so it is compared and
        // shown: 2T creates months 4, 5 and 6.
        for (int m = p.primero; m <= p.ultimo; ++m) meses[m];
        // Adds each row marked practicada on the account, not just the work rows: the journal's
        // lines do not tell one type of withholding from another, and counting work rows alone
        // would show a false difference.
        for (const FilaLibro& f : periodo)
            if (f.practicada && f.cuentaRetencion == cuenta) meses[f.mes].libro += f.retencion;
        sql.ParamByName("CUENTA").SetAsString(cuenta);
        sql.ParamByName("DESDE").SetAsDateTime(p.Desde());
        sql.ParamByName("HASTA").SetAsDateTime(p.Hasta());
        sql.ExecQuery();
        while (sql.Next()) {
            // Journal lines of mode 1 are left out, as practicada already leaves out the book's.
            if (!Modo0(sql.FieldByName("TIPOX"))) continue;
            int anio = 0, mes = 0, dia = 0;
            platform::data::ValueToDateTime(sql.FieldByName("FECHA")).Decode(anio, mes, dia);
            Saldos& m = meses[mes];
            m.abonos += Numero(sql.FieldByName("HABER"));
            const double debe = Numero(sql.FieldByName("DEBE"));
            // A debit counts as a cancellation when contraasiento::Anulado recognises its document
            // and concept. The concept is handed over untrimmed, unlike the document.
            const bool anulacion =
                contraasiento::Anulado(
                    Texto(sql.FieldByName("DOCUMENTO")),
                    platform::data::IsNull(sql.FieldByName("CONCEPTO"))
                        ? std::string()
                        : platform::data::ValueToString(sql.FieldByName("CONCEPTO")))
                    .has_value();
            (anulacion ? m.anulaciones : m.otros) += debe;
        }
        sql.Close();
        for (const auto& [mes, m] : meses) {
            // Credits of 1000, a cancelling debit of 200 and a settlement of 800 give 1000 - 200 =
            // 800, to match a book holding rows of 1000 and -200. Subtracting the settlement too
            // would give 0 and fail a month that is in order.
            const double diario = m.abonos - m.anulaciones;
            const bool cuadra = c.Igual(m.libro, diario);
            std::string linea = Mes(p.ejercicio, mes) + " cuenta " + Utf8(cuenta) + ": libro " +
                                c.Importe(m.libro) + ", diario " + c.Importe(diario) + " (abonos " +
                                c.Importe(m.abonos) + " menos cargos de " + "anulaciones " +
                                c.Importe(m.anulaciones) + "; otros cargos " + c.Importe(m.otros) +
                                ", no comparados)";
            if (!cuadra) {
                linea += ": difieren en " + c.Importe(m.libro - diario);
                k.cumple = false;
            }
            k.cifras.push_back(linea);
        }
    }
    if (cuentas.empty()) k.cifras.push_back("ninguna fila del periodo tiene cuenta de retención");
    return k;
}

}  // namespace

DateTime Periodo::Desde() const {
    return DateTime::FromYmd(ejercicio, primero, 1);
}

// Exclusive end: the first day after the period, so that the queries compare with < and take in
// the last day whatever its time. 2T of 2024 ends on 1 July 2024; a period ending in December
// rolls over to 1 January.
DateTime Periodo::Hasta() const {
    return ultimo == 12 ? DateTime::FromYmd(ejercicio + 1, 1, 1)
                        : DateTime::FromYmd(ejercicio, ultimo + 1, 1);
}

// Takes "anual", a quarter from "1T" to "4T" with a capital T, or a month of one or two digits,
// such as "3" or "03". Anything else gives nullopt, "0" and "13" included. The year is taken as
// given.
std::optional<Periodo> LeerPeriodo(int ejercicio, const std::string& texto) {
    Periodo p;
    p.ejercicio = ejercicio;
    p.nombre = texto;
    if (texto == "anual") return p;
    if (texto.size() == 2 && texto[1] == 'T' && texto[0] >= '1' && texto[0] <= '4') {
        // "3T" gives ('3' - '1') * 3 + 1 = 7, and so July to September.
        p.primero = (texto[0] - '1') * 3 + 1;
        p.ultimo = p.primero + 2;
        return p;
    }
    if (texto.empty() || texto.size() > 2) return std::nullopt;
    int mes = 0;
    for (char ch : texto) {
        if (ch < '0' || ch > '9') return std::nullopt;
        mes = mes * 10 + (ch - '0');
    }
    if (mes < 1 || mes > 12) return std::nullopt;
    p.primero = p.ultimo = mes;
    return p;
}

bool Informe::Cumple() const {
    return std::all_of(comprobaciones.begin(), comprobaciones.end(),
                       [](const Comprobacion& k) { return k.cumple; });
}

// Runs inside the caller's transaction and neither commits nor rolls back. The order counts:
// decimals first, since the rounding uses them, then the year's rows, the totals and last the
// checks, one of which reads those totals.
Informe Calcular(platform::db::Database& db, platform::db::Transaction& tr, const Periodo& p) {
    Informe inf;
    inf.periodo = p;
    {
        platform::db::Sql empresa(&db, &tr);
        empresa.SetSql("SELECT NOMBRE_EMP, NUMDECIMALES_EMP FROM EMPRESAS");
        empresa.ExecQuery();
        // Only the first company row is read. With no row, or a null number of decimals, inf keeps
        // its initial value.
        if (empresa.Next()) {
            inf.empresa = Utf8(Texto(empresa.FieldByName("NOMBRE_EMP")));
            const Value& d = empresa.FieldByName("NUMDECIMALES_EMP");
            if (!platform::data::IsNull(d))
                inf.decimales = static_cast<int>(platform::data::ValueToInt(d));
        }
        empresa.Close();
    }
    const Calculo c(inf.decimales);

    // The year up to the end of the period: the checks of a recipient's year look at it all.
    std::vector<FilaLibro> anio;
    {
        platform::db::Sql libro(&db, &tr);
        libro.Name = "LibroRetenciones";
        libro.SetSql(kSelectLibro);
        libro.ParamByName("DESDE").SetAsDateTime(DateTime::FromYmd(p.ejercicio, 1, 1));
        libro.ParamByName("HASTA").SetAsDateTime(p.Hasta());
        libro.ExecQuery();
        while (libro.Next()) {
            FilaLibro f;
            f.id = platform::data::ValueToInt(libro.FieldByName("ID"));
            f.fecha = platform::data::ValueToDateTime(libro.FieldByName("FECHA"));
            int a = 0, d = 0;
            f.fecha.Decode(a, f.mes, d);
            // Rows of mode 1, or not marked "S", are still loaded but only get counted in
            // filasOtras; trabajo narrows the sums further to type "A".
            f.practicada =
                Modo0(libro.FieldByName("TIPOX")) && Texto(libro.FieldByName("SOPOR_REPER")) == "S";
            f.trabajo = f.practicada && Texto(libro.FieldByName("TIPORETENCION")) == "A";
            // Anything but "E", a null included, counts as paid in money.
            f.dineraria = Texto(libro.FieldByName("DINEROENESPECIE")) != "E";
            // Upper case, so that one NIF typed in two ways stays one recipient.
            f.nif = platform::text::UpperCase(Texto(libro.FieldByName("NIF")));
            f.nombre = Texto(libro.FieldByName("NOMBRE"));
            f.clave = platform::text::UpperCase(Texto(libro.FieldByName("CLAVE")));
            f.subclave = Texto(libro.FieldByName("SUBCLAVE"));
            f.cuenta = Texto(libro.FieldByName("CUENTA"));
            f.cuentaRetencion = Texto(libro.FieldByName("CUENTARETENCION"));
            f.base = Numero(libro.FieldByName("BASE"));
            f.exenta = Numero(libro.FieldByName("EXENTA"));
            f.retencion = Numero(libro.FieldByName("RETENCION"));
            f.seguridadSocial = Numero(libro.FieldByName("SSOCIAL"));
            const Value& idDiario = libro.FieldByName("ID_DIARIO");
            if (!platform::data::IsNull(idDiario))
                f.idDiario = platform::data::ValueToInt(idDiario);
            // The LEFT JOIN keeps a book row whose journal line is gone and gives null in LINEA,
            // which reveals the broken link. A row with no link has null there too, hence the test
            // of idDiario first in Enlaces.
            f.lineaEncontrada = !platform::data::IsNull(libro.FieldByName("LINEA"));
            f.cuentaLinea = Texto(libro.FieldByName("CUENTA_LINEA"));
            anio.push_back(std::move(f));
        }
        libro.Close();
    }
    // The query asks for no order. Sorting by date and time, then by id for ties, fixes the order
    // in which rows are listed and makes the last name seen for a recipient the most recent one.
    std::sort(anio.begin(), anio.end(), [](const FilaLibro& a, const FilaLibro& b) {
        return std::tie(a.fecha.date, a.fecha.time, a.id) <
               std::tie(b.fecha.date, b.fecha.time, b.id);
    });
    std::vector<FilaLibro> periodo;
    // The query already stops at the period's end, so only its start needs testing: for 2T, months
    // 4 and later stay.
    for (const FilaLibro& f : anio)
        if (f.mes >= p.primero) periodo.push_back(f);

    Grupo dinerarias, especie;
    // Keyed by month, key and subkey; the pair holds money first and kind second. The map's order
    // is the order of the report's lines.
    std::map<std::tuple<int, std::string, std::string>, std::pair<Grupo, Grupo>> meses;
    std::map<std::tuple<std::string, std::string, std::string>, LineaPerceptor> perceptores;
    for (const FilaLibro& f : periodo) {
        if (!f.trabajo) {
            ++inf.filasOtras;
            continue;
        }
        ++inf.filasTrabajo;
        (f.dineraria ? dinerarias : especie).Sumar(f);
        auto& mes = meses[{f.mes, f.clave, f.subclave}];
        (f.dineraria ? mes.first : mes.second).Sumar(f);
        LineaPerceptor& l = perceptores[{f.nif, f.clave, f.subclave}];
        l.nif = f.nif;
        l.nombre = f.nombre;
        l.clave = f.clave;
        l.subclave = f.subclave;
        (f.dineraria ? l.percepciones : l.especie) += f.Percepcion();
        (f.dineraria ? l.retenciones : l.ingresosCuenta) += f.retencion;
        l.seguridadSocial += f.seguridadSocial;
    }
    inf.total.dinerarias = c.Cifras(dinerarias);
    inf.total.especie = c.Cifras(especie);
    for (const auto& [clave, grupos] : meses) {
        LineaMes l;
        std::tie(l.mes, l.clave, l.subclave) = clave;
        l.cifras.dinerarias = c.Cifras(grupos.first);
        l.cifras.especie = c.Cifras(grupos.second);
        inf.meses.push_back(l);
    }
    if (p.Anual()) {
        for (auto& [clave, l] : perceptores) {
            // A line is dropped only if all five amounts round to zero, so a payment fully
            // cancelled within the year leaves no recipient.
            if (c.Cero(l.percepciones) && c.Cero(l.retenciones) && c.Cero(l.especie) &&
                c.Cero(l.ingresosCuenta) && c.Cero(l.seguridadSocial))
                continue;
            // Rounded after the adding and not row by row; this is also what lets Csv compare with
            // exact zero.
            for (double* v : {&l.percepciones, &l.retenciones, &l.especie, &l.ingresosCuenta,
                              &l.seguridadSocial})
                *v = Redondear(inf.decimales, *v);
            inf.perceptores.push_back(l);
        }
    }

    // The order here is the order in the report. SinPerceptores needs inf.total, and Enlaces also
    // fills inf.filasSinDiario. Checks given anio can fail for something dated before the period.
    inf.comprobaciones.push_back(SinDatos(periodo));
    inf.comprobaciones.push_back(
        Distintos(anio, c, "Perceptores con más de una clave o subclave", "claves o subclaves",
                  [](const FilaLibro& f) { return f.clave + "/" + f.subclave; }));
    inf.comprobaciones.push_back(Distintos(anio, c, "Perceptores con dos nombres", "nombres",
                                           [](const FilaLibro& f) { return f.nombre; }));
    inf.comprobaciones.push_back(SinPerceptores(inf, c));
    inf.comprobaciones.push_back(Diario(db, tr, p, periodo, c));
    inf.comprobaciones.push_back(Enlaces(periodo, inf.filasSinDiario));
    inf.comprobaciones.push_back(NegativosDelAnio(anio, c));
    return inf;
}

namespace {

size_t Ancho(const std::string& utf8) {
    size_t n = 0;
    for (unsigned char ch : utf8)
        if ((ch & 0xC0) != 0x80) ++n;
    return n;
}

// Pads but does not cut: longer text comes back whole and pushes the rest of the line to the
// right. The test also keeps ancho - n, which is unsigned, from wrapping round.
std::string Izq(const std::string& s, size_t ancho) {
    const size_t n = Ancho(s);
    return n >= ancho ? s : s + std::string(ancho - n, ' ');
}

std::string Der(const std::string& s, size_t ancho) {
    const size_t n = Ancho(s);
    return n >= ancho ? s : std::string(ancho - n, ' ') + s;
}

std::string Fecha(const DateTime& d) {
    return d.DateText();
}

}  // namespace

std::vector<std::string> Texto(const Informe& inf) {
    const Calculo c(inf.decimales);
    const Periodo& p = inf.periodo;
    std::vector<std::string> t;
    t.push_back("Retenciones e ingresos a cuenta del trabajo");
    t.push_back("Empresa: " + inf.empresa);
    // Hasta is the day after the period; one day less gives the last day to print, 30 June for 2T.
    DateTime ultimo = p.Hasta();
    ultimo.date -= 1;
    t.push_back("Ejercicio " + std::to_string(p.ejercicio) + ", periodo " + p.nombre + ": del " +
                Fecha(p.Desde()) + " al " + Fecha(ultimo) +
                ", por la fecha de retención de cada fila");
    t.push_back(
        "Percepciones: base de retención más base exenta. Las anulaciones restan en su "
        "periodo.");
    t.push_back("");
    // ancho is the width of the label: 24 in the totals, and 36 by month, where it spans four
    // columns of 9 + 7 + 9 + 11.
    auto importes = [&](const std::string& titulo, const Importes& i, size_t ancho) {
        return Izq(titulo, ancho) + Der(std::to_string(i.perceptores), 12) +
               Der(c.Importe(i.percepciones), 18) + Der(c.Importe(i.retenciones), 18);
    };
    t.push_back(Izq("", 24) + Der("Perceptores", 12) + Der("Percepciones", 18) +
                Der("Retenciones", 18));
    t.push_back(importes("Dinerarias", inf.total.dinerarias, 24));
    t.push_back(importes("En especie", inf.total.especie, 24) +
                "  (retenciones: ingresos a "
                "cuenta)");
    t.push_back("Filas del periodo: " + std::to_string(inf.filasTrabajo) +
                " de rendimientos del trabajo; " + std::to_string(inf.filasOtras) +
                " de otra clase, no contadas (otro tipo de retención, modo 1 o soportadas)");
    t.push_back("");
    t.push_back("Por mes, clave y subclave");
    t.push_back(Izq("Mes", 9) + Izq("Clave", 7) + Izq("Subclave", 9) + Izq("Tipo", 11) +
                Der("Perceptores", 12) + Der("Percepciones", 18) + Der("Retenciones", 18));
    for (const LineaMes& l : inf.meses) {
        const std::string inicio =
            Izq(Mes(p.ejercicio, l.mes), 9) + Izq(Utf8(l.clave), 7) + Izq(Utf8(l.subclave), 9);
        const Importes& d = l.cifras.dinerarias;
        const Importes& e = l.cifras.especie;
        // The money line is printed when it has something to show or when the kind line has
        // nothing, so every group gets at least one line, even if all of it cancelled out.
        if (!c.Cero(d.percepciones) || !c.Cero(d.retenciones) || d.perceptores > 0 ||
            (c.Cero(e.percepciones) && c.Cero(e.retenciones) && e.perceptores == 0))
            t.push_back(importes(inicio + "dinerarias", d, 36));
        if (!c.Cero(e.percepciones) || !c.Cero(e.retenciones) || e.perceptores > 0)
            t.push_back(importes(inicio + "en especie", e, 36));
    }
    if (inf.meses.empty()) t.push_back("(ninguna fila en el periodo)");

    if (p.Anual()) {
        t.push_back("");
        t.push_back("Perceptores del ejercicio (una línea por NIF, clave y subclave)");
        t.push_back(Izq("NIF", 16) + Izq("Nombre", 32) + Izq("Clave", 6) + Izq("Subcl.", 7) +
                    Der("Percepciones", 16) + Der("Retenciones", 16) + Der("Especie", 14) +
                    Der("Ing. cuenta", 14) + Der("S. Social", 14));
        for (const LineaPerceptor& l : inf.perceptores) {
            std::string nombre = Utf8(l.nombre);
            // Names are cut to 31 characters for a column of 32, which leaves a space before the
            // key. The loop stops at the first byte of character 32, so an accented letter is not
            // split.
            if (Ancho(nombre) > 31) {
                size_t n = 0, i = 0;
                for (; i < nombre.size(); ++i)
                    if ((static_cast<unsigned char>(nombre[i]) & 0xC0) != 0x80 && n++ == 31) break;
                nombre = nombre.substr(0, i);
            }
            t.push_back(Izq(l.nif.empty() ? "(sin NIF)" : Utf8(l.nif), 16) + Izq(nombre, 32) +
                        Izq(Utf8(l.clave), 6) + Izq(Utf8(l.subclave), 7) +
                        Der(c.Importe(l.percepciones), 16) + Der(c.Importe(l.retenciones), 16) +
                        Der(c.Importe(l.especie), 14) + Der(c.Importe(l.ingresosCuenta), 14) +
                        Der(c.Importe(l.seguridadSocial), 14));
        }
    }

    t.push_back("");
    t.push_back("Comprobaciones");
    int fallan = 0;
    for (const Comprobacion& k : inf.comprobaciones) {
        if (!k.cumple) ++fallan;
        t.push_back((k.cumple ? "[cumple]    " : "[NO CUMPLE] ") + k.nombre);
        for (const std::string& l : k.cifras) t.push_back("    " + l);
        for (const auto& [f, causa] : k.filas)
            t.push_back("    - " + Describir(f, c) + ": " + causa);
    }
    t.push_back("");
    t.push_back(fallan == 0
                    ? "Todas las comprobaciones se cumplen."
                    : std::to_string(fallan) + (fallan == 1 ? " comprobación no se cumple."
                                                            : " comprobaciones no se cumplen."));
    return t;
}

// Every row has the same 12 fields as the header, empty where a section has no use for them, so
// one table holds totals, months, recipients and checks, told apart by seccion.
std::string Csv(const Informe& inf) {
    const int dec = inf.decimales;
    const Calculo c(dec);
    auto num = [dec](double v) {
        char b[64];
        // Redondear goes first, so the text shows the same rounding as the report's figures and
        // not printf's own.
        std::snprintf(b, sizeof b, "%.*f", dec, Redondear(dec, v));
        return std::string(b);
    };
    std::string s =
        "seccion,mes,clave,subclave,tipo,nif,nombre,perceptores,percepciones,retenciones,"
        "seguridad_social,detalle\n";
    auto linea = [&s](const std::vector<std::string>& campos) {
        for (size_t i = 0; i < campos.size(); ++i)
            s += (i ? "," : "") + formato::CampoCsv(campos[i]);
        s += "\n";
    };
    auto importes = [&](const std::string& seccion, const std::string& mes,
                        const std::string& clave, const std::string& subclave, const char* tipo,
                        const Importes& i) {
        linea({seccion, mes, Utf8(clave), Utf8(subclave), tipo, "", "",
               std::to_string(i.perceptores), num(i.percepciones), num(i.retenciones), "", ""});
    };
    importes("total", "", "", "", "dineraria", inf.total.dinerarias);
    importes("total", "", "", "", "especie", inf.total.especie);
    for (const LineaMes& l : inf.meses) {
        const std::string mes = Mes(inf.periodo.ejercicio, l.mes);
        // Both kinds are written even when zero, so each month, key and subkey takes exactly two
        // rows, while Texto leaves out an idle one.
        importes("mes", mes, l.clave, l.subclave, "dineraria", l.cifras.dinerarias);
        importes("mes", mes, l.clave, l.subclave, "especie", l.cifras.especie);
    }
    // The list is empty unless the period is annual, as Calcular fills it only then.
    for (const LineaPerceptor& l : inf.perceptores) {
        linea({"perceptor", "", Utf8(l.clave), Utf8(l.subclave), "dineraria", Utf8(l.nif),
               Utf8(l.nombre), "", num(l.percepciones), num(l.retenciones), num(l.seguridadSocial),
               ""});
        // The amounts are already rounded, so comparing with 0 is enough. Social security stands
        // on the money row only; repeating it here would double it for whoever adds up the
        // recipients.
        if (l.especie != 0 || l.ingresosCuenta != 0)
            linea({"perceptor", "", Utf8(l.clave), Utf8(l.subclave), "especie", Utf8(l.nif),
                   Utf8(l.nombre), "", num(l.especie), num(l.ingresosCuenta), "", ""});
    }
    for (const Comprobacion& k : inf.comprobaciones) {
        std::string detalle = k.cumple ? "cumple" : "no cumple";
        for (const std::string& cifra : k.cifras) detalle += "; " + cifra;
        linea({"comprobacion", "", "", "", "", "", k.nombre, "", "", "", "", detalle});
        for (const auto& [f, causa] : k.filas) {
            linea({"fallo", Mes(inf.periodo.ejercicio, f.mes), Utf8(f.clave), Utf8(f.subclave),
                   f.dineraria ? "dineraria" : "especie", Utf8(f.nif), Utf8(f.nombre), "",
                   num(f.Percepcion()), num(f.retencion), num(f.seguridadSocial),
                   k.nombre + ": " + Describir(f, c) + ": " + causa});
        }
    }
    return s;
}

}  // namespace retenciones
