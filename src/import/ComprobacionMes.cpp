/*
 * Decides whether the month chosen for a payroll fits its dates and words the question when it
 * does not. The chosen name becomes a number, which is compared with the date's month and the one
 * before; an empty string means there is nothing to ask. Years are printed but not compared.
 */
#include "import/ComprobacionMes.h"

#include <cctype>
#include <cstdio>

namespace {

const char* const kMeses[] = {"ENERO",      "FEBRERO", "MARZO",     "ABRIL",
                              "MAYO",       "JUNIO",   "JULIO",     "AGOSTO",
                              "SEPTIEMBRE", "OCTUBRE", "NOVIEMBRE", "DICIEMBRE"};

}  // namespace

const char* NombreDeMes(int mes) {
    return mes >= 1 && mes <= 12 ? kMeses[mes - 1] : "";
}

// Trims blanks and upper-cases before comparing, so " marzo " becomes "MARZO", found at index 2
// and returned as 3. The casts to unsigned char matter because the cctype functions are undefined
// for negative values, which accented bytes can be.
int NumeroDeMes(const std::string& mes) {
    size_t inicio = 0, fin = mes.size();
    while (inicio < fin && std::isspace(static_cast<unsigned char>(mes[inicio]))) ++inicio;
    while (fin > inicio && std::isspace(static_cast<unsigned char>(mes[fin - 1]))) --fin;
    std::string limpio;
    for (size_t i = inicio; i < fin; ++i)
        limpio += static_cast<char>(std::toupper(static_cast<unsigned char>(mes[i])));
    for (int i = 0; i < 12; ++i)
        if (limpio == kMeses[i]) return i + 1;
    return 0;
}

namespace {

std::string NoCoincide(const std::string& mes, int anio, int mesFecha, int dia, const char* deQue) {
    const int elegido = NumeroDeMes(mes);
    if (elegido == 0 || mesFecha < 1 || mesFecha > 12) return {};
    // January wraps to December: a date in month 1 accepts ENERO and DICIEMBRE, one in month 4
    // accepts ABRIL and MARZO.
    const int anterior = mesFecha == 1 ? 12 : mesFecha - 1;
    if (elegido == mesFecha || elegido == anterior) return {};
    char fecha[16];
    std::snprintf(fecha, sizeof fecha, "%02d/%02d/%04d", dia, mesFecha, anio);
    return std::string("El mes elegido (") + kMeses[elegido - 1] + ") no coincide con la fecha " +
           deQue + " (" + fecha + ")";
}

}  // namespace

std::string AvisoMesNoCoincide(const std::string& mes, int anio, int mesFecha, int dia) {
    return NoCoincide(mes, anio, mesFecha, dia, "de la nómina");
}

std::string PreguntaMesNoCoincide(const std::string& mes, const std::optional<FechaDelMes>& nomina,
                                  const std::optional<FechaDelMes>& ssocial) {
    // Uses NoCoincide only as a yes or no, so both questions share one rule; a date not given
    // counts as matching.
    auto distinto = [&](const std::optional<FechaDelMes>& f) {
        return f && !NoCoincide(mes, f->anio, f->mes, f->dia, "").empty();
    };
    auto fecha = [](const FechaDelMes& f) {
        char b[16];
        std::snprintf(b, sizeof b, "%02d/%02d/%04d", f.dia, f.mes, f.anio);
        return std::string(b);
    };
    const bool n = distinto(nomina), ss = distinto(ssocial);
    if (!n && !ss) return {};
    // The index cannot be -1 here: a mismatch is reported only after NumeroDeMes has recognised
    // the name.
    std::string texto = std::string("El mes elegido (") + kMeses[NumeroDeMes(mes) - 1] +
                        ") no coincide con la fecha ";
    if (n) texto += "de la nómina (" + fecha(*nomina) + ")";
    if (n && ss) texto += " ni con la ";
    if (ss) texto += "de la Seguridad Social (" + fecha(*ssocial) + ")";
    return texto + ".\t\n¿Desea continuar?";
}
