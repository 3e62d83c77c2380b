#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "import/Elecciones.h"

class TDatos;

// The payroll posting settings of the company row, read once per run. Texts are ANSI, as the
// row keeps them.
struct TAjustesNomina {
    std::optional<int32_t> numDecimales;  // NUMDECIMALES_EMP; empty when NULL
    std::string ejercicio;                // EJERCICIO_EMP
    // FECHAINICIO_EMP and FECHAFIN_EMP, the fiscal year, when both are set.
    std::optional<platform::data::DateTime> inicioEjercicio, finEjercicio;
    std::array<bool, 12> mesBloqueado{};  // BLOQUEADOSN_MES01_EMP .. MES12_EMP = 1
    std::string codConceptoNomina, nomConceptoNomina;
    std::string codConceptoSS, nomConceptoSS;
    std::string codConceptoPagoNomina, nomConceptoPagoNomina, ctaBancoPagoNomina;
    std::string codConceptoPagoSS, nomConceptoPagoSS, ctaBancoPagoSS;
    bool pagoNomina = false, pagoSSocial = false;
    // NOMINA_UN_ASIENTO*_EMP as stored (0 when NULL): 1 builds one payment entry for the whole
    // file; any value but 0 numbers every payment line as the first employee.
    int32_t unAsientoNomina = 0, unAsientoSSocial = 0;
    bool cuentaUnica = false;
    std::string cuentaUnica640;
    bool dietasIrpf = false;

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
