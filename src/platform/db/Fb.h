#pragma once

// Shared plumbing over the Firebird object-oriented API; not part of the layer's interface.
#include <firebird/Interface.h>

#include "platform/db/Error.h"
#include "platform/db/Owned.h"

namespace platform::db::fb {

Firebird::IMaster* Master();
Firebird::IUtil* Util();

// Turns a Firebird exception into our Error with the formatted status text.
[[noreturn]] void Rethrow(const Firebird::FbException& e);

// Runs f(status) and converts Firebird failures into Error; any other exception passes as is.
template <class F>
auto Call(F&& f) {
    Owned<Firebird::IStatus> st(Master()->getStatus());
    Firebird::ThrowStatusWrapper status(st.get());
    try {
        return f(&status);
    } catch (const Firebird::FbException& e) {
        Rethrow(e);
    }
}

}  // namespace platform::db::fb
