#include "platform/db/Command.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/db/Database.h"
#include "platform/db/Fb.h"
#include "platform/text/Ansi.h"

namespace platform::db {

using namespace Firebird;
using data::FieldDef;
using data::FieldType;

namespace {

unsigned BaseType(unsigned t) {
    return t & ~1u;
}

bool IsTextType(unsigned t) {
    return t == SQL_TEXT || t == SQL_VARYING;
}

// ISC_TIME / ISC_DATE are the units of our DateTime already.
struct Timestamp {
    ISC_DATE date;
    ISC_TIME time;
};

}  // namespace

Command::~Command() {
    try {
        Unprepare();
    } catch (...) {
        // Nothing sensible to report while destroying.
    }
}

std::vector<std::string> Command::SetText(const std::string& sql) {
    if (sql != text_) Unprepare();
    text_ = sql;
    parsed_ = ParseNamedParams(sql, names_);
    std::vector<std::string> unique;
    for (const std::string& n : names_) {
        bool seen = false;
        for (const std::string& u : unique)
            if (text::SameText(u, n)) seen = true;
        if (!seen) unique.push_back(n);
    }
    return unique;
}

void Command::Prepare(Database& db, Transaction& tr) {
    if (stmt_) return;
    IStatement* stmt = db.AcquireStatement(tr, parsed_);
    try {
        fb::Call([&](ThrowStatusWrapper* st) {
            type_ = stmt->getType(st);
            inMeta_ = stmt->getInputMetadata(st);
            outMeta_ = stmt->getOutputMetadata(st);
            outBuf_.assign(outMeta_->getMessageLength(st), 0);
        });
    } catch (...) {
        if (inMeta_) inMeta_->release();
        if (outMeta_) outMeta_->release();
        inMeta_ = outMeta_ = nullptr;
        db.ReleaseStatement(parsed_, stmt);
        throw;
    }
    stmt_ = stmt;
    db_ = &db;
}

void Command::Unprepare() {
    CloseCursor();
    if (cachedMeta_) cachedMeta_->release();
    cachedMeta_ = nullptr;
    cachedSig_.clear();
    outputFields_.clear();
    outputFieldsRead_ = false;
    if (inMeta_) inMeta_->release();
    if (outMeta_) outMeta_->release();
    inMeta_ = outMeta_ = nullptr;
    if (stmt_) {
        IStatement* s = stmt_;
        stmt_ = nullptr;
        db_->ReleaseStatement(parsed_, s);
    }
    db_ = nullptr;
}

bool Command::ReturnsRows() const {
    return stmt_ &&
           (type_ == isc_info_sql_stmt_select || type_ == isc_info_sql_stmt_select_for_upd);
}

bool Command::IsProcedureCall() const {
    return stmt_ && type_ == isc_info_sql_stmt_exec_procedure;
}

const std::vector<FieldDef>& Command::OutputFields() const {
    if (!outMeta_ || outputFieldsRead_) return outputFields_;
    outputFieldsRead_ = true;
    std::vector<FieldDef>& defs = outputFields_;
    defs.clear();
    fb::Call([&](ThrowStatusWrapper* st) {
        unsigned count = outMeta_->getCount(st);
        for (unsigned i = 0; i < count; ++i) {
            FieldDef d;
            d.name = outMeta_->getAlias(st, i);
            if (d.name.empty()) d.name = outMeta_->getField(st, i);
            unsigned t = BaseType(outMeta_->getType(st, i));
            int scale = outMeta_->getScale(st, i);
            switch (t) {
                case SQL_SHORT:
                    d.type = scale < 0 ? FieldType::Numeric : FieldType::SmallInt;
                    break;
                case SQL_LONG:
                    d.type = scale < 0 ? FieldType::Numeric : FieldType::Integer;
                    break;
                case SQL_INT64:
                    d.type = scale < 0 ? FieldType::Numeric : FieldType::LargeInt;
                    break;
                case SQL_FLOAT:
                case SQL_DOUBLE:
                case SQL_D_FLOAT:
                    d.type = FieldType::Float;
                    break;
                case SQL_TIMESTAMP:
                    d.type = FieldType::DateTime;
                    break;
                case SQL_TYPE_DATE:
                    d.type = FieldType::Date;
                    break;
                case SQL_TYPE_TIME:
                    d.type = FieldType::Time;
                    break;
                case SQL_BLOB:
                    d.type = FieldType::Blob;
                    break;
                case SQL_BOOLEAN:
                    d.type = FieldType::Boolean;
                    break;
                default:
                    d.type = FieldType::String;
                    d.size = static_cast<int>(outMeta_->getLength(st, i));
                    break;
            }
            defs.push_back(std::move(d));
        }
    });
    return defs;
}

std::vector<const Value*> Command::Collect(Params& params) const {
    std::vector<const Value*> values;
    values.reserve(names_.size());
    for (const std::string& n : names_) values.push_back(&params.ByName(n).AsValue());
    return values;
}

std::vector<unsigned char> Command::BuildInput(Transaction& tr,
                                               const std::vector<const Value*>& values,
                                               IMessageMetadata*& meta) {
    meta = nullptr;
    return fb::Call([&](ThrowStatusWrapper* st) {
        unsigned count = inMeta_->getCount(st);
        if (values.size() != count)
            throw Error("The statement expects " + std::to_string(count) + " parameters, " +
                        std::to_string(values.size()) + " given");
        // What each value travels as: a kind and a length. Texts take at least the declared
        // length, so that the message layout, and its metadata, can be reused between runs.
        enum Clase : uint32_t { Nulo, Blob, Texto, Entero, Real, Fecha, Hora, Momento };
        std::vector<std::string> texts(count);
        std::vector<uint64_t> firma(count);
        for (unsigned i = 0; i < count; ++i) {
            const Value& v = *values[i];
            unsigned declared = BaseType(inMeta_->getType(st, i));
            uint64_t clase, largo = 0;
            if (data::IsNull(v)) {
                clase = Nulo;
            } else if (std::holds_alternative<std::string>(v) || IsTextType(declared) ||
                       declared == SQL_NULL) {
                texts[i] = data::ValueToString(v);
                if (declared == SQL_BLOB) {
                    clase = Blob;
                } else {
                    clase = Texto;
                    largo = std::max<size_t>(1, texts[i].size());
                    if (IsTextType(declared))
                        largo = std::max<uint64_t>(largo, inMeta_->getLength(st, i));
                }
            } else if (std::holds_alternative<int64_t>(v)) {
                clase = Entero;
            } else if (std::holds_alternative<double>(v)) {
                clase = Real;
            } else {
                clase = declared == SQL_TYPE_DATE   ? Fecha
                        : declared == SQL_TYPE_TIME ? Hora
                                                    : Momento;
            }
            firma[i] = clase << 32 | largo;
        }
        if (!cachedMeta_ || firma != cachedSig_) {
            IMetadataBuilder* b = inMeta_->getBuilder(st);
            IMessageMetadata* nueva = nullptr;
            try {
                for (unsigned i = 0; i < count; ++i) {
                    const auto clase = static_cast<uint32_t>(firma[i] >> 32);
                    const auto largo = static_cast<unsigned>(firma[i] & 0xffffffffu);
                    if (clase == Nulo) {
                        // The declared type stays; only the null flag is set.
                        if (BaseType(inMeta_->getType(st, i)) == SQL_NULL) {
                            b->setType(st, i, SQL_VARYING);
                            b->setLength(st, i, 1);
                        }
                        continue;
                    }
                    b->setScale(st, i, 0);
                    switch (clase) {
                        case Blob:
                            b->setType(st, i, SQL_BLOB);
                            break;
                        case Texto:
                            b->setType(st, i, SQL_VARYING);
                            b->setCharSet(st, i, 0);
                            b->setLength(st, i, largo);
                            break;
                        case Entero:
                            b->setType(st, i, SQL_INT64);
                            b->setLength(st, i, sizeof(int64_t));
                            break;
                        case Real:
                            b->setType(st, i, SQL_DOUBLE);
                            b->setLength(st, i, sizeof(double));
                            break;
                        case Fecha:
                            b->setType(st, i, SQL_TYPE_DATE);
                            b->setLength(st, i, 4);
                            break;
                        case Hora:
                            b->setType(st, i, SQL_TYPE_TIME);
                            b->setLength(st, i, 4);
                            break;
                        default:
                            b->setType(st, i, SQL_TIMESTAMP);
                            b->setLength(st, i, 8);
                            break;
                    }
                }
                nueva = b->getMetadata(st);
            } catch (...) {
                b->release();
                throw;
            }
            b->release();
            if (cachedMeta_) cachedMeta_->release();
            cachedMeta_ = nueva;
            cachedSig_ = std::move(firma);
        }
        cachedMeta_->addRef();
        meta = cachedMeta_;

        std::vector<unsigned char> buf(meta->getMessageLength(st), 0);
        for (unsigned i = 0; i < count; ++i) {
            const Value& v = *values[i];
            unsigned char* p = buf.data() + meta->getOffset(st, i);
            short* nullFlag = reinterpret_cast<short*>(buf.data() + meta->getNullOffset(st, i));
            if (data::IsNull(v)) {
                *nullFlag = -1;
                continue;
            }
            *nullFlag = 0;
            unsigned t = BaseType(meta->getType(st, i));
            switch (t) {
                case SQL_VARYING: {
                    uint16_t len = static_cast<uint16_t>(texts[i].size());
                    std::memcpy(p, &len, 2);
                    std::memcpy(p + 2, texts[i].data(), len);
                    break;
                }
                case SQL_BLOB: {
                    ISC_QUAD id{};
                    IBlob* blob = db_->Attachment()->createBlob(st, tr.Handle(), &id, 0, nullptr);
                    size_t pos = 0;
                    while (pos < texts[i].size()) {
                        unsigned chunk =
                            static_cast<unsigned>(std::min<size_t>(32768, texts[i].size() - pos));
                        blob->putSegment(st, chunk, texts[i].data() + pos);
                        pos += chunk;
                    }
                    blob->close(st);
                    std::memcpy(p, &id, sizeof id);
                    break;
                }
                case SQL_INT64: {
                    int64_t x = std::get<int64_t>(v);
                    std::memcpy(p, &x, sizeof x);
                    break;
                }
                case SQL_DOUBLE: {
                    double x = std::get<double>(v);
                    std::memcpy(p, &x, sizeof x);
                    break;
                }
                case SQL_TIMESTAMP: {
                    const auto& dt = std::get<data::DateTime>(v);
                    Timestamp ts{dt.date, dt.time};
                    std::memcpy(p, &ts, sizeof ts);
                    break;
                }
                case SQL_TYPE_DATE: {
                    ISC_DATE d = std::get<data::DateTime>(v).date;
                    std::memcpy(p, &d, sizeof d);
                    break;
                }
                case SQL_TYPE_TIME: {
                    ISC_TIME d = std::get<data::DateTime>(v).time;
                    std::memcpy(p, &d, sizeof d);
                    break;
                }
                default:
                    break;
            }
        }
        return buf;
    });
}

void Command::Decode(Transaction& tr, const unsigned char* buf, std::vector<Value>& row) const {
    fb::Call([&](ThrowStatusWrapper* st) {
        unsigned count = outMeta_->getCount(st);
        row.resize(count);
        for (unsigned i = 0; i < count; ++i) {
            const unsigned char* p = buf + outMeta_->getOffset(st, i);
            short nullFlag;
            std::memcpy(&nullFlag, buf + outMeta_->getNullOffset(st, i), sizeof nullFlag);
            if (nullFlag) {
                row[i] = Value{};
                continue;
            }
            unsigned t = BaseType(outMeta_->getType(st, i));
            int scale = outMeta_->getScale(st, i);
            auto scaled = [&](int64_t x) -> Value {
                if (scale >= 0) return Value{x};
                return Value{static_cast<double>(x) / std::pow(10.0, -scale)};
            };
            switch (t) {
                case SQL_TEXT:
                    row[i] =
                        std::string(reinterpret_cast<const char*>(p), outMeta_->getLength(st, i));
                    break;
                case SQL_VARYING: {
                    uint16_t len;
                    std::memcpy(&len, p, 2);
                    row[i] = std::string(reinterpret_cast<const char*>(p + 2), len);
                    break;
                }
                case SQL_SHORT: {
                    int16_t x;
                    std::memcpy(&x, p, sizeof x);
                    row[i] = scaled(x);
                    break;
                }
                case SQL_LONG: {
                    int32_t x;
                    std::memcpy(&x, p, sizeof x);
                    row[i] = scaled(x);
                    break;
                }
                case SQL_INT64: {
                    int64_t x;
                    std::memcpy(&x, p, sizeof x);
                    row[i] = scaled(x);
                    break;
                }
                case SQL_FLOAT: {
                    float x;
                    std::memcpy(&x, p, sizeof x);
                    row[i] = static_cast<double>(x);
                    break;
                }
                case SQL_DOUBLE:
                case SQL_D_FLOAT: {
                    double x;
                    std::memcpy(&x, p, sizeof x);
                    row[i] = x;
                    break;
                }
                case SQL_TIMESTAMP: {
                    Timestamp ts;
                    std::memcpy(&ts, p, sizeof ts);
                    row[i] = data::DateTime{ts.date, ts.time};
                    break;
                }
                case SQL_TYPE_DATE: {
                    ISC_DATE d;
                    std::memcpy(&d, p, sizeof d);
                    row[i] = data::DateTime{d, 0};
                    break;
                }
                case SQL_TYPE_TIME: {
                    ISC_TIME d;
                    std::memcpy(&d, p, sizeof d);
                    row[i] = data::DateTime{0, d};
                    break;
                }
                case SQL_BOOLEAN:
                    row[i] = static_cast<int64_t>(*p != 0);
                    break;
                case SQL_BLOB: {
                    ISC_QUAD id;
                    std::memcpy(&id, p, sizeof id);
                    IBlob* blob = db_->Attachment()->openBlob(st, tr.Handle(), &id, 0, nullptr);
                    std::string data;
                    char chunk[32768];
                    for (;;) {
                        unsigned got = 0;
                        int r = blob->getSegment(st, sizeof chunk, chunk, &got);
                        if (r == IStatus::RESULT_NO_DATA) break;
                        data.append(chunk, got);
                    }
                    blob->close(st);
                    row[i] = std::move(data);
                    break;
                }
                default:
                    row[i] = Value{};
                    break;
            }
        }
    });
}

void Command::Execute(Transaction& tr, Params& params, std::vector<Value>* out) {
    std::vector<const Value*> values = Collect(params);
    std::vector<Value> copy;
    copy.reserve(values.size());
    for (const Value* v : values) copy.push_back(*v);
    ExecutePositional(tr, copy, out);
}

void Command::ExecutePositional(Transaction& tr, const std::vector<Value>& inputs,
                                std::vector<Value>* out) {
    if (!stmt_) throw Error("Statement not prepared");
    tr.EnsureStarted();
    std::vector<const Value*> values;
    for (const Value& v : inputs) values.push_back(&v);
    IMessageMetadata* meta = nullptr;
    std::vector<unsigned char> in = BuildInput(tr, values, meta);
    try {
        fb::Call([&](ThrowStatusWrapper* st) {
            bool hasOut = outMeta_->getCount(st) > 0 && !ReturnsRows();
            stmt_->execute(st, tr.Handle(), meta, in.data(), hasOut ? outMeta_ : nullptr,
                           hasOut ? outBuf_.data() : nullptr);
            rowsAffected_ = static_cast<unsigned>(stmt_->getAffectedRecords(st));
        });
    } catch (...) {
        meta->release();
        throw;
    }
    meta->release();
    if (out) {
        if (ReturnsRows() || outBuf_.empty())
            out->clear();
        else
            Decode(tr, outBuf_.data(), *out);
    }
}

void Command::OpenCursor(Transaction& tr, Params& params) {
    if (!stmt_) throw Error("Statement not prepared");
    CloseCursor();
    tr.EnsureStarted();
    IMessageMetadata* meta = nullptr;
    std::vector<unsigned char> in = BuildInput(tr, Collect(params), meta);
    try {
        cursor_ = fb::Call([&](ThrowStatusWrapper* st) {
            return stmt_->openCursor(st, tr.Handle(), meta, in.data(), outMeta_, 0);
        });
    } catch (...) {
        meta->release();
        throw;
    }
    meta->release();
    cursorTr_ = &tr;
}

bool Command::Fetch(std::vector<Value>& row) {
    if (!cursor_) return false;
    int r =
        fb::Call([&](ThrowStatusWrapper* st) { return cursor_->fetchNext(st, outBuf_.data()); });
    if (r != IStatus::RESULT_OK) return false;
    Decode(*cursorTr_, outBuf_.data(), row);
    return true;
}

void Command::CloseCursor() {
    if (!cursor_) return;
    IResultSet* c = cursor_;
    cursor_ = nullptr;
    cursorTr_ = nullptr;
    try {
        fb::Call([&](ThrowStatusWrapper* st) { c->close(st); });
    } catch (const Error&) {
        c->release();
        throw;
    }
}

}  // namespace platform::db
