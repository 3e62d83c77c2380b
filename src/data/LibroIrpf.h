#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Exception.h"
#include "platform/data/Value.h"
#include "platform/db/Params.h"
#include "platform/db/Sql.h"

class TDatos;

// What a withholding-book row takes from the ledger about its employee.
struct TEmpleadoLibro {
    platform::data::Value cuenta, nombre, clave, subclave, cuentaRetencion, nif;
};

// What a withholding-book row takes from its journal line and the company. Texts are ANSI.
struct TLineaLibro {
    int32_t tipox = 0;
    std::string numeroSSocial;
    platform::data::DateTime fecha;
    double baseRetencion = 0, porcentaje = 0, importeRetencion = 0, importeSSocial = 0,
           baseExenta = 0;
    std::string ctaExenta, ctaSSocial;
    // The company's single-account mode and account, and its fiscal year.
    bool cuentaUnica = false;
    std::string cuentaUnica640, ejercicio;
    // Given, the employee is not looked up: a row that takes another back copies it.
    std::optional<TEmpleadoLibro> empleado;
};

// A withholding-book row that could not be written; what() is the message for the user.
class ErrorLibroIrpf : public platform::Exception {
  public:
    explicit ErrorLibroIrpf(const std::string& mensaje, bool general = false)
        : Exception(mensaje), general_(general) {}
    // Every later row would fail the same way: another user keeps the company row.
    bool General() const { return general_; }

  private:
    bool general_;
};

// Another user kept a pending change of the company row past the bounded wait.
class EmpresaBloqueada : public platform::Exception {
  public:
    using Exception::Exception;
};

// The withholding book's writer: its statements prepared once per data module.
class TLibroIrpf {
  public:
    explicit TLibroIrpf(TDatos& datos);
    ~TLibroIrpf();

    // Writes the book row of a line, linked to the journal row idDiario, without committing. The
    // company row stays locked until the commit, so that no other user numbers a row meanwhile.
    // Throws ErrorLibroIrpf with the message for the user, or the database's Error when nothing
    // more can be written on the connection.
    void Escribir(const TLineaLibro& linea, int32_t idDiario);
    // The last counters seen may not be in the book (their work was undone).
    void Olvidar();

    // How long another user's pending change of the company row is waited for.
    std::chrono::milliseconds EsperaBloqueo{5000};

  private:
    void BloquearEmpresa();
    int32_t Contador(int32_t modo);

    TDatos& datos_;
    platform::db::Sql bloqueo_, maximo_, maximoDesde_, insert_;
    std::unique_ptr<platform::db::Sql> empleado_[2];
    int32_t ultimo_[2] = {0, 0};
};

// A social-security number read as a number, surrounding blanks ignored: its digits without
// leading zeros. Empty when it is not a number.
std::optional<std::string> NumeroSSocialComoNumero(std::string_view texto);

// The withholding-book insert, every column from a parameter of its name; without
// idComoParametro the id comes from GENIDRETENCIONESIRPF and BLOQUEADOSN_IRPF is 0.
std::string SqlInsertLibro(bool idComoParametro);

// The withholding-data query's select list and joins, without its condition line.
std::string SelectDatosIRPF();

// The condition line of the withholding-data query for one employee, and its values: by
// account code in single-account mode, otherwise by social-security number, found whether the
// host keeps that column as a number or as text, with or without leading zeros. ValoresEmpleado
// throws platform::Exception when the number is not a number.
const std::string& CondicionEmpleado(bool cuentaUnica);
void ValoresEmpleado(platform::db::Params& params, bool cuentaUnica, const std::string& cuenta,
                     std::string_view numeroSSocial);
