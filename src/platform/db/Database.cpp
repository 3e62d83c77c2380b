/*
 * Runs the connection and transaction life cycle over the Firebird client and keeps prepared
 * statements for reuse. Attaching builds a parameter block and stores the resulting handle.
 * Statements are then prepared through that handle under a started transaction and return to a
 * cache keyed by their SQL text. Closing goes backwards: default transaction, cached statements,
 * then the attachment. A handle is marked ended after the client call that finished it succeeds,
 * so a failed commit or rollback leaves the transaction active. The last part lets one
 * process-wide receiver take over shutdown signals.
 */
#include "platform/db/Database.h"

#include <ibase.h>

#include <atomic>
#include <mutex>

#include "platform/db/Fb.h"

namespace platform::db {

using namespace Firebird;
using fb::Owned;

namespace {

// Frees a statement on the server; one the server cannot free is only let go here.
void Free(Owned<IStatement> stmt) {
    // Failures stop here so that emptying the cache goes on to the next statement and closing can
    // reach the detach.
    try {
        fb::Call([&](ThrowStatusWrapper* st) { stmt->free(st); });
        // A successful free also releases the interface, so the wrapper must not release it again;
        // the same holds for detach, commit and rollback below.
        stmt.Ended();
    } catch (const Error&) {
    }
}

}  // namespace

Database::Database() = default;

Database::~Database() {
    try {
        Close();
    } catch (...) {
        // A connection that cannot be closed cleanly is dropped.
    }
}

std::vector<unsigned char> Database::BuildDpb(bool forCreate) const {
    return fb::Call([&](ThrowStatusWrapper* st) {
        Owned<IXpbBuilder> dpb(fb::Util()->getXpbBuilder(st, IXpbBuilder::DPB, nullptr, 0));
        for (const std::string& line : Params) {
            // Splits at the first "=" only: "password=a=b" gives key "password" and value "a=b". A
            // line without "=" becomes a key with an empty value. Keys match in any letter case,
            // spaces are not trimmed, and unknown keys are ignored.
            auto eq = line.find('=');
            std::string key = line.substr(0, eq);
            std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
            for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (key == "user_name" || key == "user")
                dpb->insertString(st, isc_dpb_user_name, value.c_str());
            else if (key == "password")
                dpb->insertString(st, isc_dpb_password, value.c_str());
            else if (key == "lc_ctype")
                dpb->insertString(st, isc_dpb_lc_ctype, value.c_str());
            else if (key == "sql_role_name")
                dpb->insertString(st, isc_dpb_sql_role_name, value.c_str());
        }
        dpb->insertInt(st, isc_dpb_sql_dialect, SQLDialect);
        if (forCreate) {
            // Stored in the new database itself, whereas the dialect above applies to this
            // connection.
            dpb->insertInt(st, isc_dpb_set_db_sql_dialect, SQLDialect);
            dpb->insertInt(st, isc_dpb_page_size, 8192);
        }
        // The buffer belongs to the builder, which goes away when the lambda returns, hence the
        // copy.
        const unsigned char* buf = dpb->getBuffer(st);
        return std::vector<unsigned char>(buf, buf + dpb->getBufferLength(st));
    });
}

void Database::Attach(bool create) {
    auto dpb = BuildDpb(create);
    // The member is set only once the call has succeeded; a failure leaves it as it was and throws
    // an Error that names the operation and the database.
    attachment_.Reset(fb::Call(
        (create ? "CREATE DATABASE " : "CONNECT ") + DatabaseName, [&](ThrowStatusWrapper* st) {
            Owned<IProvider> prov(fb::Master()->getDispatcher());
            const auto len = static_cast<unsigned>(dpb.size());
            return create ? prov->createDatabase(st, DatabaseName.c_str(), len, dpb.data())
                          : prov->attachDatabase(st, DatabaseName.c_str(), len, dpb.data());
        }));
}

void Database::Open() {
    // Opening a connected database does nothing, while creating one in that state throws.
    if (!attachment_) Attach(false);
}

void Database::CreateDatabase() {
    if (attachment_) throw Error("Database already connected");
    Attach(true);
}

void Database::DropCache() {
    // The member is emptied before any statement is freed, so it never holds entries that are half
    // gone.
    auto cache = std::move(cache_);
    cache_.clear();
    for (auto& [sql, stmt] : cache) Free(std::move(stmt));
}

void Database::Close() {
    if (!attachment_) return;
    // Work nobody committed is not kept.
    if (DefaultTransaction && DefaultTransaction->InTransaction()) {
        try {
            DefaultTransaction->Rollback();
        } catch (const Error&) {
            // The rollback failed, perhaps because the connection is lost; dropping the handle
            // lets the close continue.
            DefaultTransaction->Forget();
        }
    }
    // Statements belong to the attachment, so they are freed while it still exists.
    DropCache();
    Owned<IAttachment> att = std::move(attachment_);
    fb::Call([&](ThrowStatusWrapper* st) { att->detach(st); });
    att.Ended();
}

IAttachment* Database::Attachment() const {
    if (!attachment_) throw Error("Database not connected");
    return attachment_.get();
}

IStatement* Database::AcquireStatement(Transaction& tr, const std::string& sql) {
    auto it = cache_.find(sql);
    if (it != cache_.end()) {
        // Ownership passes to the caller and the entry is removed, so two users of the same SQL
        // never share a statement. A hit does not start the transaction; only a new preparation
        // needs it active.
        IStatement* stmt = it->second.Take();
        cache_.erase(it);
        return stmt;
    }
    IAttachment* att = Attachment();
    tr.EnsureStarted();
    return fb::Call([&](ThrowStatusWrapper* st) {
        // The length 0 tells the client that the text ends at its null character.
        return att->prepare(st, tr.Handle(), 0, sql.c_str(), static_cast<unsigned>(SQLDialect),
                            IStatement::PREPARE_PREFETCH_METADATA);
    });
}

void Database::ReleaseStatement(const std::string& sql, IStatement* stmt) {
    Owned<IStatement> owned(stmt);
    if (!owned) return;
    // Once 128 statements are kept, the next one returned is freed instead. Equal texts may be
    // stored several times, one for each statement that was in use at once.
    if (!attachment_ || cache_.size() >= 128)
        Free(std::move(owned));
    else
        cache_.emplace(sql, std::move(owned));
}

// ---------------------------------------------------------------- Transaction

Transaction::~Transaction() {
    // Clears the database's pointer so that a later Close does not reach a destroyed transaction.
    // The database must therefore still exist here.
    if (DefaultDatabase && DefaultDatabase->DefaultTransaction == this)
        DefaultDatabase->DefaultTransaction = nullptr;
    if (handle_) {
        try {
            Rollback();
        } catch (...) {
            // The handle is released with the owner; nobody is left to report to.
        }
    }
}

ITransaction* Transaction::Handle() const {
    if (!handle_) throw Error("Transaction is not active");
    return handle_.get();
}

void Transaction::StartTransaction() {
    if (handle_) throw Error("Transaction is active");
    if (!DefaultDatabase) throw Error("Transaction has no database");
    IAttachment* att = DefaultDatabase->Attachment();
    handle_.Reset(fb::Call("SET TRANSACTION", [&](ThrowStatusWrapper* st) {
        Owned<IXpbBuilder> tpb(fb::Util()->getXpbBuilder(st, IXpbBuilder::TPB, nullptr, 0));
        // The flag is read only at the start, and both modes fail at once on a lock conflict
        // instead of waiting.
        if (ReadOnlySnapshot) {
            tpb->insertTag(st, isc_tpb_concurrency);
            tpb->insertTag(st, isc_tpb_nowait);
            tpb->insertTag(st, isc_tpb_read);
        } else {
            tpb->insertTag(st, isc_tpb_read_committed);
            tpb->insertTag(st, isc_tpb_rec_version);
            tpb->insertTag(st, isc_tpb_nowait);
            tpb->insertTag(st, isc_tpb_write);
        }
        return att->startTransaction(st, tpb->getBufferLength(st), tpb->getBuffer(st));
    }));
}

void Transaction::Commit() {
    ITransaction* tr = Handle();
    fb::Call("COMMIT", [&](ThrowStatusWrapper* st) { tr->commit(st); });
    // Reached only on success; after a failed commit the handle stays, so the caller can still
    // roll back.
    handle_.Ended();
}

void Transaction::CommitRetaining() {
    ITransaction* tr = Handle();
    fb::Call("COMMIT RETAINING", [&](ThrowStatusWrapper* st) { tr->commitRetaining(st); });
}

void Transaction::Rollback() {
    ITransaction* tr = Handle();
    fb::Call("ROLLBACK", [&](ThrowStatusWrapper* st) { tr->rollback(st); });
    handle_.Ended();
}

void Transaction::RollbackRetaining() {
    ITransaction* tr = Handle();
    fb::Call("ROLLBACK RETAINING", [&](ThrowStatusWrapper* st) { tr->rollbackRetaining(st); });
}

void Transaction::DataSetClosed() {
    // With two data sets open, the first close goes from 2 to 1 and commits nothing; the second
    // reaches 0 and commits. The count never drops below zero.
    if (openDataSets_ > 0) --openDataSets_;
    if (openDataSets_ == 0 && handle_) CommitRetaining();
}

void Transaction::Forget() {
    handle_.Reset();
}

namespace {

std::atomic<void (*)()> signalReceiver{nullptr};

int OnShutdown(const int reason, const int, void*) {
    // Read once, so a receiver cleared from another thread between the test and the call cannot
    // leave a null pointer to call.
    void (*receiver)() = signalReceiver.load();
    if (reason != fb_shutrsn_signal || !receiver) return 0;
    receiver();
    return 1;  // not zero: the shutdown is cancelled
}

}  // namespace

void InterceptShutdownSignals(void (*receiver)()) {
    static std::once_flag registered;
    // The callback is registered once per process; later calls only swap the receiver, and a null
    // one makes the callback let the shutdown proceed.
    std::call_once(registered, [] {
        ISC_STATUS_ARRAY status{};
        fb_shutdown_callback(status, OnShutdown, fb_shut_confirmation, nullptr);
    });
    signalReceiver = receiver;
}

}  // namespace platform::db
