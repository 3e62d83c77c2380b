/*
 * Formats numbers by picture and quotes CSV fields. FormatFloat splits the picture into sections,
 * picks one by the sign of the value and has Aplicar lay out the digits; Importe is the same path
 * with a fixed picture and separators. Aplicar works on the magnitude alone, so the sign is added
 * by FormatFloat or comes from the text of the negative section.
 */
#include "platform/text/Formato.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace formato {
namespace {

// A ";" inside quotes does not split. The quotes are kept for Aplicar to interpret, and the result
// has at least one section, even if empty.
std::vector<std::string> Secciones(const std::string& f) {
    std::vector<std::string> s(1);
    char comilla = 0;
    for (char c : f) {
        if (comilla) {
            if (c == comilla) comilla = 0;
            s.back() += c;
        } else if (c == '"' || c == '\'') {
            comilla = c;
            s.back() += c;
        } else if (c == ';') {
            s.emplace_back();
        } else {
            s.back() += c;
        }
    }
    return s;
}

std::string Aplicar(const std::string& sec, double v, char sepMiles, char sepDecimal) {
    // Where the digit placeholders are, and what they ask for.
    int primero = -1, ultimo = -1, punto = -1;
    bool miles = false;
    char comilla = 0;
    for (int i = 0; i < static_cast<int>(sec.size()); ++i) {
        char c = sec[static_cast<size_t>(i)];
        if (comilla) {
            if (c == comilla) comilla = 0;
            continue;
        }
        if (c == '"' || c == '\'') {
            comilla = c;
        } else if (c == '0' || c == '#') {
            if (primero < 0) primero = i;
            ultimo = i;
        } else if (c == '.' && punto < 0 && primero >= 0) {
            punto = i;
            ultimo = std::max(ultimo, i);
        } else if (c == ',' && primero >= 0 && punto < 0) {
            // A picture may open with the point: ".00" asks for no integer digit, so 0.5 gives
            // ".50".
            miles = true;
        } else if (c == '.' && punto < 0 && primero < 0) {
            punto = i;
            primero = i;
            ultimo = i;
        }
    }
    // Copies the text in [desde, hasta) without its quote marks.
    auto literal = [&](int desde, int hasta) {
        std::string r;
        char q = 0;
        for (int i = desde; i < hasta; ++i) {
            char c = sec[static_cast<size_t>(i)];
            if (q) {
                if (c == q)
                    q = 0;
                else
                    r += c;
            } else if (c == '"' || c == '\'') {
                q = c;
            } else {
                r += c;
            }
        }
        return r;
    };
    // A section without placeholders is plain text, and the value is not shown.
    if (primero < 0) return literal(0, static_cast<int>(sec.size()));

    // For "#,##0.0#" this gives enterosMin 1, decMax 2 and decMin 1, so 2.5 shows as "2.5" and
    // 2.25 keeps both decimals.
    int enterosMin = 0, decMin = 0, decMax = 0;
    for (int i = primero; i <= ultimo; ++i) {
        char c = sec[static_cast<size_t>(i)];
        if (punto >= 0 && i > punto) {
            if (c == '0' || c == '#') ++decMax;
        } else if (c == '0') {
            ++enterosMin;
        }
    }
    // Required places after the point are the leading zeros of the picture.
    for (int i = punto + 1; punto >= 0 && i <= ultimo && sec[static_cast<size_t>(i)] == '0'; ++i)
        ++decMin;

    const double escala = std::pow(10.0, decMax);
    // Adding a half and taking the floor of the magnitude rounds halves away from zero: 0.125 with
    // two decimals becomes 12.5, then 13, then 0.13.
    const long double redondeado =
        std::floor(static_cast<long double>(std::fabs(v)) * escala + 0.5L) / escala;
    // The largest double has 309 integer digits, which leaves room for the decimals.
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*Lf", decMax, redondeado);
    std::string texto = buf;
    std::string ent = texto, dec;
    if (auto p = texto.find('.'); p != std::string::npos) {
        ent = texto.substr(0, p);
        dec = texto.substr(p + 1);
    }
    while (static_cast<int>(dec.size()) > decMin && !dec.empty() && dec.back() == '0')
        dec.pop_back();
    // Drop the leading zero when no integer place is required.
    if (ent == "0" && enterosMin == 0) ent.clear();
    while (static_cast<int>(ent.size()) < enterosMin) ent.insert(ent.begin(), '0');
    // Runs after zero padding, so padded zeros are grouped too: 5 in "0,000" gives "0,005". A zero
    // sepMiles turns grouping off.
    if (miles && sepMiles) {
        std::string g;
        int n = static_cast<int>(ent.size());
        for (int i = 0; i < n; ++i) {
            // A separator goes where a multiple of three digits remains: in "1234567", before the
            // 2 and the 5.
            if (i > 0 && (n - i) % 3 == 0) g += sepMiles;
            g += ent[static_cast<size_t>(i)];
        }
        ent = g;
    }
    std::string numero = ent;
    // With no decimals left the point goes too: 3 in "0.##" gives "3".
    if (!dec.empty()) numero += sepDecimal + dec;
    // The number replaces everything from the first to the last placeholder.
    return literal(0, primero) + numero + literal(ultimo + 1, static_cast<int>(sec.size()));
}

}  // namespace

std::string FormatFloat(const std::string& formato, double valor, char sepMiles, char sepDecimal) {
    if (formato.empty()) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.15g", valor);
        std::string s = buf;
        for (char& c : s)
            if (c == '.') c = sepDecimal;
        return s;
    }
    auto sec = Secciones(formato);
    const bool negativo = valor < 0;
    // An empty zero or negative section falls through to the first one.
    if (valor == 0 && sec.size() >= 3 && !sec[2].empty())
        return Aplicar(sec[2], 0, sepMiles, sepDecimal);
    // No minus is added here: "0.00;(0.00)" shows -3.5 as "(3.50)".
    if (negativo && sec.size() >= 2 && !sec[1].empty())
        return Aplicar(sec[1], valor, sepMiles, sepDecimal);
    std::string r = Aplicar(sec[0], valor, sepMiles, sepDecimal);
    // A value that rounds to zero loses its sign.
    bool hayDigito = false;
    for (char c : r) hayDigito = hayDigito || (c >= '1' && c <= '9');
    // The sign goes before any leading text of the section.
    if (negativo && hayDigito) r.insert(0, "-");
    return r;
}

// Zero or negative decimales gives a picture with no point.
std::string FormatoImporte(int decimales) {
    std::string f = "#,##0";
    if (decimales > 0) f += "." + std::string(static_cast<size_t>(decimales), '0');
    return f;
}

std::string Importe(double valor, int decimales) {
    return FormatFloat(FormatoImporte(decimales), valor, '.', ',');
}

std::string CampoCsv(const std::string& utf8, char separador) {
    // The separator joins the characters searched for, so with ';' a field holding just a comma
    // stays unquoted.
    if (utf8.find_first_of(std::string("\"\r\n") + separador) == std::string::npos) return utf8;
    std::string s = "\"";
    for (char ch : utf8) {
        if (ch == '"') s += '"';
        s += ch;
    }
    return s + "\"";
}

}  // namespace formato
