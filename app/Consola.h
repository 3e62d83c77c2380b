#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>

class TDatos;

// What the verbs of the command share: a company opened as the command does, errors on one
// line, and Ctrl-C and SIGTERM asking the runs to stop.

// An error's text on one line.
std::string Renglon(std::string texto);
// Columns of a table on a terminal: the width of a text in characters, a text padded to a
// width (on the left for numbers), a text cut to a width.
size_t Ancho(const std::string& utf8);
std::string Ajustar(const std::string& utf8, size_t ancho, bool derecha = false);
std::string Cortar(const std::string& utf8, size_t ancho);
// The first line of a client's error: what failed, without the lines meant for a log.
std::string PrimeraLinea(const std::exception& e);
// What ended a run, on one line: the cause when nothing more can reach the database, then the
// client's first line. `sinRemedio` says whether that was the case.
std::string TextoDeFallo(const std::exception& e, bool* sinRemedio = nullptr);

// Connects to the company's database with ISC_USER (SYSDBA when unset) and ISC_PASSWORD, starts
// the transaction and reads the company row and its decimals. The error on one line when it
// cannot: "no se puede abrir la base de datos BASE: ...".
std::optional<std::string> AbrirEmpresa(TDatos& datos, const std::string& base, int32_t idUsuario);

// While it lives, Ctrl-C and SIGTERM (and the database client's own shutdown signals) set a flag
// instead of ending the process; the runs read it between whole units of work.
class ParadaPorSenal {
  public:
    ParadaPorSenal();
    ~ParadaPorSenal();
    ParadaPorSenal(const ParadaPorSenal&) = delete;
    ParadaPorSenal& operator=(const ParadaPorSenal&) = delete;
    static bool Pedida();

  private:
    void (*senal_)(int);
    void (*terminar_)(int);
};
