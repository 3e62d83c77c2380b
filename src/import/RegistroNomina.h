#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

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

// One conversion step: each field in order lands in its output (in hundredths) starting from 0;
// the first malformed field stops the step, leaving it and the ones after at 0.
// Returns false when a field was malformed.
struct CampoImporte {
    size_t posicion;
    int32_t* destino;
};
bool ConvertirPaso(std::string_view registro, std::initializer_list<CampoImporte> campos);

// A short piece at the end of the file that carries nothing: blanks, line breaks, NUL, Ctrl-Z.
bool RestoVacio(std::string_view resto);

}  // namespace registro
