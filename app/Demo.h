#pragma once

#include <string>

// Creates a demo company database with a ledger of `empleados` employees and writes the
// matching payroll data file for one month. `nombre` (UTF-8) names the company.
void CrearEmpresaDemo(const std::string& base, const std::string& fichero, int empleados,
                      const std::string& nombre = "DISTRIBUCIONES IBÉRICAS, S.L.");
