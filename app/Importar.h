#pragma once

#include <string>
#include <vector>

// `nominas importar`: the payroll preview (and with --confirmar the posting) without a window.
// The arguments follow the verb. Returns the process exit code.
int ComandoImportar(const std::vector<std::string>& args);
