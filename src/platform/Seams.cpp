#include "platform/Seams.h"

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdio>

namespace platform::ui {
namespace {
Handlers& Installed() {
    static Handlers handlers;
    return handlers;
}
}  // namespace

Handlers InstallHandlers(Handlers handlers) {
    Handlers old = std::move(Installed());
    Installed() = std::move(handlers);
    return old;
}

const Handlers& CurrentHandlers() {
    return Installed();
}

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

// malloc_trim walks every free chunk and the pages it releases fault back in when reused, so
// a burst of small queries trims once per second instead of after each of them.
// Several companies may be imported at once, each on its thread: the last trim is shared.
void TrimWorkingSet() {
    using Reloj = std::chrono::steady_clock;
    static std::atomic<Reloj::rep> ultima{0};
    const Reloj::rep ahora = Reloj::now().time_since_epoch().count();
    Reloj::rep antes = ultima.load();
    if (antes != 0 && Reloj::duration(ahora - antes) < std::chrono::seconds(1)) return;
    if (!ultima.compare_exchange_strong(antes, ahora)) return;
    malloc_trim(0);
}

}  // namespace platform::ui
