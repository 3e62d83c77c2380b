#include "platform/db/Fb.h"

namespace platform::db {

bool Error::ConnectionLost() const {
    switch (code_) {
        case isc_network_error:
        case isc_net_read_err:
        case isc_net_write_err:
        case isc_lost_db_connection:
        case isc_shutdown:
        case isc_att_shutdown:
        case isc_conn_lost:
        case isc_bad_db_handle:
        case isc_bad_trans_handle:
            return true;
        default:
            return false;
    }
}

bool Error::Unrecoverable() const {
    switch (code_) {
        case isc_io_error:
        case isc_io_write_err:
        case isc_read_only_database:
        case isc_shutdown:
        case isc_shutinprog:
            return true;
        default:
            return ConnectionLost();
    }
}

bool Error::LockConflict() const {
    switch (code_) {
        case isc_lock_conflict:
        case isc_deadlock:
        case isc_update_conflict:
        case isc_concurrent_transaction:
            return true;
        default:
            return false;
    }
}

namespace fb {

using namespace Firebird;

void Drop(IStatus* p) noexcept {
    p->dispose();
}
void Drop(IXpbBuilder* p) noexcept {
    p->dispose();
}
void Drop(IProvider* p) noexcept {
    p->release();
}
void Drop(IAttachment* p) noexcept {
    p->release();
}
void Drop(ITransaction* p) noexcept {
    p->release();
}
void Drop(IStatement* p) noexcept {
    p->release();
}
void Drop(IResultSet* p) noexcept {
    p->release();
}
void Drop(IBlob* p) noexcept {
    p->release();
}
void Drop(IMessageMetadata* p) noexcept {
    p->release();
}
void Drop(IMetadataBuilder* p) noexcept {
    p->release();
}

IMaster* Master() {
    static IMaster* master = fb_get_master_interface();
    return master;
}

IUtil* Util() {
    return Master()->getUtilInterface();
}

void Rethrow(const FbException& e) {
    char buf[2048];
    Util()->formatStatus(buf, sizeof buf, e.getStatus());
    const intptr_t* errors = e.getStatus()->getErrors();
    long code = (errors && errors[0] == isc_arg_gds) ? static_cast<long>(errors[1]) : 0;
    throw Error(buf, code);
}

}  // namespace fb
}  // namespace platform::db
