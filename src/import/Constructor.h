#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

#include "import/Ajustes.h"
#include "import/Asientos.h"
#include "import/Buscador.h"
#include "import/Conjuntos.h"
#include "import/Elecciones.h"
#include "import/Nomina.h"
#include "import/Textos.h"

class TProgresoImportacion;

// One conversion step of a payslip's amounts: each lands in its output (in hundredths) from 0
// on; the first malformed one stops the step, leaving it and the ones after at 0. False when
// one was malformed.
struct PasoImporte {
    const std::optional<int32_t>& campo;
    int32_t* destino;
};
bool ConvertirPaso(std::initializer_list<PasoImporte> campos);

// Where a payment set stands while a file is read.
struct TEstadoPago {
    int32_t contador = 0;  // colour of the employee's lines
    int32_t asiento = 0;   // preview number of the entry being built
    int32_t linea = 0;     // number of its next line
    bool abierto = false;  // the file's single payment entry has been opened
    double acumulado = 0;  // what the single entry's bank line settles
};

// Builds the lines of the four entry sets from the payslips of a file, numbering the preview
// entries 1, 2, 3... across the sets in the order they are opened.
class TConstructorAsientos {
  public:
    TConstructorAsientos(TBuscador& buscador, const TAjustesNomina& ajustes,
                         const TEleccionesImportacion& elecciones, int32_t decimales,
                         std::array<TAsientosConjunto, kConjuntos>& asientos,
                         std::array<TTotales, kConjuntos>& totales, TProgresoImportacion& progreso,
                         textos::Incidencias& incidencias);

    // Opens the next preview entry.
    void SiguienteAsiento() { asientoActual_ = ++numeroAsiento_; }
    // The lines of one payslip; throws when it cannot be built (its number is not a number).
    void ProcesarNomina(const TNomina& nomina);
    // At the end of the file: the bank line of each single payment entry.
    void CerrarPagosUnicos();

  private:
    struct Apunte {
        const std::string& cuenta;
        const std::string& nombre;
        int32_t asiento;
        int32_t linea;
        int32_t color;
        double importe;
        bool debe;
    };
    // A line with the set's date, concept and file.
    TApunte Empezar(Conjunto c, const Apunte& a);
    // Adds the line to its set; false when its amount is 0 (the line is dropped).
    bool Guardar(Conjunto c, TApunte apunte);
    void Nomina(const Apunte& a, bool idCuentaCero);
    void SSocial(const std::string& nombre, int32_t contador, double importe);
    void Pago(Conjunto c, const std::string& nombre, double importe, bool cerrar);

    TBuscador& buscador_;
    const TAjustesNomina& ajustes_;
    const TEleccionesImportacion& elecciones_;
    int32_t decimales_;
    std::array<TAsientosConjunto, kConjuntos>& asientos_;
    std::array<TTotales, kConjuntos>& totales_;
    TProgresoImportacion& progreso_;
    textos::Incidencias& incidencias_;
    std::string mesAnsi_, ficheroAnsi_;
    std::array<std::string, kConjuntos> referencias_;  // the import's, per set
    int32_t numeroAsiento_ = 0, asientoActual_ = 0;
    int32_t contadorSSocial_ = 0;
    std::array<TEstadoPago, kConjuntos> pagos_{};  // of the payment sets
    std::optional<TEmpleado> empleado_;
};
