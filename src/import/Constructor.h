#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "import/Ajustes.h"
#include "import/Buscador.h"
#include "import/Conjuntos.h"
#include "import/Elecciones.h"
#include "import/Textos.h"

class TDatos;
class TmqRxMemoryData;
class TProgresoImportacion;

// Where a payment set stands while a file is read.
struct TEstadoPago {
    int32_t contador = 0;  // colour of the employee's lines
    int32_t asiento = 0;   // preview number of the entry being built
    int32_t linea = 0;     // number of its next line
    bool abierto = false;  // the file's single payment entry has been opened
    double acumulado = 0;  // what the single entry's bank line settles
};

// Builds the lines of the four entry sets from the records of a file, numbering the preview
// entries 1, 2, 3... across the sets in the order they are opened.
class TConstructorAsientos {
  public:
    TConstructorAsientos(TDatos& datos, TBuscador& buscador, const TAjustesNomina& ajustes,
                         const TEleccionesImportacion& elecciones,
                         std::array<TTotales, kConjuntos>& totales, TProgresoImportacion& progreso,
                         textos::Incidencias& incidencias);

    // Opens the next preview entry.
    void SiguienteAsiento() { asientoActual_ = ++numeroAsiento_; }
    // The lines of one record (kLongitud bytes); throws when the record cannot be built, leaving
    // a line of some set in edit.
    void ProcesarRegistro(const std::string& registro, int32_t ordinal);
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
    // Appends a line with the set's date, concept and file; it is left in edit.
    TmqRxMemoryData& Empezar(Conjunto c, const Apunte& a);
    // Posts the line in edit; false when its amount is 0 (the line is dropped) or the set
    // refused it (shown).
    bool Guardar(Conjunto c, double importe, bool debe);
    void Nomina(const Apunte& a, bool idCuentaCero);
    void SSocial(const std::string& nombre, int32_t contador, double importe);
    void Pago(Conjunto c, const std::string& nombre, double importe, bool cerrar);

    TDatos& datos_;
    TBuscador& buscador_;
    const TAjustesNomina& ajustes_;
    const TEleccionesImportacion& elecciones_;
    std::array<TTotales, kConjuntos>& totales_;
    TProgresoImportacion& progreso_;
    textos::Incidencias& incidencias_;
    std::string mesAnsi_, ficheroAnsi_;
    std::array<std::string, kConjuntos> referencias_;  // the import's, per set
    int32_t numeroAsiento_ = 0, asientoActual_ = 0;
    int32_t contadorSSocial_ = 0;
    TEstadoPago pagoNomina_, pagoSSocial_;
    std::optional<TEmpleado> empleado_;
};
