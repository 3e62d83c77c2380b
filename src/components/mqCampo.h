#pragma once

#include <string>

namespace platform::data {
class Field;
}

// Per-field descriptor of a query or in-memory set. Its attributes keep their starting values;
// nothing in the module reads or changes them.
class TmqCampo {
  public:
    explicit TmqCampo(platform::data::Field* campo) : Campo(campo) {}

    platform::data::Field* Campo;
    int Ancho = 4;
    std::string Mascara = "*";
    int Posicion = 0;
    int Orden = 0;
    int Grupo = 0;
    bool Visible = true;
    std::string Titulo;
    std::string Formato;
    std::string Ayuda;
    bool Obligatorio = false;
    int Marca = 0;
};
