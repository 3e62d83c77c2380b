#include "import/Numeracion.h"

#include <chrono>
#include <functional>
#include <thread>

#include "data/ModuloDatos.h"
#include "import/Textos.h"
#include "platform/db/Error.h"
#include "platform/db/Sql.h"

TNumeracion::TNumeracion(TDatos& datos)
    : datos_(datos), lote_(&datos.DBDestino, &datos.IBTAsientos), aparte_(&datos.DBDestino) {
    lote_.Name = "sObtenerNumeroAsiento";
    lote_.SetStoredProcName(datos.sObtenerNumeroAsiento.StoredProcName());
}

TNumeracion::~TNumeracion() {
    try {
        if (aparte_.InTransaction()) aparte_.Commit();
    } catch (const platform::db::Error&) {
        // A broken connection: the transaction is dropped with it.
    }
}

int32_t TNumeracion::Extraer(platform::db::StoredProc& sp, int32_t modo,
                             const std::function<void()>& ejecutar) {
    sp.ParamByName("PARMODO").SetAsInteger(modo == 1 ? 1 : 0);
    sp.ParamByName("PARACTUALIZARSN").SetAsInteger(1);
    // A host procedure may count in a row that another user's pending batch holds for a
    // moment: the call did nothing then, and is tried again for a bounded time.
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        try {
            ejecutar();
            break;
        } catch (const platform::db::Error& e) {
            if (!e.LockConflict() || std::chrono::steady_clock::now() >= limite) throw;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const platform::db::Param& salida = sp.ParamByName("NUMEROASIENTO");
    if (salida.IsNull()) throw platform::Exception(textos::kNumeroNulo);
    const int32_t numero = salida.AsInteger();
    if (numero <= 0) throw platform::Exception(textos::NumeroNoValido(numero));
    return numero;
}

int32_t TNumeracion::EnLote(int32_t modo) {
    if (!datos_.IBTAsientos.InTransaction()) datos_.IBTAsientos.StartTransaction();
    return Extraer(lote_, modo, [this] {
        lote_.Prepare();
        lote_.ExecProc();
    });
}

int32_t TNumeracion::Aparte(int32_t modo) {
    TmqIBStoredProc& sp = datos_.sObtenerNumeroAsiento;
    platform::db::Transaction* anterior = sp.Transaction_;
    sp.Transaction_ = &aparte_;
    try {
        if (!aparte_.InTransaction()) aparte_.StartTransaction();
        // The component commits its transaction before and after the call.
        const int32_t numero = Extraer(sp, modo, [&sp] {
            sp.Unprepare();
            sp.Preparar();
            sp.Ejecutar();
        });
        if (aparte_.InTransaction()) aparte_.Commit();
        sp.Transaction_ = anterior;
        return numero;
    } catch (...) {
        sp.Transaction_ = anterior;
        throw;
    }
}

int32_t ObtenerGenerador(platform::db::Database& db, platform::db::Transaction& tr,
                         const std::string& tabla, int32_t cuantos) {
    // The name goes into the statement's text: only a plain identifier is taken.
    if (tabla.empty() ||
        tabla.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") != std::string::npos)
        throw platform::Exception("Nombre de tabla no válido para el generador: " + tabla);
    if (cuantos < 1) throw platform::Exception("GENID" + tabla + ": sin valor");
    // The same text for every count: the connection keeps the statement prepared.
    platform::db::Sql sql(&db, &tr);
    sql.Name = "Generador";
    sql.SetSql("SELECT GEN_ID(GENID" + tabla +
               ", CAST(:CUANTOS AS INTEGER)) AS GENERADOR FROM RDB$DATABASE");
    sql.ParamByName("CUANTOS").SetAsInteger(cuantos);
    sql.ExecQuery();
    if (!sql.Next()) throw platform::Exception("GENID" + tabla + ": sin valor");
    const int64_t ultimo = platform::data::ValueToInt(sql.FieldByName("GENERADOR"));
    sql.Close();
    return static_cast<int32_t>(ultimo - cuantos + 1);
}
