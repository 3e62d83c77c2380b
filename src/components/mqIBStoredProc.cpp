/*
 * Preparar leaves the procedure prepared and Ejecutar unprepares it on success and on failure
 * alike, so the pair is repeated for each run.
 */
#include "components/mqIBStoredProc.h"

#include "platform/Seams.h"
#include "platform/db/Database.h"

using platform::ui::Cursor;

void TmqIBStoredProc::Preparar() {
    try {
        if (Transaction_ && Transaction_->InTransaction()) Transaction_->CommitRetaining();
    } catch (...) {
        // A failed commit still leaves the procedure prepared before its exception reaches the
        // caller.
        Prepare();
        throw;
    }
    Prepare();
}

void TmqIBStoredProc::Ejecutar() {
    platform::ui::SetCursor(Cursor::SqlWait);
    try {
        ExecProc();
        if (Transaction_ && Transaction_->InTransaction()) Transaction_->CommitRetaining();
        platform::ui::TrimWorkingSet();
    } catch (...) {
        Unprepare();
        platform::ui::SetCursor(Cursor::Default);
        throw;
    }
    Unprepare();
    platform::ui::SetCursor(Cursor::Default);
}
