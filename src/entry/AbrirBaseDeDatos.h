#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TDatos;

#define NOMINAS_EXPORT __attribute__((visibility("default")))

// The module's one entry: connects to the company database, shows the import window
// modally and returns 1, always. Arguments 1, 3 to 6 and 10 to 13 are accepted and unused;
// a null string is the empty string; no string is ever written to.
extern "C" NOMINAS_EXPORT int32_t AbrirBaseDeDatos(int32_t Reservado1, int32_t IdUsuario,
                                                   int32_t Reservado3, int32_t Reservado4,
                                                   const char* Reservado5, const char* Reservado6,
                                                   const char* BaseDeDatos, const char* Usuario,
                                                   const char* Clave, const char* Reservado10,
                                                   const char* Reservado11, const char* Reservado12,
                                                   const char* Reservado13);

// The two connection lines built from the caller's user name and password.
std::vector<std::string> ParametrosConexion(const char* usuario, const char* clave);

// The window step: by default the import window shown modally on the call's data module;
// tests put their own step here.
using PasoVentana = std::function<void(TDatos&)>;
PasoVentana EstablecerPasoVentana(PasoVentana paso);
