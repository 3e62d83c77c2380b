/*
 * Routes messages, cursor changes and event processing to one shared set of installed handlers;
 * without them, a message goes to stderr and the other two do nothing.
 */
#include "platform/ui/Seams.h"

#include <malloc.h>

#include <cstdio>

namespace platform::ui {
namespace {
Handlers& Installed() {
    static Handlers handlers;
    return handlers;
}
}  // namespace

// Hands back the previous set, so that a caller can reinstall it later.
Handlers InstallHandlers(Handlers handlers) {
    Handlers old = std::move(Installed());
    Installed() = std::move(handlers);
    return old;
}

const Handlers& CurrentHandlers() { return Installed(); }

void ShowMessage(const std::string& utf8) {
    if (Installed().showMessage)
        Installed().showMessage(utf8);
    else
        std::fprintf(stderr, "%s\n", utf8.c_str());
}

void SetCursor(Cursor cursor) {
    if (Installed().setCursor) Installed().setCursor(cursor);
}

void ProcessMessages() {
    if (Installed().processMessages) Installed().processMessages();
}

void TrimWorkingSet() { malloc_trim(0); }

}  // namespace platform::ui
