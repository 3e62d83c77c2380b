#include "platform/text/Importe.h"

#include <cmath>
#include <cstdio>

namespace platform::text {

std::string Importe(double valor, int decimales) {
    if (decimales < 0) decimales = 0;
    if (decimales > 9) decimales = 9;
    char buf[400];
    // Halves away from zero first, as amounts are rounded when posted; %.*f alone would round
    // exact binary halves to even.
    const double escala = std::pow(10.0, decimales);
    const double redondeado = std::round(valor * escala) / escala;
    std::snprintf(buf, sizeof buf, "%.*f", decimales, redondeado);
    std::string s = buf;
    const bool negativo = s[0] == '-';
    if (negativo) s.erase(0, 1);
    const size_t punto = s.find('.');
    const std::string entero = s.substr(0, punto);
    std::string r;
    for (size_t i = 0; i < entero.size(); ++i) {
        if (i > 0 && (entero.size() - i) % 3 == 0) r += '.';
        r += entero[i];
    }
    if (punto != std::string::npos) r += "," + s.substr(punto + 1);
    const bool cero = r.find_first_not_of("0.,") == std::string::npos;
    return (negativo && !cero ? "-" : "") + r;
}

}  // namespace platform::text
