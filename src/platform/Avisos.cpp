/*
 * Passes notices to one receiver shared by the whole process, or prints them to stderr and counts
 * them as accepted when none is installed. MostrarAviso sets the default button before calling the
 * receiver, which can then ask for it.
 */
#include "platform/Avisos.h"

#include <cstdio>

namespace {

ReceptorAvisos& Receptor() {
    static ReceptorAvisos receptor;
    return receptor;
}

}  // namespace

ReceptorAvisos InstalarReceptorAvisos(ReceptorAvisos receptor) {
    ReceptorAvisos antes = std::move(Receptor());
    Receptor() = std::move(receptor);
    return antes;
}

namespace {
BotonAviso botonPorDefecto = BotonAviso::Aceptar;
}  // namespace

bool MostrarAviso(const std::string& Mensaje, bool ConCancelar) {
    return MostrarAviso(Mensaje, ConCancelar, BotonAviso::Aceptar);
}

bool MostrarAviso(const std::string& Mensaje, bool ConCancelar, BotonAviso PorDefecto) {
    // A notice given while another is shown has its own default, and gives it back.
    struct Poner {
        BotonAviso anterior = botonPorDefecto;
        ~Poner() { botonPorDefecto = anterior; }
    } poner;
    // Without a Cancel button the default is Aceptar, whatever the caller asked for.
    botonPorDefecto = ConCancelar ? PorDefecto : BotonAviso::Aceptar;
    if (Receptor()) return Receptor()(Mensaje, ConCancelar);
    std::fprintf(stderr, "Aviso: %s\n", Mensaje.c_str());
    return true;
}

BotonAviso BotonPorDefectoDelAviso() {
    return botonPorDefecto;
}
