#pragma once

#include <optional>
#include <string>

// The month chosen for a payroll against its date. A payroll of one month is often dated on the
// first days of the next, so the month before the date matches as well.

// The months' names in capitals, January first.
const char* NombreDeMes(int mes);  // 1 to 12

// 1 to 12 for a month's name in capitals or not ("MARZO", "marzo"); 0 for anything else (the
// blank item, a free text).
int NumeroDeMes(const std::string& mes);

// The question to ask before reading when `mes` names a month that is neither the month of the
// payroll date nor the one before it; empty when they match or `mes` names no month.
std::string AvisoMesNoCoincide(const std::string& mes, int anio, int mesFecha, int dia);

struct FechaDelMes {
    int anio = 0, mes = 0, dia = 0;
};

// The question before a reading when `mes` does not match the payroll date or the social
// security date (each as above), ending "¿Desea continuar?"; empty when both match. A date not
// given is not compared.
std::string PreguntaMesNoCoincide(const std::string& mes, const std::optional<FechaDelMes>& nomina,
                                  const std::optional<FechaDelMes>& ssocial);
