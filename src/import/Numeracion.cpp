#include "import/Numeracion.h"

#include <chrono>
#include <thread>

#include "components/mqIBStoredProc.h"
#include "import/Textos.h"
#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "platform/db/Sql.h"

TNumeracion::TNumeracion(TmqIBStoredProc& procedimiento, platform::db::Transaction& tr)
    : sp_(procedimiento), tr_(tr), anterior_(procedimiento.Transaction_) {
    sp_.Transaction_ = &tr_;
}

TNumeracion::~TNumeracion() {
    sp_.Transaction_ = anterior_;
}

int32_t TNumeracion::Asiento(int32_t modo) {
    if (tr_.InTransaction()) tr_.CommitRetaining();
    if (!tr_.InTransaction()) tr_.StartTransaction();
    sp_.ParamByName("PARMODO").SetAsInteger(modo == 1 ? 1 : 0);
    sp_.ParamByName("PARACTUALIZARSN").SetAsInteger(1);
    // A host procedure may count in a row that another user's pending entry holds for a
    // moment: the call did nothing then, and is tried again for a bounded time.
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        try {
            sp_.Unprepare();
            sp_.Preparar();
            sp_.Ejecutar();
            break;
        } catch (const platform::db::Error& e) {
            if (!e.LockConflict() || std::chrono::steady_clock::now() >= limite) throw;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const platform::db::Param& salida = sp_.ParamByName("NUMEROASIENTO");
    if (salida.IsNull()) throw platform::Exception(textos::kNumeroNulo);
    const int32_t numero = salida.AsInteger();
    if (numero <= 0) throw platform::Exception(textos::NumeroNoValido(numero));
    if (tr_.InTransaction()) tr_.CommitRetaining();
    if (!tr_.InTransaction()) tr_.StartTransaction();
    return numero;
}

int32_t ObtenerGenerador(platform::db::Database& db, platform::db::Transaction& tr,
                         const std::string& tabla) {
    // The name goes into the statement's text: only a plain identifier is taken.
    if (tabla.empty() ||
        tabla.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") != std::string::npos)
        throw platform::Exception("Nombre de tabla no válido para el generador: " + tabla);
    platform::db::Sql sql(&db, &tr);
    sql.Name = "Generador";
    sql.SetSql("SELECT GEN_ID(GENID" + tabla + ", 1) AS GENERADOR FROM RDB$DATABASE");
    sql.ExecQuery();
    if (!sql.Next()) throw platform::Exception("GENID" + tabla + ": sin valor");
    const int32_t valor =
        static_cast<int32_t>(platform::data::ValueToInt(sql.FieldByName("GENERADOR")));
    sql.Close();
    return valor;
}
