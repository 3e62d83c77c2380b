#pragma once

// Shared plumbing over the Firebird object-oriented API; not part of the layer's interface.
#include <firebird/Interface.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/Error.h"
#include "platform/db/Owned.h"

namespace platform::db::fb {

Firebird::IMaster* Master();
Firebird::IUtil* Util();

// The error codes of a status vector, in order.
std::vector<long> Codigos(const intptr_t* vector);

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

// The same for a statement or operation named `sentencia`, which the error keeps.
template <class F>
auto Call(const std::string& sentencia, F&& f) {
    try {
        return Call(std::forward<F>(f));
    } catch (Error& e) {
        e.AnotarSentencia(sentencia);
        throw;
    }
}

}  // namespace platform::db::fb
