/*
 * Gives tests a second connection with a pending transaction, for locks and visibility between
 * users. CortarConexiones uses one briefly as administrator.
 */
#include "support/OtroUsuario.h"

#include <latch>
#include <thread>

#include "platform/db/Sql.h"

OtroUsuario::OtroUsuario(const std::string& base, const std::string& usuario,
                         const std::string& clave) {
    db.DatabaseName = base;
    db.Params = {"user_name=" + usuario, "password=" + clave};
    db.DefaultTransaction = &tr;
    db.Open();
    tr.StartTransaction();
}

void OtroUsuario::Ejecutar(const std::string& sql) {
    platform::db::Sql s(&db, &tr);
    s.SetSql(sql);
    s.ExecQuery();
    s.Close();
}

std::string OtroUsuario::Valor(const std::string& sql) {
    platform::db::Sql s(&db, &tr);
    s.SetSql(sql);
    s.ExecQuery();
    // The query must name its column N, as in "SELECT COUNT(*) AS N"; no row gives an empty text.
    const std::string v =
        s.Next() ? platform::data::ValueToString(s.FieldByName("N")) : std::string();
    s.Close();
    return v;
}

void CortarConexiones(const std::string& base) {
    OtroUsuario administrador(base);
    // The condition spares this connection, which still has to commit.
    administrador.Ejecutar(
        "DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION");
    administrador.Confirmar();
}

void DosALaVez(const std::function<void(int)>& usuario) {
    // Neither thread calls usuario until both have arrived. An exception escaping usuario would
    // end the program.
    std::latch salida(2);
    auto correr = [&](int n) {
        salida.arrive_and_wait();
        usuario(n);
    };
    std::thread uno(correr, 1), dos(correr, 2);
    uno.join();
    dos.join();
}
