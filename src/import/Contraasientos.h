#pragma once

#include <cstdint>
#include <optional>
#include <string>

// How a counter-entry names what it takes back: its concept starts "ANULACIÓN " (what a person
// reading the journal sees) and each of its lines has the document "AN" and the row id of the
// line it reverses, which the host never rewrites (what the module reads back). Texts are ANSI,
// as the journal keeps them.
namespace contraasiento {

// "ANULACIÓN " in ANSI.
extern const char* const kPrefijo;
// The concept of a counter-entry, cut to the column's 50 characters.
std::string Concepto(const std::string& conceptoAnsi);
// DOCUMENTO_DIA of the counter-entry's line that reverses journal row `idDiario`.
std::string Documento(int32_t idDiario);
// The row id a counter-entry's line reverses; empty when the line is no counter-entry's.
std::optional<int32_t> Anulado(const std::string& documento, const std::string& concepto);

}  // namespace contraasiento
