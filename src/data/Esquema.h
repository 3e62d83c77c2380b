#pragma once

#include <string>

// The company database of sql/empresa.sql, built into the program.
const std::string& EsquemaEmpresa();

// Creates a new dialect-1 company database file with the schema and the company row.
void CrearBaseDeDatosEmpresa(const std::string& path, const std::string& usuario = "SYSDBA",
                             const std::string& clave = "masterkey");
