#pragma once

#include <array>
#include <optional>
#include <string>

#include "platform/data/Value.h"

struct TAjustesNomina;
struct TEleccionesImportacion;

// The four entry sets, in the order of the window's tabs.
enum class Conjunto { Nominas, SSocial, PagoNomina, PagoSSocial };
constexpr int kConjuntos = 4;
constexpr int Indice(Conjunto c) {
    return static_cast<int>(c);
}

// Where the company row keeps a set's settings; null where the set has none.
struct ColumnasConjunto {
    const char* codigoConcepto;  // the concept code of its lines
    const char* nombreConcepto;  // the concept text they start with
    const char* cuentaBanco;     // a payment's bank account
    const char* pago;            // 1 when the payment is posted
    const char* unAsiento;       // a payment posted as one entry for the whole file
};

// What tells the sets apart; every loop over the sets goes through this table.
struct DescripcionConjunto {
    Conjunto id;
    const char* nombre;  // the caption of its tab
    ColumnasConjunto columnas;
    // The entry date the user chose for its entries.
    std::optional<platform::data::DateTime> TEleccionesImportacion::*fecha;
    const char* errorDiario;  // posting a line failed, followed by the error's text
    bool libro;               // its wage lines write the withholding book
    bool pago;                // a payment: posted only when the settings ask for it
    // What the checks of "Previsualizar" call its concept, and the notice of a payment set whose
    // settings are incomplete.
    const char* faltaConcepto;
    const char* compruebe;
};

// The sets in tab order.
const std::array<DescripcionConjunto, kConjuntos>& Conjuntos();
// The sets in the order a confirm posts them: Nominas, S. Social, Pago S.Social, Pago Nominas.
const std::array<Conjunto, kConjuntos>& OrdenContable();
const DescripcionConjunto& Descripcion(Conjunto c);

// The entry date the user chose for a set's entries.
const std::optional<platform::data::DateTime>& FechaDe(const TEleccionesImportacion& e, Conjunto c);
std::optional<platform::data::DateTime>& FechaDe(TEleccionesImportacion& e, Conjunto c);

// Debit and credit of the lines a set holds.
struct TTotales {
    double debe = 0, haber = 0;
};
