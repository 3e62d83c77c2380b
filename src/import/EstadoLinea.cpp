#include "import/EstadoLinea.h"

#include "components/mqRxMemoryData.h"

EstadoLinea EstadoDeLinea(double debe, double haber, const std::string& cuenta,
                          const TAsientoPrevio* asiento) {
    if (TProcesoImportacion::LineaOmitida(debe, haber, cuenta)) return EstadoLinea::Omitida;
    if (!asiento) return EstadoLinea::Pendiente;
    switch (asiento->estado) {
        case EstadoAsiento::YaEnDiario:
            return EstadoLinea::YaEnDiario;
        case EstadoAsiento::Contabilizado:
            return asiento->Descuadrado() ? EstadoLinea::ContabilizadaDescuadrada
                                          : EstadoLinea::Contabilizada;
        case EstadoAsiento::Fallido:
            return EstadoLinea::Fallida;
        case EstadoAsiento::Pendiente:
            break;
    }
    return asiento->Descuadrado() ? EstadoLinea::Descuadrada : EstadoLinea::Pendiente;
}

EstadoLinea EstadoDeLinea(const TProcesoImportacion& proceso, TmqRxMemoryData& set) {
    const TAsientoPrevio* a =
        proceso.AsientoDe(set, set.FieldByName("TIPOX_DIA").AsString() == "0" ? 0 : 1,
                          set.FieldByName("NUMASIENTOREORDENADO_DIA").AsInteger());
    return EstadoDeLinea(set.FieldByName("IMPORTEDEBE_DIA").AsFloat(),
                         set.FieldByName("IMPORTEHABER_DIA").AsFloat(),
                         set.FieldByName("CUENTA_DIA").AsString(), a);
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
