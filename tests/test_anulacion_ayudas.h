// The journal read back as entries, and the checks every take-back must pass whatever moment it
// stopped at: whole counter-entries, each the mirror of the entry it reverses, taken back once.
#pragma once

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/BaseDePruebas.h"

namespace prueba {

// "ANULACIÓN " in ANSI.
inline const std::string kAnulacion = "ANULACI\xD3N ";

struct LineaDiario {
    int linea = 0, id = 0;
    std::string fecha, cuenta, concepto, documento, enlazado;
    double debe = 0, haber = 0;
};

struct AsientoDiario {
    std::vector<LineaDiario> lineas;
    // The number of the entry it takes back, when it is a counter-entry.
    std::optional<int> anula;
};

using Clave = std::pair<int, int>;  // TIPOX_DIA, NUMASIENTOREORDENADO_DIA

inline double Numero(const std::string& texto) {
    return texto.empty() ? 0.0 : std::stod(texto);
}

// A counter-entry's lines name the row ids of the lines they reverse ("AN" and the id); its
// `anula` is the number of the entry those lines belong to.
inline std::map<Clave, AsientoDiario> LeerDiario(const std::string& base) {
    std::map<Clave, AsientoDiario> diario;
    std::map<int, Clave> dondeEsta;  // by row id
    std::map<Clave, int> primeraAnulada;
    for (const auto& f : BaseDePruebas::Consultar(
             base,
             "SELECT TIPOX_DIA, NUMASIENTOREORDENADO_DIA, LINEA_DIA, IDDIARIO_DIA, "
             "FECHAASIENTO_DIA, CUENTA_DIA, CONCEPTONOMBRE_DIA, DOCUMENTO_DIA, "
             "DOCUMENTOENLAZADO_DIA, IMPORTEDEBE_DIA, IMPORTEHABER_DIA FROM DIARIO "
             "ORDER BY 1, 2, 3")) {
        LineaDiario l{std::stoi(f[2]), std::stoi(f[3]), f[4], f[5], f[6], f[7], f[8],
                      Numero(f[9]),    Numero(f[10])};
        const Clave clave{std::stoi(f[0]), std::stoi(f[1])};
        AsientoDiario& a = diario[clave];
        dondeEsta[l.id] = clave;
        if (a.lineas.empty() && l.concepto.rfind(kAnulacion, 0) == 0 &&
            l.documento.rfind("AN", 0) == 0)
            primeraAnulada[clave] = std::stoi(l.documento.substr(2));
        a.lineas.push_back(std::move(l));
    }
    for (const auto& [clave, id] : primeraAnulada)
        if (dondeEsta.count(id)) diario[clave].anula = dondeEsta[id].second;
    return diario;
}

inline int Contraasientos(const std::map<Clave, AsientoDiario>& diario) {
    int n = 0;
    for (const auto& [clave, a] : diario)
        if (a.anula) ++n;
    return n;
}

// What is wrong with the counter-entries of a journal; empty when each one is whole, balances,
// mirrors line by line the entry it names (same account and line, debit and credit swapped, the
// concept behind "ANULACIÓN ") and no entry is taken back twice.
inline std::vector<std::string> FallosContraasientos(const std::map<Clave, AsientoDiario>& diario) {
    std::vector<std::string> fallos;
    std::map<Clave, int> veces;
    for (const auto& [clave, a] : diario) {
        if (!a.anula) continue;
        const std::string nombre =
            "contraasiento " + std::to_string(clave.first) + "-" + std::to_string(clave.second);
        const Clave anulado{clave.first, *a.anula};
        const auto o = diario.find(anulado);
        if (o == diario.end() || o->second.anula) {
            fallos.push_back(nombre + ": no anula un asiento del diario");
            continue;
        }
        if (++veces[anulado] > 1) fallos.push_back(nombre + ": el asiento ya estaba anulado");
        const std::vector<LineaDiario>& lo = o->second.lineas;
        if (a.lineas.size() != lo.size()) {
            fallos.push_back(nombre + ": " + std::to_string(a.lineas.size()) + " líneas de " +
                             std::to_string(lo.size()));
            continue;
        }
        double debe = 0, haber = 0;
        for (size_t i = 0; i < lo.size(); ++i) {
            const LineaDiario& c = a.lineas[i];
            debe += c.debe;
            haber += c.haber;
            if (c.linea != lo[i].linea || c.cuenta != lo[i].cuenta ||
                std::fabs(c.debe - lo[i].haber) > 0.005 ||
                std::fabs(c.haber - lo[i].debe) > 0.005 ||
                c.concepto != (kAnulacion + lo[i].concepto).substr(0, 50) ||
                c.documento != "AN" + std::to_string(lo[i].id))
                fallos.push_back(nombre + ": la línea " + std::to_string(c.linea) +
                                 " no es la inversa de la anulada");
        }
        if (std::fabs(debe - haber) > 0.005) fallos.push_back(nombre + ": descuadrado");
    }
    return fallos;
}

// What is wrong with the withholding rows of the counter-entries; empty when each wage line of
// a counter-entry whose reversed line has a row has one row too, linked to it, with the same
// employee and the amounts negated.
inline std::vector<std::string> FallosLibroContraasientos(
    const std::string& base, const std::map<Clave, AsientoDiario>& diario) {
    std::map<int, std::vector<std::vector<std::string>>> porLinea;
    for (auto& f : BaseDePruebas::Consultar(
             base,
             "SELECT ID_DIARIO_IRPF, NIF_IRPF, CUENTA_IRPF, BASERETENCION_IRPF, "
             "IMPORTERETENCION_IRPF, BASEEXENTA_IRPF, SEGURIDADSOCIAL_IRPF FROM RETENCIONESIRPF"))
        if (!f[0].empty()) porLinea[std::stoi(f[0])].push_back(f);
    std::vector<std::string> fallos;
    for (const auto& [clave, a] : diario) {
        if (!a.anula) continue;
        const auto o = diario.find({clave.first, *a.anula});
        if (o == diario.end() || o->second.lineas.size() != a.lineas.size()) continue;
        for (size_t i = 0; i < a.lineas.size(); ++i) {
            const std::string nombre = "contraasiento " + std::to_string(clave.second) +
                                       ", línea " + std::to_string(a.lineas[i].linea);
            const auto& anulado = porLinea[o->second.lineas[i].id];
            const auto& contra = porLinea[a.lineas[i].id];
            if (anulado.size() != contra.size() || anulado.size() > 1) {
                fallos.push_back(nombre + ": " + std::to_string(contra.size()) +
                                 " apuntes del libro frente a " + std::to_string(anulado.size()));
                continue;
            }
            if (anulado.empty()) continue;
            const auto& fo = anulado[0];
            const auto& fc = contra[0];
            bool bien = fo[1] == fc[1] && fo[2] == fc[2];
            for (size_t c = 3; c < fo.size(); ++c)
                bien = bien && std::fabs(Numero(fo[c]) + Numero(fc[c])) < 0.005;
            if (!bien) fallos.push_back(nombre + ": el apunte del libro no es el anulado negado");
        }
    }
    return fallos;
}

}  // namespace prueba
