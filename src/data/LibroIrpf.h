#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/db/Params.h"

class TDatos;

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
