/*
 * Folds the case of single Windows-1252 bytes and matches LIKE patterns with that folding. A pair
 * of 256-entry tables, built on first use and constant afterwards, serves all the functions.
 * PatronAmplio widens a pattern for the database; where AmplioEsExacto is false, the rows that
 * come back still have to pass Parecido with the original pattern.
 */
#include "controls/Mayusculas.h"

#include <QString>
#include <array>

#include "platform/text/Ansi.h"

namespace mayusculas {
namespace {

struct Tablas {
    std::array<unsigned char, 256> plegado;
    // Marks only letters from 0x80 up that have a partner in the character set; a to z stay false,
    // because UPPER handles them.
    std::array<bool, 256> conCaso;
};

// Built once from the character set's own mapping and Unicode's case folding.
const Tablas& LasTablas() {
    static const Tablas t = [] {
        Tablas r;
        for (int b = 0; b < 256; ++b) {
            r.plegado[b] = static_cast<unsigned char>(b);
            r.conCaso[b] = false;
        }
        for (int b = 0x80; b < 256; ++b) {
            const QString c = QString::fromStdString(
                platform::text::AnsiToUtf8(std::string(1, static_cast<char>(b))));
            if (c.size() != 1 || c == QLatin1String("?")) continue;
            const QChar plegada = c[0].toCaseFolded();
            if (plegada == c[0]) continue;
            const std::string vuelta = platform::text::Utf8ToAnsi(QString(plegada).toStdString());
            if (vuelta.size() != 1 || vuelta == "?") continue;
            const auto destino = static_cast<unsigned char>(vuelta[0]);
            r.plegado[b] = destino;
            // Both forms are marked: Ñ (0xD1) folds to ñ (0xF1), and either one must become a
            // wildcard.
            r.conCaso[b] = r.conCaso[destino] = true;
        }
        for (int b = 'A'; b <= 'Z'; ++b) r.plegado[b] = static_cast<unsigned char>(b - 'A' + 'a');
        return r;
    }();
    return t;
}

}  // namespace

unsigned char Plegar(unsigned char c) {
    return LasTablas().plegado[c];
}

std::string PatronAmplio(std::string_view patron) {
    const Tablas& t = LasTablas();
    std::string r(patron);
    for (char& c : r) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 'a' && b <= 'z')
            c = static_cast<char>(b - 'a' + 'A');
        else if (t.conCaso[b])
            c = '_';
    }
    return r;
}

// False for "año": its wide pattern "A_O" finds "ALO" too.
bool AmplioEsExacto(std::string_view patron) {
    const Tablas& t = LasTablas();
    for (char c : patron)
        if (t.conCaso[static_cast<unsigned char>(c)]) return false;
    return true;
}

bool Parecido(std::string_view valor, std::string_view patron) {
    // Greedy matching with one point to return to: the last % seen.
    size_t v = 0, p = 0, vTras = std::string_view::npos, pTras = 0;
    while (v < valor.size()) {
        if (p < patron.size() && patron[p] == '%') {
            pTras = ++p;
            vTras = v;
        } else if (p < patron.size() &&
                   (patron[p] == '_' || Plegar(static_cast<unsigned char>(patron[p])) ==
                                            Plegar(static_cast<unsigned char>(valor[v])))) {
            ++p;
            ++v;
        } else if (vTras != std::string_view::npos) {
            // On a mismatch the last % takes in one more character: "%b" against "abcb" matches
            // the first b, fails at c and goes on to the final b.
            p = pTras;
            v = ++vTras;
        } else {
            return false;
        }
    }
    while (p < patron.size() && patron[p] == '%') ++p;
    return p == patron.size();
}

}  // namespace mayusculas
