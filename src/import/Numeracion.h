#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/db/Database.h"
#include "platform/db/StoredProc.h"

class TDatos;

// Entry numbers as PROBTENERNUMEROASIENTO hands them out, and row ids from the generators.
class TNumeracion {
  public:
    explicit TNumeracion(TDatos& datos);
    ~TNumeracion();
    TNumeracion(const TNumeracion&) = delete;
    TNumeracion& operator=(const TNumeracion&) = delete;

    // The next entry number of a mode (0 or 1), drawn in the posting's own transaction and
    // committed with it: undone with it, too. Throws when the procedure gives none.
    int32_t EnLote(int32_t modo);
    // The same, drawn on a transaction of its own that is committed at once.
    int32_t Aparte(int32_t modo);

  private:
    int32_t Extraer(platform::db::StoredProc& sp, int32_t modo,
                    const std::function<void()>& ejecutar);

    TDatos& datos_;
    platform::db::StoredProc lote_;
    platform::db::Transaction aparte_;
};

// The next value of the generator GENID<tabla>; with `cuantos`, the first of that many
// consecutive values taken at once. The table name comes from the program.
int32_t ObtenerGenerador(platform::db::Database& db, platform::db::Transaction& tr,
                         const std::string& tabla, int32_t cuantos = 1);
