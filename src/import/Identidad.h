#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "import/Conjuntos.h"
#include "platform/data/Value.h"

struct TEleccionesImportacion;
namespace platform::db {
class Sql;
}

// What one import is: one payroll (a month, or an extra pay named apart in the month text) posted
// into one journal type. Its entries carry in DOCUMENTO_DIA a reference of their set and the
// payroll, whatever the file was called: "NOM2603" (payroll accrual of March 2026), "SS2603",
// "PNOM2603", "PSS2603"; a payroll named apart adds a short tag of its name ("NOM2612-K3F").
// A counter-entry's line carries "AN" and the row id of the line it takes back.
namespace identidad {

// The references of the four sets, in the sets' order; empty when the choices give no accrual
// date.
std::array<std::string, kConjuntos> Referencias(
    const std::string& mesAnsi, const std::optional<platform::data::DateTime>& fecha);
std::array<std::string, kConjuntos> Referencias(const TEleccionesImportacion& e);

// The set a reference names, among the references of an import.
std::optional<Conjunto> ConjuntoDe(const std::array<std::string, kConjuntos>& referencias,
                                   const std::string& documento);

// Year and month of the payroll: the month its text names, in the year that puts it on or
// before the accrual date; for a text that names no month, the accrual date's month.
struct Periodo {
    int anio = 0, mes = 0;
    bool aparte = false;  // the text names no month: an extra pay, told apart by its name
};
Periodo PeriodoDe(const std::string& mesAnsi, const platform::data::DateTime& fecha);

// The import as the user reads it: "la nómina de MARZO de 2026 del diario NOM" (UTF-8).
std::string Describir(const TEleccionesImportacion& e);

// Readies `sql` to select `columnas` of the journal lines of an import (journal type and
// references), entry after entry and in line order. False, untouched, when there are no
// references.
bool LineasDeLaImportacion(platform::db::Sql& sql, const std::string& columnas,
                           int32_t idTipoDiario,
                           const std::array<std::string, kConjuntos>& referencias);

}  // namespace identidad
