#pragma once

#include <string>
#include <vector>

// `nominas retenciones`: the withholding figures of a period and their checks, from the books.
// The arguments follow the verb. Returns the process exit code: 0 when every check holds, 1 when
// one fails or the books cannot be read, 2 for a value it cannot take.
int ComandoRetenciones(const std::vector<std::string>& args);
