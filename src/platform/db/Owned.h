#pragma once

#include <utility>

namespace Firebird {
class IStatus;
class IXpbBuilder;
class IProvider;
class IAttachment;
class ITransaction;
class IStatement;
class IResultSet;
class IBlob;
class IMessageMetadata;
class IMetadataBuilder;
}  // namespace Firebird

namespace platform::db::fb {

// Lets a handle go: dispose() for status objects and parameter builders, release() for the rest.
void Drop(Firebird::IStatus* p) noexcept;
void Drop(Firebird::IXpbBuilder* p) noexcept;
void Drop(Firebird::IProvider* p) noexcept;
void Drop(Firebird::IAttachment* p) noexcept;
void Drop(Firebird::ITransaction* p) noexcept;
void Drop(Firebird::IStatement* p) noexcept;
void Drop(Firebird::IResultSet* p) noexcept;
void Drop(Firebird::IBlob* p) noexcept;
void Drop(Firebird::IMessageMetadata* p) noexcept;
void Drop(Firebird::IMetadataBuilder* p) noexcept;

// Owns one Firebird handle and lets it go when destroyed. The call that ends a handle cleanly
// (close, commit, rollback, detach, free) frees it as well, so once that call succeeds the owner
// is told with Ended(); when it fails, or never runs, the destructor releases the handle.
template <class T>
class Owned {
  public:
    Owned() = default;
    explicit Owned(T* p) noexcept : p_(p) {}
    Owned(Owned&& o) noexcept : p_(o.Take()) {}
    Owned& operator=(Owned&& o) noexcept {
        Reset(o.Take());
        return *this;
    }
    ~Owned() { Reset(); }

    T* get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }

    // Lets go of the held handle and holds p instead.
    void Reset(T* p = nullptr) noexcept {
        if (p_) Drop(p_);
        p_ = p;
    }
    // The handle ended itself: nothing is left to release.
    void Ended() noexcept { p_ = nullptr; }
    // Hands the handle over; the caller owns it now.
    T* Take() noexcept { return std::exchange(p_, nullptr); }

  private:
    T* p_ = nullptr;
};

}  // namespace platform::db::fb
