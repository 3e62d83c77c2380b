#pragma once

#include <string>
#include <string_view>

// Letter case of Windows-1252 texts. The company database has no character set, so its UPPER
// changes only the letters a to z: a search that must ignore the case of ñ, á or ü asks the
// database for a wider set of rows and picks the right ones here.
namespace mayusculas {

// The byte with its case folded (Ñ and ñ give the same byte); bytes without case stay.
unsigned char Plegar(unsigned char c);

// Pattern for the database's UPPER(column) LIKE: a to z in capitals, and every other letter
// that has case replaced by the wildcard _, so that it matches both of its forms.
std::string PatronAmplio(std::string_view patron);

// True when PatronAmplio of the text finds exactly the rows that match it ignoring case.
bool AmplioEsExacto(std::string_view patron);

// LIKE without regard to letter case: % stands for any run of characters, _ for one.
bool Parecido(std::string_view valor, std::string_view patron);

}  // namespace mayusculas
