#pragma once

#include <string>

namespace formato {

// Formats a number with a picture of the "#,##0.00" kind: '0' a required digit, '#' an optional
// one, ',' anywhere before the point asks for thousands grouping, '.' the decimal point; text
// around the digits is kept. Up to three sections split by ';' give positive, negative and zero.
// Rounds half away from zero. The separators are given, so no locale is consulted.
std::string FormatFloat(const std::string& formato, double valor, char sepMiles, char sepDecimal);

// The picture of an amount with that many decimals: "#,##0" for 0, "#,##0.00" for 2.
std::string FormatoImporte(int decimales);

// An amount as Spanish accounts write it, whatever the locale: "1.234.567,89".
std::string Importe(double valor, int decimales);

// A field of a comma-separated line: quoted, inner quotes doubled, when it holds the separator, a
// quote or a line break.
std::string CampoCsv(const std::string& utf8, char separador = ',');

}  // namespace formato
