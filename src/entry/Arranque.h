#pragma once

class TDatos;

// The module's window step: a Qt application when the host has none, Qt's own texts in Spanish,
// the notice dialog as the receiver of notices unless a front end has its own, and the import
// window shown modally over `datos`.
void MostrarImportacionNominas(TDatos& datos);
