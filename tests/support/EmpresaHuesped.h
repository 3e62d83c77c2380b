#pragma once

#include <string>

// A company database as a host keeps it, unlike sql/empresa.sql: only the tables and columns
// the module uses, other column types (NUMERIC amounts and ids, CHAR codes, the social-security
// number as a number), no index beyond the keys, and an entry-number procedure that counts in
// the company row. Filled with the ledger of the import tests (tests/test_importacion_ayudas.h).
void CrearEmpresaHuesped(const std::string& ruta);
