#pragma once

#include <string>
#include <vector>

// `nominas lote LISTA.csv [--paralelo N] [--confirmar] [--resumen FICHERO.csv] [--aceptar-...]`:
// the month of many companies, one line of the list each, several at once. The arguments
// follow the verb. Returns the process exit code: 0 when every company ended posted, already
// in the journal or (without --confirmar) previewed; otherwise the highest of the companies'.
int ComandoLote(const std::vector<std::string>& args);
