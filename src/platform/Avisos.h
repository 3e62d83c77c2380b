#pragma once

#include <functional>
#include <string>

// Notices to the user. A receiver installed by a front end (the notice dialog, the batch
// command's stderr, a test's recorder) gets each message; it returns true for "accept".
using ReceptorAvisos = std::function<bool(const std::string& mensaje, bool conCancelar)>;
ReceptorAvisos InstalarReceptorAvisos(ReceptorAvisos receptor);
bool MostrarAviso(const std::string& Mensaje, bool ConCancelar = false);
// The button Enter presses in a question. "Cancelar" for one whose acceptance must be chosen,
// not fallen into.
enum class BotonAviso { Aceptar, Cancelar };
bool MostrarAviso(const std::string& Mensaje, bool ConCancelar, BotonAviso PorDefecto);
// The default button of the notice being given; a receiver reads it while it shows one.
BotonAviso BotonPorDefectoDelAviso();
