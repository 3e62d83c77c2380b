#pragma once

// Shared plumbing over the Firebird object-oriented API; not part of the layer's interface.
#include <firebird/Interface.h>

#include <string>
#include <utility>

#include "platform/db/Error.h"

namespace platform::db::fb {

Firebird::IMaster* Master();
Firebird::IUtil* Util();

// Turns a Firebird exception into our Error with the formatted status text.
[[noreturn]] void Rethrow(const Firebird::FbException& e);

// Runs f(status) and converts Firebird failures into Error.
template <class F>
auto Call(F&& f) {
    Firebird::IStatus* st = Master()->getStatus();
    Firebird::ThrowStatusWrapper status(st);
    try {
        if constexpr (std::is_void_v<decltype(f(&status))>) {
            f(&status);
            st->dispose();
        } else {
            auto r = f(&status);
            st->dispose();
            return r;
        }
    } catch (const Firebird::FbException& e) {
        try {
            Rethrow(e);
        } catch (...) {
            st->dispose();
            throw;
        }
    }
}

}  // namespace platform::db::fb
