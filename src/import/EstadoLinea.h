#pragma once

#include <string>

#include "import/Asientos.h"

// What became, or will become, of one preview line: the command's status column and the window's
// marks tell the same thing.
// An unbalanced entry posted with the user's consent keeps a state of its own.
enum class EstadoLinea {
    Pendiente,
    Omitida,
    Descuadrada,
    YaEnDiario,
    Contabilizada,
    ContabilizadaDescuadrada,
    Fallida
};

// A line given by its values; `asiento` is its entry, or null when it has none.
EstadoLinea EstadoDeLinea(double debe, double haber, const std::string& cuenta,
                          const TAsientoPrevio* asiento);
inline EstadoLinea EstadoDeLinea(const TApunte& l, const TAsientoPrevio* asiento) {
    return EstadoDeLinea(l.debe, l.haber, l.cuenta, asiento);
}

// The state in words, as a clerk reads it ("Contabilizado"); empty for a pending line.
const char* TextoEstado(EstadoLinea estado);
