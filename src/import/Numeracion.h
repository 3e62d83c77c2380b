#pragma once

#include <cstdint>
#include <string>

class TmqIBStoredProc;
namespace platform::db {
class Database;
class Transaction;
}  // namespace platform::db

// Entry numbers and row ids as the database hands them out.
class TNumeracion {
  public:
    // Numbers are drawn through the procedure on the transaction tr, which is committed after
    // each draw so that other users' draws never wait on it.
    TNumeracion(TmqIBStoredProc& procedimiento, platform::db::Transaction& tr);
    ~TNumeracion();
    TNumeracion(const TNumeracion&) = delete;
    TNumeracion& operator=(const TNumeracion&) = delete;

    // The next entry number of a mode (0 or 1); throws when the procedure gives none.
    int32_t Asiento(int32_t modo);

  private:
    TmqIBStoredProc& sp_;
    platform::db::Transaction& tr_;
    platform::db::Transaction* anterior_;
};

// One value of the generator GENID<tabla>; the table name comes from the program.
int32_t ObtenerGenerador(platform::db::Database& db, platform::db::Transaction& tr,
                         const std::string& tabla);
