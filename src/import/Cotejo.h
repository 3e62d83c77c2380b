#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "import/Asientos.h"
#include "import/Conjuntos.h"

namespace platform::db {
class Database;
class Transaction;
}  // namespace platform::db

// An entry of the journal, as the lookup found it.
struct TAsientoDiario {
    int32_t tipox = 0, numero = 0;
    Conjunto conjunto = Conjunto::Nominas;  // as its reference names it
    std::string fecha;                      // FECHAASIENTO_DIA as text
    std::string codigo, empleado;   // concept code, and the employee its concept names (ANSI)
    long long debe = 0, haber = 0;  // in units of the company's last decimal
    int lineas = 0;
};

// Finds which preview entries the journal already holds. An entry is known by the import its
// lines' reference names (Identidad.h) and by its fingerprint: the columns posting writes from
// each of its lines but the file's name, as the journal gives them back (texts without trailing
// blanks, amounts in units of the company's last decimal). Entries match within their own set.
class TCotejoDiario {
  public:
    // One set to look up: its entries.
    struct ConjuntoACotejar {
        ::Conjunto id;
        TAsientosConjunto* asientos;
    };

    TCotejoDiario(platform::db::Database& db, platform::db::Transaction& tr) : db_(db), tr_(tr) {}

    // Counts the entries of the sets (TAsientosConjunto::Resumir), and marks YaEnDiario those the
    // journal holds for the import (journal type and the sets' references), with one query for all
    // the sets. Identical entries are counted, not merged: each one in the journal accounts for
    // one. Lines taken back, and the counter-entries that take them back, are left out. Returns the
    // import's entries in the journal that no preview entry matches: the file changed since.
    std::vector<TAsientoDiario> Analizar(const std::vector<ConjuntoACotejar>& conjuntos,
                                         int32_t idTipoDiario,
                                         const std::array<std::string, kConjuntos>& referencias,
                                         int32_t decimales);

    // Row ids of the lines of a journal type that counter-entries take back.
    std::unordered_set<int32_t> Anuladas(int32_t idTipoDiario);

  private:
    platform::db::Database& db_;
    platform::db::Transaction& tr_;
};
