#pragma once

#include <cstdint>
#include <optional>
#include <string>

// How a counter-entry names the entry it takes back: its concept starts "ANULACIÓN " (what a
// person reading the journal sees) and its document is "AN" and the number it reverses, of the
// same mode (what the module reads back). Texts are ANSI, as the journal keeps them.
namespace contraasiento {

// "ANULACIÓN " in ANSI.
extern const char* const kPrefijo;
// The concept of a counter-entry, cut to the column's 50 characters.
std::string Concepto(const std::string& conceptoAnsi);
// DOCUMENTO_DIA of a counter-entry of entry `numero`.
std::string Documento(int32_t numero);
// The number a line's counter-entry reverses; empty when the line is no counter-entry's.
std::optional<int32_t> Anulado(const std::string& documento, const std::string& concepto);

}  // namespace contraasiento
