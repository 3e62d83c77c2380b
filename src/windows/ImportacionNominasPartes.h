#pragma once

// What the import window's own files share: the parts of its construction that its behaviour
// and its marks use too.

#include <QColor>

#include "import/EstadoLinea.h"

class TProcesoImportacion;
class TmqRxMemoryData;
struct TmqCeldaRejilla;

namespace ventana_importacion {

// The captions of "Confirmar" while it blinks; both underline the same letter, so Alt+C works
// through either.
inline constexpr const char* kConfirmar = "&Confirmar";
inline constexpr const char* kImportacion = "Importa&ción";

// The state of the line a cell belongs to.
EstadoLinea EstadoDeCelda(const TProcesoImportacion& p, Conjunto conjunto,
                          const TmqCeldaRejilla& c);

// The colours that mark a state over the alternation of employees; a pending line keeps them.
void ColoresDeEstado(EstadoLinea estado, QColor& texto, QColor& fondo);

}  // namespace ventana_importacion
