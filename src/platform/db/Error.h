#pragma once

#include <string>

#include "platform/Exception.h"

namespace platform::db {

// A failure reported by the database client or server, with the server's own text.
class Error : public Exception {
  public:
    Error(const std::string& message, long code = 0) : Exception(message), code_(code) {}
    // The first Firebird error code of the status vector (isc_...), 0 when none.
    long Code() const { return code_; }
    // The connection to the server is gone (network error, shutdown).
    bool ConnectionLost() const;
    // No later statement on this connection can succeed either: the connection is lost, the
    // disk is full or failing, or the database is shut down or read-only.
    bool Unrecoverable() const;
    // Another transaction holds the row (the statement did nothing and may be tried again).
    bool LockConflict() const;

  private:
    long code_;
};

}  // namespace platform::db
