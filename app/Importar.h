#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "import/Elecciones.h"
#include "platform/data/Value.h"

// The usage of every verb of the command.
extern const char* const kUsoNominas;

// `nominas importar`: the payroll preview (and with --confirmar the posting) without a window.
// The arguments follow the verb. Returns the process exit code.
int ComandoImportar(const std::vector<std::string>& args);
// `nominas anular`: takes an import back with counter-entries; with --confirmar it posts them.
int ComandoAnular(const std::vector<std::string>& args);

// The options of `importar`, or with `anular` those of `anular`, read and checked as the verb
// takes them: dates left out take the accrual date; a month that does not match the dates is
// refused unless accepted. Throws OpcionNoValida.
struct OpcionesImportar {
    TEleccionesImportacion elecciones;
    std::string base;
    bool csv = false, confirmar = false, aceptarDescuadres = false, aceptarMes = false,
         aceptarEjercicio = false;
    int32_t idUsuario = 0;
    std::optional<platform::data::DateTime> fechaAnulacion;
    std::string informe, informeCsv;  // the control sheet's PDF and CSV
};
OpcionesImportar LeerOpcionesImportar(const std::vector<std::string>& args, bool anular = false);

// Strict reading of the command's option values, for every verb. Each refusal is an
// OpcionNoValida whose text is one line naming the option; the command ends with exit code 2.
struct OpcionNoValida : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

namespace opciones {

// The value after option args[i] (i moves to it); refused when missing or another option.
std::string Valor(const std::vector<std::string>& args, size_t& i,
                  const std::vector<std::string>& conocidas);
// A whole number written in decimal digits, from minimo to maximo.
int64_t Entero(const std::string& opcion, const std::string& valor, int64_t minimo, int64_t maximo);
// A date that exists, written AAAA-MM-DD, of the years 1900 to 9999.
platform::data::DateTime Fecha(const std::string& opcion, const std::string& valor);
// A text for a column of `maximo` characters: Windows-1252 characters only, no control ones.
std::string Texto(const std::string& opcion, const std::string& valor, size_t maximo);
// A path: not empty, no control characters, no longer than the system takes.
std::string Ruta(const std::string& opcion, const std::string& valor);
// Refuses an option given twice.
void UnaVez(std::vector<std::string>& vistas, const std::string& opcion);

// The options given, in order: "--name value" pairs, and flags with an empty value. An unknown,
// repeated or valueless option is an OpcionNoValida.
using Lista = std::vector<std::pair<std::string, std::string>>;
Lista Leer(const std::vector<std::string>& args, const std::vector<std::string>& conValor,
           const std::vector<std::string>& banderas = {});
// The value of an option given; null when it was not.
const std::string* Buscar(const Lista& lista, const std::string& opcion);

}  // namespace opciones
