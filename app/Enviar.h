#pragma once

#include <string>
#include <vector>

// `nominas enviar --informe F.pdf --para DIRECCION [--asunto TEXTO]`: sends a saved report with
// the user's mail settings. The password comes from the desktop's keyring, else from
// NOMINAS_CLAVE_CORREO, else it is asked on the terminal. Exit code 0 when sent, 1 when it could
// not be sent (the report stays where it is), 2 for a value it cannot take.
int ComandoEnviar(const std::vector<std::string>& args);
