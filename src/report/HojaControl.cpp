/*
 * Lays out a filled-in control sheet in two ways, as lines of fixed-width text and as
 * semicolon-separated CSV, and tells whether its checks hold. Both layouts only read the sheet and
 * go through it section by section, so a new figure usually has to be added to both. The text uses
 * helpers that count UTF-8 characters rather than bytes, which keeps accented names aligned.
 * Checks compare amounts as whole units of the last decimal, and one that carries a note counts as
 * pending, not as failed.
 */
#include "report/HojaControl.h"

#include <cmath>
#include <cstdio>

#include "platform/text/Formato.h"

namespace hoja {
namespace {

// Turns an amount into whole units of its last decimal, halves away from zero, so that two sums of
// doubles can be compared exactly. With 2 decimals, 100.004 and 99.998 both give 10000.
long long Unidades(double v, int decimales) {
    return std::llround(v * std::pow(10.0, decimales));
}

std::string Imp(double v, int decimales) {
    return formato::Importe(v, decimales);
}

// An amount as a Spanish spreadsheet reads it: no grouping, decimal comma.
std::string ImpCsv(double v, int decimales) {
    std::string picture = "0";
    if (decimales > 0) picture += "." + std::string(static_cast<size_t>(decimales), '0');
    return formato::FormatFloat(picture, v, '.', ',');
}

// Counts characters, not bytes: in UTF-8 every byte after a character's first has the form
// 10xxxxxx and is skipped. "Nº" takes three bytes and counts 2.
size_t Ancho(const std::string& utf8) {
    size_t n = 0;
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// Cuts before the first byte of character number ancho + 1, so a multibyte character is not split.
// Cortar("Línea", 2) reaches the "n" at byte 3 with n == 2 and returns "Lí". Shorter text comes
// back whole.
std::string Cortar(const std::string& utf8, size_t ancho) {
    size_t n = 0;
    for (size_t i = 0; i < utf8.size(); ++i)
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80 && n++ == ancho)
            return utf8.substr(0, i);
    return utf8;
}

// A column: cut to its width, then padded (numbers to the right).
std::string Col(const std::string& utf8, size_t ancho, bool derecha = false) {
    // Cutting comes first: it guarantees Ancho(t) <= ancho, without which the unsigned subtraction
    // below would wrap round to a huge padding.
    const std::string t = Cortar(utf8, ancho);
    const std::string relleno(ancho - Ancho(t), ' ');
    return derecha ? relleno + t : t + relleno;
}

std::string Numero(const std::optional<int32_t>& n) {
    return n ? std::to_string(*n) : "-";
}

// What a check says: "cuadra", or the difference, or why it cannot be made yet.
std::string Veredicto(const Comprobacion& c, int decimales) {
    // The note goes first because Cuadra is false whenever there is one; asked in the other order,
    // a pending check would be reported as a difference.
    if (c.nota) return *c.nota;
    if (c.Cuadra(decimales)) return "cuadra";
    return "diferencia " + Imp(c.a - c.b, decimales);
}

struct Tabla {
    std::string csv;
    void Seccion(const std::string& nombre, const std::vector<std::string>& cabecera) {
        if (!csv.empty()) csv += "\n";
        csv += nombre + "\n";
        Fila(cabecera);
    }
    void Fila(const std::vector<std::string>& campos) {
        for (size_t i = 0; i < campos.size(); ++i)
            csv += (i ? ";" : "") + formato::CampoCsv(campos[i], ';');
        csv += "\n";
    }
};

}  // namespace

bool Comprobacion::Cuadra(int decimales) const {
    return !nota && Unidades(a, decimales) == Unidades(b, decimales);
}

bool TodoCuadra(const HojaControl& h) {
    for (const Comprobacion& c : h.comprobaciones)
        if (!c.nota && !c.Cuadra(h.decimales)) return false;
    // Payslips that fail their own sum count even when every check holds.
    return h.nominasDescuadradas.empty();
}

std::string Titulo(const HojaControl& h) {
    return "Hoja de control de la importación de nóminas: " + h.operacion;
}

std::string Encabezado(const HojaControl& h) {
    std::string e = h.empresa;
    if (!h.nifEmpresa.empty()) e += " (NIF " + h.nifEmpresa + ")";
    return e + " - Nómina " + h.mes + " - " + h.operacion;
}

std::vector<std::string> Lineas(const HojaControl& h) {
    const int d = h.decimales;
    std::vector<std::string> l;
    auto raya = [&] { l.push_back(std::string(kAncho, '-')); };
    auto titulo = [&](const std::string& t) {
        l.push_back("");
        l.push_back(t);
        raya();
    };
    l.push_back("HOJA DE CONTROL DE LA IMPORTACIÓN DE NÓMINAS");
    raya();
    l.push_back("Empresa:    " + h.empresa + "    NIF: " + h.nifEmpresa);
    l.push_back("Diario:     " + h.diario);
    l.push_back("Nómina de:  " + h.mes);
    l.push_back("Fichero:    " + h.fichero + "  (" + Imp(static_cast<double>(h.tamano), 0) +
                " bytes, " + std::to_string(h.registros) + " registros)");
    l.push_back("SHA-256:    " + (h.sha256.empty() ? std::string("-") : h.sha256));
    std::string fechas = "Fechas:    ";
    for (const auto& [conjunto, fecha] : h.fechas) fechas += " " + conjunto + " " + fecha + ";";
    // Each date ends in ';' and the last one is dropped here; with no dates the pop would eat into
    // the label instead.
    if (!h.fechas.empty()) fechas.pop_back();
    l.push_back(fechas);
    l.push_back("Usuario:    " + std::to_string(h.idUsuario) + "    Ejecución: " + h.momento);
    l.push_back("Operación:  " + h.operacion);
    l.push_back("Resultado:  " + h.resultado);

    titulo("TOTALES DEL FICHERO DE NÓMINAS");
    const std::pair<const char*, double> totales[] = {
        {"Bruto", h.totales.bruto},
        {"Seguridad Social del trabajador", h.totales.ssocialEmpleado},
        {"Retención de IRPF", h.totales.retencion},
        {"Líquido a percibir", h.totales.liquido},
        {"Importe exento", h.totales.exento},
        {"Base de retención", h.totales.baseRetencion},
        {"Seguridad Social a cargo de la empresa", h.totales.ssocialEmpresa},
    };
    for (const auto& [nombre, valor] : totales)
        l.push_back("  " + Col(nombre, 40) + Col(Imp(valor, d), 18, true));

    titulo("COMPROBACIONES");
    // Three lines per check: the verdict and then each side with its amount. A note hides only
    // side b, whose amount shows as "-"; side a is printed in any case.
    for (const Comprobacion& c : h.comprobaciones) {
        l.push_back("  " + c.nombre + ": " + Veredicto(c, d));
        l.push_back("      " + Col(c.ladoA, 60) + Col(Imp(c.a, d), 18, true));
        l.push_back("      " + Col(c.ladoB, 60) +
                    Col(c.nota ? std::string("-") : Imp(c.b, d), 18, true));
    }
    // The payslips are not tested again: the list comes filled in, and the sum is only recomputed
    // to show it. A gross of 1500.00 against 95.25 + 225.00 + 1179.00 shows 1499.25 and a
    // difference of 0.75.
    if (!h.nominasDescuadradas.empty()) {
        l.push_back("  Nóminas cuyo bruto no es S. Social + IRPF + líquido:");
        for (const NominaHoja& n : h.nominasDescuadradas)
            l.push_back("      " + Col(std::to_string(n.ordinal), 5, true) + " " +
                        Col(n.empleado, 30) + " bruto " + Imp(n.bruto, d) + " <> " +
                        Imp(n.ssocial + n.retencion + n.liquido, d) + " (diferencia " +
                        Imp(n.bruto - n.ssocial - n.retencion - n.liquido, d) + ")");
    }

    titulo("ASIENTOS POR CONJUNTO");
    l.push_back("  " + Col("Conjunto", 16) + Col("Asientos", 9, true) + Col("Líneas", 9, true) +
                Col("Debe", 18, true) + Col("Haber", 18, true) + Col("Primero", 10, true) +
                Col("Último", 10, true));
    for (const ConjuntoHoja& c : h.conjuntos)
        l.push_back("  " + Col(c.nombre, 16) + Col(std::to_string(c.asientos), 9, true) +
                    Col(std::to_string(c.lineas), 9, true) + Col(Imp(c.debe, d), 18, true) +
                    Col(Imp(c.haber, d), 18, true) + Col(Numero(c.primero), 10, true) +
                    Col(Numero(c.ultimo), 10, true));
    // The run's counts go in a second table over the same sets: the first one already takes 92 of
    // the kAncho characters, and these four columns need 53 more.
    l.push_back("");
    l.push_back("  " + Col("Líneas de la ejecución", 24) + Col("Contabilizadas", 16, true) +
                Col("Ya en el diario", 17, true) + Col("Omitidas", 10, true) +
                Col("Fallidas", 10, true));
    for (const ConjuntoHoja& c : h.conjuntos)
        l.push_back("  " + Col(c.nombre, 24) + Col(std::to_string(c.contabilizadas), 16, true) +
                    Col(std::to_string(c.yaEnDiario), 17, true) +
                    Col(std::to_string(c.omitidas), 10, true) +
                    Col(std::to_string(c.fallidas), 10, true));

    titulo("RESUMEN POR CUENTA");
    l.push_back("  " + Col("Cuenta", 13) + Col("Nombre", 34) + Col("Debe", 18, true) +
                Col("Haber", 18, true) + Col("Saldo", 18, true));
    // The totals add the amounts as they come and are rounded only when printed, so they can
    // differ in the last digit from the sum of the rounded rows above.
    double debe = 0, haber = 0;
    for (const CuentaHoja& c : h.cuentas) {
        l.push_back("  " + Col(c.cuenta, 13) + Col(c.nombre, 34) + Col(Imp(c.debe, d), 18, true) +
                    Col(Imp(c.haber, d), 18, true) + Col(Imp(c.debe - c.haber, d), 18, true));
        debe += c.debe;
        haber += c.haber;
    }
    // 47 is the width of the account and name columns together, 13 + 34, which keeps the totals
    // under their columns.
    l.push_back("  " + Col("Total", 47) + Col(Imp(debe, d), 18, true) +
                Col(Imp(haber, d), 18, true) + Col(Imp(debe - haber, d), 18, true));

    titulo("LO QUE NO ENTRÓ");
    if (h.incidencias.empty()) l.push_back("  Nada: todas las nóminas y líneas entraron.");
    for (const Incidencia& i : h.incidencias) {
        std::string resto = "  " + i.clase + ": " + i.detalle;
        // Each pass prints kAncho characters and puts the rest behind a six-space indent, so at
        // least 98 characters of text are used up and the loop ends. A text of 200 characters
        // gives one line of 104 and one of 6 + 96 = 102.
        while (Ancho(resto) > static_cast<size_t>(kAncho)) {
            const std::string cabe = Cortar(resto, static_cast<size_t>(kAncho));
            l.push_back(cabe);
            // Cortar counts characters but cabe.size() is in bytes, which is what substr needs to
            // resume at the right place.
            resto = "      " + resto.substr(cabe.size());
        }
        l.push_back(resto);
    }

    titulo("ANEXO: UNA LÍNEA POR NÓMINA");
    l.push_back(Col("Nº", 5, true) + " " + Col("Empleado", 20) + " " + Col("NIF", 10) +
                Col("Bruto", 12, true) + Col("S.S. trab.", 12, true) + Col("IRPF", 12, true) +
                Col("Líquido", 12, true) + Col("S.S. emp.", 12, true) + " " + Col("Asiento", 8));
    // A payslip with no entries shows "-"; the CSV leaves that field empty.
    for (const NominaHoja& n : h.nominas)
        l.push_back(Col(std::to_string(n.ordinal), 5, true) + " " + Col(n.empleado, 20) + " " +
                    Col(n.nif, 10) + Col(Imp(n.bruto, d), 12, true) +
                    Col(Imp(n.ssocial, d), 12, true) + Col(Imp(n.retencion, d), 12, true) +
                    Col(Imp(n.liquido, d), 12, true) + Col(Imp(n.empresa, d), 12, true) + " " +
                    Col(n.asientos.empty() ? "-" : n.asientos, 8));
    return l;
}

std::string Csv(const HojaControl& h) {
    const int d = h.decimales;
    Tabla t;
    t.Seccion("cabecera", {"campo", "valor"});
    t.Fila({"empresa", h.empresa});
    t.Fila({"nif", h.nifEmpresa});
    t.Fila({"diario", h.diario});
    t.Fila({"mes", h.mes});
    t.Fila({"fichero", h.fichero});
    t.Fila({"bytes", std::to_string(h.tamano)});
    t.Fila({"registros", std::to_string(h.registros)});
    t.Fila({"sha256", h.sha256});
    for (const auto& [conjunto, fecha] : h.fechas) t.Fila({"fecha " + conjunto, fecha});
    t.Fila({"usuario", std::to_string(h.idUsuario)});
    t.Fila({"ejecucion", h.momento});
    t.Fila({"operacion", h.operacion});
    t.Fila({"resultado", h.resultado});

    t.Seccion("totales", {"concepto", "importe"});
    t.Fila({"bruto", ImpCsv(h.totales.bruto, d)});
    t.Fila({"ss_trabajador", ImpCsv(h.totales.ssocialEmpleado, d)});
    t.Fila({"retencion", ImpCsv(h.totales.retencion, d)});
    t.Fila({"liquido", ImpCsv(h.totales.liquido, d)});
    t.Fila({"exento", ImpCsv(h.totales.exento, d)});
    t.Fila({"base_retencion", ImpCsv(h.totales.baseRetencion, d)});
    t.Fila({"ss_empresa", ImpCsv(h.totales.ssocialEmpresa, d)});

    t.Seccion("comprobaciones",
              {"comprobacion", "lado_a", "importe_a", "lado_b", "importe_b", "resultado"});
    // The verdict is the same text as in the printed sheet. A side that is not known yet leaves an
    // empty field rather than "-", so the amount column holds only amounts.
    for (const Comprobacion& c : h.comprobaciones)
        t.Fila({c.nombre, c.ladoA, ImpCsv(c.a, d), c.ladoB, c.nota ? "" : ImpCsv(c.b, d),
                Veredicto(c, d)});

    t.Seccion("nominas_descuadradas",
              {"registro", "empleado", "bruto", "ss_trabajador", "retencion", "liquido"});
    for (const NominaHoja& n : h.nominasDescuadradas)
        t.Fila({std::to_string(n.ordinal), n.empleado, ImpCsv(n.bruto, d), ImpCsv(n.ssocial, d),
                ImpCsv(n.retencion, d), ImpCsv(n.liquido, d)});

    t.Seccion("conjuntos",
              {"conjunto", "asientos", "lineas", "debe", "haber", "primer_asiento",
               "ultimo_asiento", "contabilizadas", "ya_en_diario", "omitidas", "fallidas"});
    // One row joins what Lineas splits into two tables. The entry numbers are tested before
    // calling Numero, which would give "-" for a missing one; here the field stays empty.
    for (const ConjuntoHoja& c : h.conjuntos)
        t.Fila({c.nombre, std::to_string(c.asientos), std::to_string(c.lineas), ImpCsv(c.debe, d),
                ImpCsv(c.haber, d), c.primero ? Numero(c.primero) : "",
                c.ultimo ? Numero(c.ultimo) : "", std::to_string(c.contabilizadas),
                std::to_string(c.yaEnDiario), std::to_string(c.omitidas),
                std::to_string(c.fallidas)});

    t.Seccion("cuentas", {"cuenta", "nombre", "debe", "haber", "saldo"});
    for (const CuentaHoja& c : h.cuentas)
        t.Fila({c.cuenta, c.nombre, ImpCsv(c.debe, d), ImpCsv(c.haber, d),
                ImpCsv(c.debe - c.haber, d)});

    t.Seccion("incidencias", {"clase", "detalle"});
    for (const Incidencia& i : h.incidencias) t.Fila({i.clase, i.detalle});

    t.Seccion("nominas", {"registro", "empleado", "numero_ss", "nif", "bruto", "ss_trabajador",
                          "retencion", "liquido", "ss_empresa", "asientos"});
    for (const NominaHoja& n : h.nominas)
        t.Fila({std::to_string(n.ordinal), n.empleado, n.numeroSSocial, n.nif, ImpCsv(n.bruto, d),
                ImpCsv(n.ssocial, d), ImpCsv(n.retencion, d), ImpCsv(n.liquido, d),
                ImpCsv(n.empresa, d), n.asientos});
    // The byte order mark tells a spreadsheet that the text is UTF-8.
    return "\xEF\xBB\xBF" + t.csv;
}

}  // namespace hoja
