#pragma once

#include <optional>

#include "report/Retenciones.h"

class TDatos;
namespace platform::db {
class Database;
}

// The module's window step: a Qt application when the host has none, Qt's own texts in Spanish,
// the notice dialog as the receiver of notices unless a front end has its own, and the import
// window shown modally over `datos`.
void MostrarImportacionNominas(TDatos& datos);

// The withholding report's window over the company's connection, shown modally in the same
// setting; with a period given, its figures are shown at once.
void MostrarRetenciones(platform::db::Database& db,
                        const std::optional<retenciones::Periodo>& periodo);
