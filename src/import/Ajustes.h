#pragma once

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

// Reads the settings from the company row, reopening qEmpresaOrigen first.
TAjustesNomina CargarAjustes(TDatos& datos);

// The checks of "Previsualizar": one message per failed check, none when the run may go on.
std::vector<std::string> ComprobarPrevisualizar(const TAjustesNomina& ajustes,
                                                const TEleccionesImportacion& elecciones);
