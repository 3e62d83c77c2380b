/*
 * Turns Firebird client failures into Error objects and gives client interfaces back. A failing
 * call reaches Rethrow, which formats the status text and extracts its codes; the Error
 * constructor then classifies them once, and callers read the stored category. The Drop overloads
 * end each interface in the way its type requires.
 */
#include "platform/db/Fb.h"

#include <initializer_list>

namespace platform::db {

namespace {

bool Es(long codigo, std::initializer_list<long> lista) {
    for (long c : lista)
        if (c == codigo) return true;
    return false;
}

}  // namespace

Categoria Clasificar(const std::vector<long>& codigos) {
    // A failure arrives wrapped by the step that met it (a savepoint undone, a commit), so the
    // cause may come last; the graver meaning wins wherever it stands.
    auto alguno = [&](std::initializer_list<long> lista) {
        for (long c : codigos)
            if (Es(c, lista)) return true;
        return false;
    };
    // The groups are tested from gravest to mildest, each against the whole vector. A unique key
    // violation followed by a network read error is therefore a lost connection, not a constraint.
    // No codes at all gives Otro.
    if (alguno({isc_network_error, isc_net_read_err, isc_net_write_err, isc_lost_db_connection,
                isc_att_shutdown, isc_conn_lost, isc_bad_db_handle, isc_bad_trans_handle}))
        return Categoria::ConexionPerdida;
    if (alguno({isc_io_error, isc_io_write_err, isc_io_read_err, isc_io_create_err, isc_io_open_err,
                isc_io_access_err, isc_io_32bit_exceeded_err, isc_read_only_database, isc_shutdown,
                isc_shutinprog, isc_trans_invalid, isc_savepoint_backout_err}))
        return Categoria::SinRemedio;
    if (alguno({isc_lock_conflict, isc_deadlock, isc_update_conflict, isc_concurrent_transaction,
                isc_lock_timeout}))
        return Categoria::Bloqueo;
    if (alguno({isc_unique_key_violation, isc_no_dup, isc_foreign_key, isc_primary_key_ref,
                isc_primary_key_notnull, isc_not_valid, isc_not_valid_for, isc_check_constraint}))
        return Categoria::Restriccion;
    return Categoria::Otro;
}

// Code 0 means no code: the list stays empty instead of holding a zero.
Error::Error(const std::string& message, long code)
    : Error(message, code ? std::vector<long>{code} : std::vector<long>{}) {}

Error::Error(const std::string& message, std::vector<long> codigos, std::string sentencia)
    : Exception(message),
      codigos_(std::move(codigos)),
      sentencia_(std::move(sentencia)),
      categoria_(Clasificar(codigos_)) {}

namespace fb {

using namespace Firebird;

// Status objects and parameter builders are disposed of; the other interfaces are reference
// counted, so they release one reference.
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
    // Fetched on first use and shared by the whole process.
    static IMaster* master = fb_get_master_interface();
    return master;
}

IUtil* Util() {
    return Master()->getUtilInterface();
}

std::vector<long> Codigos(const intptr_t* v) {
    std::vector<long> codigos;
    // Each entry is a tag and its value; a counted string takes two values.
    while (v && *v != isc_arg_end) {
        const intptr_t tag = v[0];
        // Only error entries count, so texts, numbers and warnings are passed over, as is the zero
        // code of a successful status.
        if (tag == isc_arg_gds && v[1] != 0) codigos.push_back(static_cast<long>(v[1]));
        // For an error, a counted string and another error, the steps are 2, 3 and 2 and both
        // codes are collected. A wrong step would read a length or pointer as a tag.
        v += tag == isc_arg_cstring ? 3 : 2;
    }
    return codigos;
}

void Rethrow(const FbException& e) {
    char buf[4096];
    // Text beyond the buffer is cut off, but the codes are read separately and stay complete.
    Util()->formatStatus(buf, sizeof buf, e.getStatus());
    throw Error(buf, Codigos(e.getStatus()->getErrors()));
}

}  // namespace fb
}  // namespace platform::db
