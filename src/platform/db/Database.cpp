#include "platform/db/Database.h"

#include "platform/db/Fb.h"

namespace platform::db {

using namespace Firebird;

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
        IXpbBuilder* dpb = fb::Util()->getXpbBuilder(st, IXpbBuilder::DPB, nullptr, 0);
        for (const std::string& line : Params) {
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
            dpb->insertInt(st, isc_dpb_set_db_sql_dialect, SQLDialect);
            dpb->insertInt(st, isc_dpb_page_size, 8192);
        }
        std::vector<unsigned char> buf(dpb->getBuffer(st), dpb->getBuffer(st) + dpb->getBufferLength(st));
        dpb->dispose();
        return buf;
    });
}

void Database::Attach(bool create) {
    auto dpb = BuildDpb(create);
    attachment_ = fb::Call([&](ThrowStatusWrapper* st) {
        IProvider* prov = fb::Master()->getDispatcher();
        IAttachment* att = nullptr;
        try {
            const auto len = static_cast<unsigned>(dpb.size());
            att = create ? prov->createDatabase(st, DatabaseName.c_str(), len, dpb.data())
                         : prov->attachDatabase(st, DatabaseName.c_str(), len, dpb.data());
        } catch (...) {
            prov->release();
            throw;
        }
        prov->release();
        return att;
    });
}

void Database::Open() {
    if (!attachment_) Attach(false);
}

void Database::CreateDatabase() {
    if (attachment_) throw Error("Database already connected");
    Attach(true);
}

void Database::DropCache() {
    for (auto& [sql, stmt] : cache_) {
        try {
            fb::Call([&](ThrowStatusWrapper* st) { stmt->free(st); });
        } catch (const Error&) {
            stmt->release();
        }
    }
    cache_.clear();
}

void Database::Close() {
    if (!attachment_) return;
    if (DefaultTransaction && DefaultTransaction->InTransaction()) {
        try {
            DefaultTransaction->Commit();
        } catch (const Error&) {
            DefaultTransaction->Forget();
        }
    }
    DropCache();
    IAttachment* att = attachment_;
    attachment_ = nullptr;
    try {
        fb::Call([&](ThrowStatusWrapper* st) { att->detach(st); });
    } catch (const Error&) {
        att->release();
        throw;
    }
}

IAttachment* Database::Attachment() const {
    if (!attachment_) throw Error("Database not connected");
    return attachment_;
}

IStatement* Database::AcquireStatement(Transaction& tr, const std::string& sql) {
    auto it = cache_.find(sql);
    if (it != cache_.end()) {
        IStatement* stmt = it->second;
        cache_.erase(it);
        return stmt;
    }
    IAttachment* att = Attachment();
    tr.EnsureStarted();
    return fb::Call([&](ThrowStatusWrapper* st) {
        return att->prepare(st, tr.Handle(), 0, sql.c_str(), static_cast<unsigned>(SQLDialect),
                            IStatement::PREPARE_PREFETCH_METADATA);
    });
}

void Database::ReleaseStatement(const std::string& sql, IStatement* stmt) {
    if (!stmt) return;
    if (!attachment_ || cache_.size() >= 128) {
        try {
            fb::Call([&](ThrowStatusWrapper* st) { stmt->free(st); });
        } catch (const Error&) {
            stmt->release();
        }
        return;
    }
    cache_.emplace(sql, stmt);
}

// ---------------------------------------------------------------- Transaction

Transaction::~Transaction() {
    if (DefaultDatabase && DefaultDatabase->DefaultTransaction == this)
        DefaultDatabase->DefaultTransaction = nullptr;
    if (handle_) {
        try {
            Commit();
        } catch (...) {
            Forget();
        }
    }
}

ITransaction* Transaction::Handle() const {
    if (!handle_) throw Error("Transaction is not active");
    return handle_;
}

void Transaction::StartTransaction() {
    if (handle_) throw Error("Transaction is active");
    if (!DefaultDatabase) throw Error("Transaction has no database");
    IAttachment* att = DefaultDatabase->Attachment();
    handle_ = fb::Call([&](ThrowStatusWrapper* st) {
        IXpbBuilder* tpb = fb::Util()->getXpbBuilder(st, IXpbBuilder::TPB, nullptr, 0);
        tpb->insertTag(st, isc_tpb_read_committed);
        tpb->insertTag(st, isc_tpb_rec_version);
        tpb->insertTag(st, isc_tpb_nowait);
        tpb->insertTag(st, isc_tpb_write);
        ITransaction* tr = nullptr;
        try {
            tr = att->startTransaction(st, tpb->getBufferLength(st), tpb->getBuffer(st));
        } catch (...) {
            tpb->dispose();
            throw;
        }
        tpb->dispose();
        return tr;
    });
}

void Transaction::Commit() {
    ITransaction* tr = Handle();
    fb::Call([&](ThrowStatusWrapper* st) { tr->commit(st); });
    handle_ = nullptr;
}

void Transaction::CommitRetaining() {
    ITransaction* tr = Handle();
    fb::Call([&](ThrowStatusWrapper* st) { tr->commitRetaining(st); });
}

void Transaction::Rollback() {
    ITransaction* tr = Handle();
    fb::Call([&](ThrowStatusWrapper* st) { tr->rollback(st); });
    handle_ = nullptr;
}

void Transaction::RollbackRetaining() {
    ITransaction* tr = Handle();
    fb::Call([&](ThrowStatusWrapper* st) { tr->rollbackRetaining(st); });
}

void Transaction::DataSetClosed() {
    if (openDataSets_ > 0) --openDataSets_;
    if (openDataSets_ == 0 && handle_) CommitRetaining();
}

void Transaction::Forget() {
    if (handle_) handle_->release();
    handle_ = nullptr;
}

}  // namespace platform::db
