#pragma once

#include <functional>
#include <string>

#include "platform/db/Database.h"

// Another user of the same database: a connection of its own with its transaction started.
// What it leaves uncommitted is rolled back when it goes.
class OtroUsuario {
  public:
    explicit OtroUsuario(const std::string& base, const std::string& usuario = "SYSDBA",
                         const std::string& clave = "x");
    OtroUsuario(const OtroUsuario&) = delete;
    OtroUsuario& operator=(const OtroUsuario&) = delete;

    // Runs a statement in its transaction, without committing it.
    void Ejecutar(const std::string& sql);
    void Confirmar() { tr.Commit(); }
    // The column N of the first row of a query, as text, read in its transaction.
    std::string Valor(const std::string& sql);

    platform::db::Database db;
    platform::db::Transaction tr{&db};
};

// Cuts every other connection to the database, as an administrator does; the connections of this
// process find theirs lost at their next call.
void CortarConexiones(const std::string& base);

// Runs usuario(1) and usuario(2) on two threads started together, and waits for both.
void DosALaVez(const std::function<void(int)>& usuario);
