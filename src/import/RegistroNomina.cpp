#include "import/RegistroNomina.h"

namespace registro {

std::optional<int32_t> LeerImporte(std::string_view campo) {
    size_t i = 0;
    while (i < campo.size() && campo[i] == ' ') ++i;
    bool negativo = false;
    if (i < campo.size() && (campo[i] == '+' || campo[i] == '-')) {
        negativo = campo[i] == '-';
        ++i;
    }
    if (i == campo.size()) return std::nullopt;
    int64_t valor = 0;
    for (; i < campo.size(); ++i) {
        const char c = campo[i];
        if (c < '0' || c > '9') return std::nullopt;
        valor = valor * 10 + (c - '0');
        if (valor > INT32_MAX) return std::nullopt;
    }
    return static_cast<int32_t>(negativo ? -valor : valor);
}

bool ConvertirPaso(std::string_view registro, std::initializer_list<CampoImporte> campos) {
    for (const CampoImporte& c : campos) *c.destino = 0;
    for (const CampoImporte& c : campos) {
        std::string_view campo = c.posicion < registro.size()
                                     ? registro.substr(c.posicion, kLongImporte)
                                     : std::string_view();
        std::optional<int32_t> v = LeerImporte(campo);
        if (!v) return false;
        *c.destino = *v;
    }
    return true;
}

bool RestoVacio(std::string_view resto) {
    for (char c : resto)
        if (c != ' ' && c != '\r' && c != '\n' && c != '\0' && c != '\x1a') return false;
    return true;
}

}  // namespace registro
