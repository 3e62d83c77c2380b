#pragma once

#include <array>
#include <optional>
#include <string>

#include "platform/data/Value.h"

class TDatos;
class TmqRxMemoryData;
struct TAjustesNomina;
namespace platform::data {
class DataSource;
}

// The four entry sets, in the order of the window's tabs.
enum class Conjunto { Nominas, SSocial, PagoNomina, PagoSSocial };
constexpr int kConjuntos = 4;
constexpr int Indice(Conjunto c) {
    return static_cast<int>(c);
}

// What tells the sets apart; every loop over the sets goes through this table.
struct DescripcionConjunto {
    Conjunto id;
    const char* nombre;  // the caption of its tab
    TmqRxMemoryData TDatos::*datos;
    platform::data::DataSource TDatos::*fuente;
    const char* errorRx;                     // building a line failed, followed by the error's text
    const char* errorDiario;                 // posting a line failed, followed by the error's text
    bool libro;                              // its wage lines write the withholding book
    bool (*querido)(const TAjustesNomina&);  // whether the settings build it
};

// The sets in tab order.
const std::array<DescripcionConjunto, kConjuntos>& Conjuntos();
// The sets in the order a confirm posts them: Nominas, S. Social, Pago S.Social, Pago Nominas.
const std::array<Conjunto, kConjuntos>& OrdenContable();
const DescripcionConjunto& Descripcion(Conjunto c);
TmqRxMemoryData& DatosDe(TDatos& datos, Conjunto c);
const TmqRxMemoryData& DatosDe(const TDatos& datos, Conjunto c);
std::optional<Conjunto> ConjuntoDe(const TDatos& datos, const TmqRxMemoryData& set);

struct TEleccionesImportacion;

// The entry date the user chose for a set's entries.
const std::optional<platform::data::DateTime>& FechaDe(const TEleccionesImportacion& e, Conjunto c);
std::optional<platform::data::DateTime>& FechaDe(TEleccionesImportacion& e, Conjunto c);
// The concept code and name of a set's entries in the settings (ANSI).
const std::string& CodigoConceptoDe(const TAjustesNomina& a, Conjunto c);
const std::string& NombreConceptoDe(const TAjustesNomina& a, Conjunto c);

// Debit and credit of the lines a set holds.
struct TTotales {
    double debe = 0, haber = 0;
};
