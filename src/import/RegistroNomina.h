#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "import/Nomina.h"

// Layout of one record of the payroll data file: fixed 1024 bytes, amounts in hundredths.
namespace registro {

constexpr size_t kLongitud = 1024;

constexpr size_t kNumeroSSocial = 11, kLongNumeroSSocial = 12;
constexpr size_t kNombre = 23, kLongNombre = 30;
constexpr size_t kLongImporte = 7;
constexpr size_t kExento = 270;
constexpr size_t kBruto = 396;
constexpr size_t kSSocialEmpleado = 403;
constexpr size_t kRetencion = 410;
constexpr size_t kLiquido = 445;
constexpr size_t kBaseRetencion = 487;
constexpr size_t kSSocialEmpresa = 529;

// Reads a 7-character amount field: leading blanks, an optional sign, then digits only up to
// the end. Empty when malformed.
std::optional<int32_t> LeerImporte(std::string_view campo);

// The payslip a record holds.
TNomina Nomina(std::string_view registro, int32_t ordinal);

// A short piece at the end of the file that carries nothing: blanks, line breaks, NUL, Ctrl-Z.
bool RestoVacio(std::string_view resto);

// Where the records of a file lie: the first at offset 0, then one every `paso` bytes (1024 back
// to back, 1025 each followed by LF, 1026 each followed by CR LF).
struct Disposicion {
    size_t paso = kLongitud;
    uint64_t registros = 0;
};

// Reads up to n bytes at an offset; returns how many it read.
using LectorEnPosicion = std::function<size_t(uint64_t posicion, char* destino, size_t n)>;

// Why no layout fits a file.
struct FalloDisposicion {
    std::string motivo;       // UTF-8, to follow "No se puede leer el fichero de datos: "
    size_t restoNoVacio = 0;  // bytes of a final piece that is not blank, when that is the reason
};

// The layout of a file of `tamano` bytes. Fits when every record is whole, each separator is in
// place, any line break inside a record is at the same place in every record, and what follows
// the last record is a blank end: at most 16 blank bytes, or NUL and Ctrl-Z filling a block. Reads
// only the first two records, the separators, one byte per record and the final piece: never the
// whole file at once.
std::optional<Disposicion> DetectarDisposicion(uint64_t tamano, const LectorEnPosicion& leer,
                                               FalloDisposicion& fallo);

}  // namespace registro
