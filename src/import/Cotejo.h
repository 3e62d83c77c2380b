#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "import/Asientos.h"

namespace platform::data {
class DataSet;
}
namespace platform::db {
class Database;
class Transaction;
}  // namespace platform::db

// An entry of the journal, as the lookup found it.
struct TAsientoDiario {
    int32_t tipox = 0, numero = 0;
    std::string fecha;              // FECHAASIENTO_DIA as text
    std::string codigo, empleado;   // concept code, and the employee its concept names (ANSI)
    long long debe = 0, haber = 0;  // in units of the company's last decimal
    int lineas = 0;
};

// Finds which preview entries the journal already holds. An entry is known by its fingerprint:
// the columns posting writes from each of its lines, as the journal gives them back (texts
// without trailing blanks, amounts in units of the company's last decimal).
class TCotejoDiario {
  public:
    // One set to look up: its lines, and where its entries go.
    struct Conjunto {
        platform::data::DataSet* lineas;
        TAsientosConjunto* asientos;
    };

    TCotejoDiario(platform::db::Database& db, platform::db::Transaction& tr) : db_(db), tr_(tr) {}

    // Groups the lines of the sets into entries, and marks YaEnDiario those the journal of
    // that type holds, with one query for all the sets. Identical entries are counted, not
    // merged: each one in the journal accounts for one. Entries taken back, and the
    // counter-entries that take them back, are left out. Returns the journal's entries of the
    // same type, dates and file that no preview entry matches: the file changed since.
    std::vector<TAsientoDiario> Analizar(const std::vector<Conjunto>& conjuntos,
                                         int32_t idTipoDiario, int32_t decimales);

    // The set's entries with their amounts as posted.
    void Agrupar(platform::data::DataSet& set, int decimales, TAsientosConjunto& asientos);
    // Mode and number of the entries of a journal type and files that counter-entries take
    // back, whatever their dates.
    std::set<std::pair<long long, long long>> Anulados(int32_t idTipoDiario,
                                                       const std::vector<std::string>& ficheros);

  private:
    struct Claves {
        std::set<std::string> fechas, ficheros;
    };
    // Groups as above, with a hash of each entry's fingerprint and the dates and files named.
    void Agrupar(platform::data::DataSet& set, int decimales, TAsientosConjunto& asientos,
                 std::vector<uint64_t>* huellas, Claves* claves);
    // Hands the fingerprint of each journal entry of those dates and files, but those taken
    // back and their counter-entries, to casar; returns the entries it did not take.
    std::vector<TAsientoDiario> Leer(const Claves& claves, int32_t idTipoDiario, int decimales,
                                     const std::function<bool(const std::string&)>& casar);

    platform::db::Database& db_;
    platform::db::Transaction& tr_;
};
