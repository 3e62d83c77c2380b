#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "import/Conjuntos.h"
#include "import/Elecciones.h"

class TDatos;

// What the settings say of one entry set (ANSI texts).
struct TAjustesConjunto {
    std::string codConcepto, nomConcepto;  // the concept of its lines
    std::string ctaBanco;                  // a payment's bank account
    bool querido = false;                  // built: always, or a payment the settings ask for
    // NOMINA_UN_ASIENTO*_EMP as stored (0 when NULL): 1 builds one payment entry for the whole
    // file; any value but 0 numbers every payment line as the first employee.
    int32_t unAsiento = 0;
    bool operator==(const TAjustesConjunto&) const = default;
};

// The payroll posting settings of the company row, read once per run. Texts are ANSI, as the
// row keeps them.
struct TAjustesNomina {
    std::optional<int32_t> numDecimales;  // NUMDECIMALES_EMP; empty when NULL
    std::string ejercicio;                // EJERCICIO_EMP
    // FECHAINICIO_EMP and FECHAFIN_EMP, the fiscal year, when both are set.
    std::optional<platform::data::DateTime> inicioEjercicio, finEjercicio;
    std::array<bool, 12> mesBloqueado{};                 // BLOQUEADOSN_MES01_EMP .. MES12_EMP = 1
    std::array<TAjustesConjunto, kConjuntos> conjuntos;  // in tab order
    bool cuentaUnica = false;
    std::string cuentaUnica640;
    bool dietasIrpf = false;

    const TAjustesConjunto& De(Conjunto c) const {
        return conjuntos[static_cast<size_t>(Indice(c))];
    }
    TAjustesConjunto& De(Conjunto c) { return conjuntos[static_cast<size_t>(Indice(c))]; }
    // The company's decimals, within what posting can round to.
    int32_t Decimales() const { return numDecimales.value_or(0); }
    bool operator==(const TAjustesNomina&) const = default;
};

// Whether a date lies in the company's fiscal year; true when the year is not set.
bool EnEjercicio(const TAjustesNomina& a, const platform::data::DateTime& fecha);
// Whether the host has locked the month of a date. The locks are the fiscal year's: a date
// outside it is not locked by them.
bool MesBloqueado(const TAjustesNomina& a, const platform::data::DateTime& fecha);
// EJERCICIO_IRPF of a withholding row of that date: the company's year for a date inside it,
// otherwise the date's own year.
std::string EjercicioDe(const TAjustesNomina& a, const platform::data::DateTime& fecha);

// An entry date a run would write, and what for.
struct FechaDeAsientos {
    platform::data::DateTime fecha;
    std::string para;  // "los asientos de Nominas", ...
};
// The dates that may not be written (a month the host locked), each with its notice; and the
// dates outside the fiscal year, in one question (or, not as a question, the notice that
// nothing is written).
std::vector<std::string> FechasBloqueadas(const TAjustesNomina& a,
                                          const std::vector<FechaDeAsientos>& fechas);
std::string PreguntaFueraDeEjercicio(const TAjustesNomina& a,
                                     const std::vector<FechaDeAsientos>& fechas,
                                     bool pregunta = true);

// The fiscal year and the locked months as the company row holds them now, read on their own:
// the company query, which windows show, stays as it is.
void LeerPeriodos(TDatos& datos, TAjustesNomina& a);

// Reads the settings from the company row, reopening qEmpresaOrigen first.
TAjustesNomina CargarAjustes(TDatos& datos);

// The checks of "Previsualizar": one message per failed check, none when the run may go on.
std::vector<std::string> ComprobarPrevisualizar(const TAjustesNomina& ajustes,
                                                const TEleccionesImportacion& elecciones);
