#pragma once

#include <string>
#include <vector>

// Writes the report's lines (UTF-8) to a PDF file, A4 landscape, in a fixed-width font whose text
// can be copied and searched. False, with the reason in `error`, when it cannot be written.
bool EscribirPdfRetenciones(const std::string& ruta, const std::string& titulo,
                            const std::vector<std::string>& lineas, std::string& error);
