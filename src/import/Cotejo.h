#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "import/Asientos.h"

namespace platform::data {
class DataSet;
}
namespace platform::db {
class Database;
class Transaction;
}  // namespace platform::db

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
    // merged: each one in the journal accounts for one.
    void Analizar(const std::vector<Conjunto>& conjuntos, int32_t idTipoDiario, int32_t decimales);

  private:
    struct Claves {
        std::set<std::string> fechas, ficheros;
    };
    void Agrupar(platform::data::DataSet& set, int decimales, TAsientosConjunto& asientos,
                 std::vector<std::string>& huellas, Claves& claves);
    std::unordered_map<std::string, int> EnDiario(const Claves& claves, int32_t idTipoDiario,
                                                  int decimales);

    platform::db::Database& db_;
    platform::db::Transaction& tr_;
};
