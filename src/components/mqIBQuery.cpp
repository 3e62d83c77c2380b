/*
 * Adds steps around a query's open and close. DoBeforeOpen shows the SQL wait cursor and
 * DoAfterOpen restores the default one. The field descriptors are built on the first open and kept
 * through later closes and opens.
 */
#include "components/mqIBQuery.h"

#include "platform/Seams.h"
#include "platform/db/Database.h"

using platform::ui::Cursor;

// The descriptors follow the order of Fields() and hold plain pointers, so each is usable only
// while its field exists.
std::unique_ptr<TmqListaCampos> CrearListaCampos(platform::data::DataSet& ds) {
    auto lista = std::make_unique<TmqListaCampos>();
    for (auto& f : ds.Fields()) lista->Add(std::make_unique<TmqCampo>(f.get()));
    return lista;
}

void TmqIBQuery::DoBeforeOpen() {
    platform::ui::SetCursor(Cursor::SqlWait);
    // Fields exist only after the base has read the result's layout; the descriptors are made
    // then, on the first open.
    try {
        if (Transaction_ && Transaction_->InTransaction()) Transaction_->CommitRetaining();
        if (!Prepared()) Prepare();
        platform::db::Query::DoBeforeOpen();
    } catch (const platform::Exception& e) {
        platform::ui::ShowMessage(e.what());
    }
}

void TmqIBQuery::DoAfterOpen() {
    if (primeraApertura_) {
        lista_ = CrearListaCampos(*this);
        primeraApertura_ = false;
    }
    platform::ui::SetCursor(Cursor::Default);
    platform::ui::TrimWorkingSet();
    platform::db::Query::DoAfterOpen();
}

void TmqIBQuery::DoAfterClose() {
    Unprepare();
    platform::db::Query::DoAfterClose();
}
