/*
 * Marks each command as pressable and blinking, deferring a preview's expiry while a run holds the
 * window.
 */
#include "windows/EstadoOrdenes.h"

void TEstadoOrdenes::Poner(Orden orden, bool activa, bool parpadea) {
    activas_[Indice(orden)] = activa;
    parpadea_[Indice(orden)] = parpadea;
    Avisar();
}

void TEstadoOrdenes::Obsoleta() {
    if (cargando_) return;
    if (ocupado_) {
        obsoleta_ = true;
        return;
    }
    activas_[Indice(Orden::Previsualizar)] = parpadea_[Indice(Orden::Previsualizar)] = true;
    activas_[Indice(Orden::Confirmar)] = parpadea_[Indice(Orden::Confirmar)] = false;
    // Called before AlCambiar, so the repaint sees whatever this callback changed.
    if (AlQuedarObsoleta) AlQuedarObsoleta();
    Avisar();
}

void TEstadoOrdenes::Ocupar() {
    ocupado_ = true;
    obsoleta_ = false;
    Avisar();
}

void TEstadoOrdenes::Liberar() {
    ocupado_ = false;
    if (obsoleta_) {
        obsoleta_ = false;
        // Needs ocupado_ already false, or Obsoleta would only set the mark again.
        Obsoleta();
        return;
    }
    Avisar();
}
