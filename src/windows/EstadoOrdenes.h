#pragma once

#include <functional>

// The commands of the import window, in the order of its tool bar.
enum class Orden { SeleccionDatos, Previsualizar, Confirmar, Cerrar, Anular };

// Which commands of the import window can be pressed and which blink, and how a run holds them:
// while a reading or a posting goes on every command is held, the run decides what follows, and
// a choice changed meanwhile puts the preview out of date once the run has ended. No widgets: the
// window paints it from `AlCambiar`.
class TEstadoOrdenes {
  public:
    // Called after every change of what the window shows.
    std::function<void()> AlCambiar;
    // Called as the preview is put out of date (when a run that was going on has ended).
    std::function<void()> AlQuedarObsoleta;

    // What the window shows now: nothing can be pressed while a run goes on.
    bool Activa(Orden orden) const { return !ocupado_ && activas_[Indice(orden)]; }
    bool Parpadea(Orden orden) const { return !ocupado_ && parpadea_[Indice(orden)]; }
    // What the window shows once no run holds it.
    bool Decidida(Orden orden) const { return activas_[Indice(orden)]; }
    bool Ocupado() const { return ocupado_; }

    // "Previsualizar" and "Confirmar" blink while they can be pressed; "Anular" never blinks.
    void Previsualizar(bool activa) { Poner(Orden::Previsualizar, activa, activa); }
    void Confirmar(bool activa) { Poner(Orden::Confirmar, activa, activa); }
    void Anular(bool activa) { Poner(Orden::Anular, activa, false); }

    // Filling the controls when the window opens: their changes are not the user's choices.
    void Cargando(bool cargando) { cargando_ = cargando; }

    // A choice the preview depends on changed: "Previsualizar" on, "Confirmar" off; during a run
    // it takes effect when the run ends.
    void Obsoleta();

    // A run starts, and ends.
    void Ocupar();
    void Liberar();

  private:
    static int Indice(Orden orden) { return static_cast<int>(orden); }
    void Poner(Orden orden, bool activa, bool parpadea);
    void Avisar() const {
        if (AlCambiar) AlCambiar();
    }

    // Nothing to confirm until a preview.
    bool activas_[5] = {true, true, false, true, false};
    bool parpadea_[5] = {};
    bool ocupado_ = false;
    bool cargando_ = false;
    bool obsoleta_ = false;
};
