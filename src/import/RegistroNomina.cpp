/*
 * Turns the raw bytes of the payroll data file into payslips and works out how its records are
 * laid out. DetectarDisposicion gets the file size and a reader by position, and answers with the
 * distance between records and their number, or with the reason no layout fits. Nomina then cuts
 * one record into fields at fixed offsets and reads its amounts with LeerImporte. The functions
 * share no state, and a malformed amount or file comes back as an empty optional.
 */
#include "import/RegistroNomina.h"

#include <algorithm>
#include <vector>

namespace registro {

// Blanks are accepted only in front: "  +1234" gives 1234, which is 12.34, while "  1234 " is
// refused for its last character.
std::optional<int32_t> LeerImporte(std::string_view campo) {
    size_t i = 0;
    while (i < campo.size() && campo[i] == ' ') ++i;
    bool negativo = false;
    if (i < campo.size() && (campo[i] == '+' || campo[i] == '-')) {
        negativo = campo[i] == '-';
        ++i;
    }
    // A blank field or a lone sign is refused rather than read as zero.
    if (i == campo.size()) return std::nullopt;
    int64_t valor = 0;
    for (; i < campo.size(); ++i) {
        const char c = campo[i];
        if (c < '0' || c > '9') return std::nullopt;
        valor = valor * 10 + (c - '0');
        // Checked after each digit, so the 64-bit value cannot overflow however long the field.
        // The limit applies before the sign, so the negation always fits.
        if (valor > INT32_MAX) return std::nullopt;
    }
    return static_cast<int32_t>(negativo ? -valor : valor);
}

TNomina Nomina(std::string_view r, int32_t ordinal) {
    // substr throws when it starts past the end, so a field beyond a short record becomes an empty
    // view and yields no amount.
    auto importe = [r](size_t posicion) {
        return LeerImporte(posicion < r.size() ? r.substr(posicion, kLongImporte)
                                               : std::string_view());
    };
    // The bytes are kept as they come, padding blanks included.
    auto texto = [r](size_t posicion, size_t longitud) {
        return posicion < r.size() ? std::string(r.substr(posicion, longitud)) : std::string();
    };
    TNomina n;
    n.ordinal = ordinal;
    n.numeroSSocial = texto(kNumeroSSocial, kLongNumeroSSocial);
    n.nombre = texto(kNombre, kLongNombre);
    n.exento = importe(kExento);
    n.bruto = importe(kBruto);
    n.ssocialEmpleado = importe(kSSocialEmpleado);
    n.retencion = importe(kRetencion);
    n.liquido = importe(kLiquido);
    n.baseRetencion = importe(kBaseRetencion);
    n.ssocialEmpresa = importe(kSSocialEmpresa);
    return n;
}

// An empty piece counts as blank.
bool RestoVacio(std::string_view resto) {
    for (char c : resto)
        if (c != ' ' && c != '\r' && c != '\n' && c != '\0' && c != '\x1a') return false;
    return true;
}

namespace {

// The step from one record to the next already includes the separator's length.
struct Candidata {
    size_t paso;
    std::string_view separador;
};
// Line-separated layouts first: a separator found after every record is strong evidence, while
// records back to back have no mark of their own.
constexpr Candidata kCandidatas[] = {
    {kLongitud + 2, "\r\n"}, {kLongitud + 1, "\n"}, {kLongitud, ""}};

// What may follow the last record: a few blank bytes (line breaks, spaces, an end-of-file mark),
// or any number of NUL or Ctrl-Z filling a block. A longer run of spaces or line breaks is more
// likely the end of a record that does not start where it should.
bool FinalEnBlanco(std::string_view resto) {
    constexpr size_t kPocos = 16;
    if (!RestoVacio(resto)) return false;
    return resto.size() <= kPocos ||
           resto.find_first_not_of(std::string_view("\0\x1a", 2)) == std::string_view::npos;
}

// Offsets of the line feeds inside one record.
std::vector<size_t> Saltos(std::string_view r) {
    std::vector<size_t> v;
    for (size_t p = r.find('\n'); p != std::string_view::npos; p = r.find('\n', p + 1))
        v.push_back(p);
    return v;
}

}  // namespace

// Tries each candidate in turn and returns the first that passes the tests, from the cheapest to
// those that read along the file. A short read at any point overrides the other reasons, since the
// size no longer holds.
std::optional<Disposicion> DetectarDisposicion(uint64_t tamano, const LectorEnPosicion& leer,
                                               FalloDisposicion& fallo) {
    fallo = FalloDisposicion{};
    bool corto = false;
    auto Leer = [&](uint64_t posicion, size_t n) {
        std::string s(n, '\0');
        const size_t leidos = leer(posicion, s.data(), n);
        if (leidos < n) corto = true;
        s.resize(std::min(leidos, n));
        return s;
    };
    // Enough for two records in the widest layout, so the first two can be compared under each
    // candidate without reading again.
    const std::string cabeza =
        Leer(0, static_cast<size_t>(std::min<uint64_t>(tamano, kCandidatas[0].paso + kLongitud)));
    if (corto) {
        fallo.motivo = "el fichero ha cambiado de tamaño mientras se leía";
        return std::nullopt;
    }
    // A mark in front would shift each field by its 2 or 3 bytes, so the file is refused instead
    // of being read askew.
    for (std::string_view marca : {std::string_view("\xEF\xBB\xBF"), std::string_view("\xFF\xFE"),
                                   std::string_view("\xFE\xFF")}) {
        if (std::string_view(cabeza).substr(0, marca.size()) == marca) {
            fallo.motivo = "empieza con una marca de codificación de texto de " +
                           std::to_string(marca.size()) + " bytes delante del primer registro";
            return std::nullopt;
        }
    }
    if (tamano < kLongitud) {
        // A blank or empty file is valid, with zero records.
        if (FinalEnBlanco(cabeza)) return Disposicion{kLongitud, 0};
        fallo.motivo = "tiene " + std::to_string(tamano) +
                       " bytes, menos que un registro de 1024, y no son un final en blanco";
        fallo.restoNoVacio = static_cast<size_t>(tamano);
        return std::nullopt;
    }

    std::string motivoSeparador, motivoPlano;
    size_t restoPlano = 0;
    for (const Candidata& c : kCandidatas) {
        if (corto) break;
        const bool plano = c.separador.empty();
        // The last record needs no separator after it: 3076 bytes at a step of 1026 give (3076 -
        // 1024) / 1026 + 1 = 3 records.
        const uint64_t n = (tamano - kLongitud) / c.paso + 1;
        if (!plano && n < 2) continue;  // one record reads the same in every layout
        const std::string_view r0 = std::string_view(cabeza).substr(0, kLongitud);
        const std::vector<size_t> saltos = Saltos(r0);
        // Line feeds at different places in records 1 and 2 show that the step is wrong.
        if (n >= 2 && saltos != Saltos(std::string_view(cabeza).substr(c.paso, kLongitud))) {
            if (plano)
                motivoPlano =
                    "los saltos de línea no están en el mismo sitio en los registros 1 y 2";
            continue;
        }
        uint64_t distinto = 0;  // first record (from 1) that breaks the layout
        for (uint64_t i = 0; !distinto && !plano && i + 1 < n; ++i)
            if (Leer(i * c.paso + kLongitud, c.separador.size()) != c.separador) distinto = i + 1;
        if (distinto) {
            // Kept only when at least the first separator was in place; a mismatch right after
            // record 1 just means the file does not use that layout.
            if (distinto > 1 && motivoSeparador.empty())
                motivoSeparador = "el registro " + std::to_string(distinto) +
                                  " no va seguido del salto de línea que sigue a los anteriores";
            continue;
        }
        // Records 1 and 2 were compared whole; from the third on, one byte at the last line feed's
        // place is enough to notice a shift.
        for (uint64_t i = 2; !distinto && !saltos.empty() && i < n; ++i)
            if (Leer(i * c.paso + saltos.back(), 1) != "\n") distinto = i + 1;
        if (distinto) {
            if (plano)
                motivoPlano = "el salto de línea del registro " + std::to_string(distinto) +
                              " no está en el mismo sitio que en el primero";
            continue;
        }
        // What is left is shorter than one step, so it is read in one go. For 3078 bytes at a step
        // of 1026, fin is 3076 and the rest is the final CR LF.
        const uint64_t fin = (n - 1) * c.paso + kLongitud;
        const std::string resto = Leer(fin, static_cast<size_t>(tamano - fin));
        if (!FinalEnBlanco(resto)) {
            if (plano) {
                restoPlano = resto.size();
                motivoPlano = "termina en un trozo de " + std::to_string(resto.size()) +
                              (RestoVacio(resto) ? " bytes en blanco, más largo que un final de "
                                                   "fichero"
                                                 : " bytes que no está en blanco") +
                              " (un registro incompleto, o registros que no empiezan donde deben)";
            }
            continue;
        }
        if (corto) break;
        return Disposicion{c.paso, n};
    }
    if (corto) {
        fallo.motivo = "el fichero ha cambiado de tamaño mientras se leía";
    } else if (!motivoSeparador.empty()) {
        // A separator that broke off midway explains more than the failure of the back-to-back
        // layout, so it is preferred.
        fallo.motivo = motivoSeparador;
    } else {
        fallo.motivo = motivoPlano;
        fallo.restoNoVacio = restoPlano;
    }
    return std::nullopt;
}

}  // namespace registro
