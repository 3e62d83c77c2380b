#pragma once

#include <string>
#include <vector>

#include "platform/Exception.h"

namespace platform::db {

// What a failure means for whoever meets it, read from every code of the status vector.
enum class Categoria {
    ConexionPerdida,  // the connection to the database is gone
    SinRemedio,       // nothing more can be written: disk full or failing, database shut down or
                      // read-only, or a transaction invalidated by one of those
    Bloqueo,          // another transaction holds the row; the statement did nothing
    Restriccion,      // a unique key, foreign key, not null or check constraint refused it
    Otro,
};

// The category of a status vector's error codes, in the order the client gave them.
Categoria Clasificar(const std::vector<long>& codigos);

// A failure reported by the database client or server, with the server's own text.
class Error : public Exception {
  public:
    // A failure of this layer, or one known by a single code.
    explicit Error(const std::string& message, long code = 0);
    // A failure of the client: every error code of its status vector and the vector's text.
    Error(const std::string& message, std::vector<long> codigos, std::string sentencia = {});

    // The first Firebird error code of the status vector (isc_...), 0 when none.
    long Code() const { return codigos_.empty() ? 0 : codigos_.front(); }
    // Every error code of the status vector, in order.
    const std::vector<long>& Codes() const { return codigos_; }
    // The SQL text, or the name of the operation, that failed; empty when not known.
    const std::string& Sentencia() const { return sentencia_; }
    // Names the statement of a failure that does not know it yet.
    void AnotarSentencia(const std::string& sentencia) {
        if (sentencia_.empty()) sentencia_ = sentencia;
    }

    platform::db::Categoria Categoria() const { return categoria_; }
    bool ConnectionLost() const { return categoria_ == Categoria::ConexionPerdida; }
    // No later statement on this connection can write either.
    bool Unrecoverable() const { return ConnectionLost() || categoria_ == Categoria::SinRemedio; }
    bool LockConflict() const { return categoria_ == Categoria::Bloqueo; }

  private:
    std::vector<long> codigos_;
    std::string sentencia_;
    platform::db::Categoria categoria_;
};

}  // namespace platform::db
