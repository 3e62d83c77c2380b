#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "data/LibroIrpf.h"
#include "import/Ajustes.h"
#include "import/Asientos.h"
#include "import/Conjuntos.h"
#include "import/Elecciones.h"
#include "import/Textos.h"

class TDatos;

// An import's lines still standing in the journal (posted and not taken back), found by the
// import's references whatever their dates, amounts or numbers are now, and the counter-entries
// that take them back: the same lines with debit and credit swapped, a concept starting
// "ANULACIÓN ", the document "AN" and the row id of the line reversed, and for each line with a
// withholding row, that row with its amounts negated.
class TAnulacion {
  public:
    TAnulacion(TDatos& datos, const TAjustesNomina& ajustes,
               const TEleccionesImportacion& elecciones);

    // Reads the import's lines that no counter-entry takes back, and their withholding rows.
    void Buscar();
    // Entries with lines standing.
    int Asientos() const { return static_cast<int>(asientos_.size()); }
    // Entries not found as they were posted: unbalanced, with lines missing, or a wage line
    // without its withholding row.
    std::vector<textos::AsientoDudoso> Dudosos() const;
    // Leaves those entries out of the counter-entries.
    void DejarDudosos() { dejarDudosos_ = true; }
    // What it found, per set: entries, lines, totals, first and last number, book rows.
    std::string Resumen() const;
    // The dates the counter-entries will carry: `fecha`, or those of the entries they reverse.
    std::vector<FechaDeAsientos> Fechas(const std::optional<platform::data::DateTime>& fecha) const;
    // Puts into `asientos` the counter-entries of c's entries, dated `fecha`, or as the entry
    // each one reverses.
    void Llenar(Conjunto c, TAsientosConjunto& asientos,
                const std::optional<platform::data::DateTime>& fecha) const;
    // The withholding row of a counter-entry's line, when the line it reverses has one.
    std::optional<TLineaLibro> LineaLibro(const TApunte& linea) const;

  private:
    struct Linea {
        int32_t id = 0, linea = 0;
        platform::data::Value fecha, cuenta, contrapartida, codigo, sopor, lineaIva, fichero;
        std::string concepto, lado, enlazado;
        double debe = 0, haber = 0;
    };
    struct Asiento {
        int32_t tipox = 0, numero = 0;
        Conjunto conjunto = Conjunto::Nominas;
        std::vector<Linea> lineas;  // standing
        long long debe = 0, haber = 0;
        std::string que;  // why it is not as posted; empty when it is
    };
    struct Fila {
        TEmpleadoLibro empleado;
        int32_t tipox = 0;
        double base = 0, porcentaje = 0, retencion = 0, ssocial = 0, exenta = 0;
        std::string ctaExenta, ctaSSocial;
    };
    bool Incluido(const Asiento& a) const { return !(dejarDudosos_ && !a.que.empty()); }
    void LeerLibro(int32_t desde, int32_t hasta);

    TDatos& datos_;
    const TAjustesNomina& ajustes_;
    const TEleccionesImportacion& elecciones_;
    std::array<std::string, kConjuntos> referencias_;
    std::vector<Asiento> asientos_;
    std::map<int32_t, Fila> libro_;  // by the journal row id of its line
    bool dejarDudosos_ = false;
};
