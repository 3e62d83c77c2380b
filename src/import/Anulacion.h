#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "data/LibroIrpf.h"
#include "import/Ajustes.h"
#include "import/Conjuntos.h"
#include "import/Elecciones.h"

class TDatos;
class TmqRxMemoryData;

// An import's entries still standing in the journal (posted and not taken back) and the
// counter-entries that take them back: the same lines with debit and credit swapped, a concept
// starting "ANULACIÓN ", and for each wage line with a withholding row, that row with its
// amounts negated.
class TAnulacion {
  public:
    TAnulacion(TDatos& datos, const TAjustesNomina& ajustes,
               const TEleccionesImportacion& elecciones);

    // Reads the entries of the import's journal type, file name and dates that are neither
    // taken back nor counter-entries, and their withholding rows.
    void Buscar();
    int Asientos() const { return static_cast<int>(asientos_.size()); }
    // What it found, per set: entries, lines, totals, first and last number, book rows.
    std::string Resumen() const;
    // Puts into `set` the counter-entries of c's entries, dated `fecha`, or as the entry each
    // one reverses.
    void Llenar(Conjunto c, TmqRxMemoryData& set,
                const std::optional<platform::data::DateTime>& fecha) const;
    // The withholding row of a counter-entry's line that Llenar marked for one.
    TLineaLibro LineaLibro(platform::data::DataSet& linea) const;

  private:
    struct Linea {
        int32_t id = 0, linea = 0;
        platform::data::Value fecha, cuenta, contrapartida, codigo, sopor, lineaIva;
        std::string concepto, lado, enlazado;
        double debe = 0, haber = 0;
    };
    struct Asiento {
        int32_t tipox = 0, numero = 0;
        Conjunto conjunto = Conjunto::Nominas;
        std::vector<Linea> lineas;
    };
    struct Fila {
        TEmpleadoLibro empleado;
        int32_t tipox = 0;
        double base = 0, porcentaje = 0, retencion = 0, ssocial = 0, exenta = 0;
        std::string ctaExenta, ctaSSocial;
    };
    Conjunto ConjuntoDe(const std::string& codigo, const std::string& fecha, bool libro) const;

    TDatos& datos_;
    const TAjustesNomina& ajustes_;
    const TEleccionesImportacion& elecciones_;
    std::vector<Asiento> asientos_;
    std::map<int32_t, Fila> libro_;  // by the journal row id of its wage line
};
