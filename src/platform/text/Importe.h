#pragma once

#include <string>

namespace platform::text {

// An amount as Spanish accounts show it: thousands with a point, the decimals after a comma
// ("1.234.567,89", "-12,50"), rounded half away from zero to the given decimals.
std::string Importe(double valor, int decimales = 2);

}  // namespace platform::text
