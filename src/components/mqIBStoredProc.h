#pragma once

#include "platform/db/StoredProc.h"

// A stored procedure run in two steps: Preparar commits pending work and prepares, Ejecutar
// runs, commits retaining and always leaves the procedure unprepared.
class TmqIBStoredProc : public platform::db::StoredProc {
  public:
    using platform::db::StoredProc::StoredProc;

    void Preparar();
    void Ejecutar();
};
