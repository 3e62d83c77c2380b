/*
 * Derives a line's state from its own values and its entry's state, then puts that state into
 * words. The checks run from the line to the entry, and the first that applies decides.
 */
#include "import/EstadoLinea.h"

EstadoLinea EstadoDeLinea(double debe, double haber, const std::string& cuenta,
                          const TAsientoPrevio* asiento) {
    // Comes before the entry's state: an omitted line still reads Omitida when the rest of its
    // entry was posted.
    if (TApunte::LineaOmitida(debe, haber, cuenta)) return EstadoLinea::Omitida;
    if (!asiento) return EstadoLinea::Pendiente;
    switch (asiento->estado) {
        case EstadoAsiento::YaEnDiario:
            return EstadoLinea::YaEnDiario;
        case EstadoAsiento::Contabilizado:
            return asiento->Descuadrado() ? EstadoLinea::ContabilizadaDescuadrada
                                          : EstadoLinea::Contabilizada;
        case EstadoAsiento::Fallido:
            return EstadoLinea::Fallida;
        // Leaves the switch so that balance decides below; entries already in the journal or
        // failed return without that test.
        case EstadoAsiento::Pendiente:
            break;
    }
    return asiento->Descuadrado() ? EstadoLinea::Descuadrada : EstadoLinea::Pendiente;
}

const char* TextoEstado(EstadoLinea estado) {
    switch (estado) {
        case EstadoLinea::Omitida:
            return "Omitida";
        case EstadoLinea::Descuadrada:
            return "Descuadrado";
        case EstadoLinea::YaEnDiario:
            return "Ya en el diario";
        case EstadoLinea::Contabilizada:
            return "Contabilizado";
        case EstadoLinea::ContabilizadaDescuadrada:
            return "Contabilizado descuadrado";
        case EstadoLinea::Fallida:
            return "Fallido";
        case EstadoLinea::Pendiente:
            break;
    }
    return "";
}
