/*
 * Holds a journal for one poster by locking its TIPODIARIO row inside a private transaction. Tomar
 * retries until the row is free or the user stops, keeping the window alive meanwhile; the lock
 * then lasts as long as the transaction, which Soltar or the destructor ends.
 */
#include "import/Cerrojo.h"

#include <chrono>
#include <thread>

#include "data/ModuloDatos.h"
#include "import/Elecciones.h"
#include "import/Textos.h"
#include "platform/db/Error.h"
#include "platform/db/Sql.h"

TCerrojoDiario::TCerrojoDiario(TDatos& datos) : datos_(datos), tr_(&datos.DBDestino) {}

TCerrojoDiario::~TCerrojoDiario() {
    Soltar();
}

// Does nothing when no transaction is open, so the destructor can follow an explicit call.
// Database errors stop here because the destructor calls it.
void TCerrojoDiario::Soltar() {
    try {
        if (tr_.InTransaction()) tr_.Rollback();
    } catch (const platform::db::Error&) {
        // A broken connection: the server drops the lock with it.
    }
}

bool TCerrojoDiario::Tomar(int32_t idTipoDiario, const std::string& codigoDiario,
                           TProgresoImportacion& progreso) {
    platform::db::Sql sql(&datos_.DBDestino, &tr_);
    sql.Name = "CerrojoDiario";
    sql.SetSql("SELECT IDTIPODIARIO_TDIA FROM TIPODIARIO WHERE IDTIPODIARIO_TDIA = :ID WITH LOCK");
    bool avisado = false;
    for (;;) {
        try {
            // A failed attempt leaves the transaction open, so a retry goes on in the same one.
            if (!tr_.InTransaction()) tr_.StartTransaction();
            sql.ParamByName("ID").SetAsInteger(idTipoDiario);
            sql.ExecQuery();
            // WITH LOCK locks rows as they are fetched, so this empty loop is needed to take the
            // lock.
            while (sql.Next()) {
            }
            sql.Close();
            return true;
        } catch (const platform::db::Error& e) {
            sql.Close();
            // Only a lock conflict means waiting; another error would repeat forever if retried.
            if (!e.LockConflict()) throw;
        }
        if (!avisado) {
            avisado = true;
            progreso.Reanudar();
            progreso.BarraVisible(false);
            progreso.Mostrar();
            progreso.Espera(textos::OtroUsuarioEnDiario(codigoDiario));
        }
        progreso.ProcesarMensajes();
        if (!progreso.Continuar()) {
            Soltar();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}
