#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Exception.h"
#include "platform/db/Params.h"
#include "platform/db/Sql.h"

class TDatos;

// A withholding-book row that could not be written; what() is the message for the user.
class ErrorLibroIrpf : public platform::Exception {
  public:
    using Exception::Exception;
};

// The withholding book's writer: its statements prepared once per data module.
class TLibroIrpf {
  public:
    explicit TLibroIrpf(TDatos& datos);
    ~TLibroIrpf();

    // Writes the book row of the current line of RxImportacionNominas, linked to the journal row
    // idDiario, without committing. The company row stays locked until the commit, so that no
    // other user numbers a row meanwhile. Throws ErrorLibroIrpf with the message for the user,
    // or the database's Error when nothing more can be written on the connection.
    void Escribir(int32_t idDiario);
    // The last counters seen may not be in the book (their work was undone).
    void Olvidar();

    // How long another user's pending change of the company row is waited for.
    std::chrono::milliseconds EsperaBloqueo{5000};

  private:
    void BloquearEmpresa();
    int32_t Contador(int32_t modo);

    TDatos& datos_;
    platform::db::Sql bloqueo_, maximo_, maximoDesde_;
    std::unique_ptr<platform::db::Sql> empleado_[2];
    int32_t ultimo_[2] = {0, 0};
};

// A social-security number read as a number, surrounding blanks ignored: its digits without
// leading zeros. Empty when it is not a number.
std::optional<std::string> NumeroSSocialComoNumero(std::string_view texto);

// The selection condition of qDatosIRPF (its last line) for one employee, and its values: by
// account code in single-account mode, otherwise by social-security number, found whether the
// host keeps that column as a number or as text, with or without leading zeros. ValoresEmpleado
// throws platform::Exception when the number is not a number.
const std::string& CondicionEmpleado(bool cuentaUnica);
void ValoresEmpleado(platform::db::Params& params, bool cuentaUnica, const std::string& cuenta,
                     std::string_view numeroSSocial);

// Points qDatosIRPF (left closed) at one employee: the row of the account code in single-account
// mode, otherwise the row of the social-security number, found whether the host keeps that
// column as a number or as text, with or without leading zeros. Throws platform::Exception
// when the number is not a number.
void SeleccionarEmpleado(TDatos& datos, bool cuentaUnica, const std::string& cuenta,
                         std::string_view numeroSSocial);
