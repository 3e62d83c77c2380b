#pragma once

#include <cstdint>
#include <string>

#include "platform/db/Database.h"

class TDatos;
class TProgresoImportacion;

// One poster per journal at a time: the journal type's row, locked in a transaction of its own
// that writes nothing, from the check of what the journal holds to the end of the posting. A
// stop, a lost connection or a killed process releases it with the transaction.
class TCerrojoDiario {
  public:
    explicit TCerrojoDiario(TDatos& datos);
    ~TCerrojoDiario();
    TCerrojoDiario(const TCerrojoDiario&) = delete;
    TCerrojoDiario& operator=(const TCerrojoDiario&) = delete;

    // Takes the lock of a journal type; while another user holds it, says so through progress
    // and waits. False when the user stopped the wait (the progress stopped).
    bool Tomar(int32_t idTipoDiario, const std::string& codigoDiario,
               TProgresoImportacion& progreso);
    void Soltar();

  private:
    TDatos& datos_;
    platform::db::Transaction tr_;
};
