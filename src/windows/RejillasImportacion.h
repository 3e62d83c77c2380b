#pragma once

#include <cstdint>
#include <vector>

#include "import/Asientos.h"
#include "import/Conjuntos.h"

class TDatos;
class TmqRxMemoryData;
namespace platform::data {
class DataSource;
}

// The import window's grids show the entry sets through the data module's in-memory sets, one
// per set; these fill them from the import's entries.
TmqRxMemoryData& DatosDe(TDatos& datos, Conjunto c);
platform::data::DataSource& FuenteDe(TDatos& datos, Conjunto c);
// The set a grid's data belongs to; none for another data set.
std::optional<Conjunto> ConjuntoDe(const TDatos& datos, const TmqRxMemoryData& set);
// Empties the in-memory set and puts in it, one record per line, the entries' lines.
void LlenarRejilla(TmqRxMemoryData& set, const std::vector<TAsientoPrevio>& asientos);
// Appends one entry's lines, those from `desde` up to `hasta` (not included), to the open set.
void AnadirARejilla(TmqRxMemoryData& set, const TAsientoPrevio& asiento, size_t desde = 0,
                    size_t hasta = SIZE_MAX);
