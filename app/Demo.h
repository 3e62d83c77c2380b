#pragma once

#include <string>

// Creates a demo company database with a ledger of `empleados` employees and writes the
// matching payroll data file for one month.
void CrearEmpresaDemo(const std::string& base, const std::string& fichero, int empleados);
