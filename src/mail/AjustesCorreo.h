#pragma once

#include <optional>
#include <string>
#include <vector>

#include "mail/Smtp.h"

// The user's mail settings and address book, kept in the user's configuration folder
// (~/.config/nominas: correo.ini and libreta.csv); the password only in the desktop's keyring.
namespace correo {

struct Ajustes {
    Servidor servidor;              // its password is never stored here
    std::string nombre, direccion;  // the sender
};

// The folder, made when missing on saving.
std::string Carpeta();

// Nothing when no settings were saved yet.
std::optional<Ajustes> CargarAjustes();
bool GuardarAjustes(const Ajustes& a, std::string& error);

// The keyring: the password of the settings' user on their server.
enum class Llavero { Hecho, SinClave, NoDisponible };
Llavero LeerClave(const Servidor& s, std::string& clave, std::string& error);
Llavero GuardarClave(const Servidor& s, const std::string& clave, std::string& error);

struct Contacto {
    std::string nombre, direccion, empresa;
};
std::vector<Contacto> CargarLibreta();
bool GuardarLibreta(const std::vector<Contacto>& libreta, std::string& error);

}  // namespace correo
