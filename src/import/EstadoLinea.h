#pragma once

#include <string>

#include "import/ProcesoImportacion.h"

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

// The line at the data set's current record.
EstadoLinea EstadoDeLinea(const TProcesoImportacion& proceso, TmqRxMemoryData& set);
// A line given by its values; `asiento` is its entry, or null when it has none.
EstadoLinea EstadoDeLinea(double debe, double haber, const std::string& cuenta,
                          const TAsientoPrevio* asiento);

// The state in words, as a clerk reads it ("Contabilizado"); empty for a pending line.
const char* TextoEstado(EstadoLinea estado);
