/*
 * Prepares one SQL statement on Firebird, sends it its parameters and turns its results into
 * values. The text is set first, then Prepare obtains the statement and its metadata, and after
 * that Execute runs it once or OpenCursor and Fetch read its rows. Each run packs the inputs in
 * BuildInput, with a layout chosen by TravelsAs and Layout; results arrive in outBuf_ and go
 * through Decode. The statement and what derives from it last until Unprepare, which a change of
 * text also triggers, and a command holds one cursor at a time. An Error raised while preparing,
 * running or fetching gets the statement's text before it goes on.
 */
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
using fb::Owned;

namespace {

// Firebird marks a nullable column in the lowest bit of the type code. Clearing it lets the code
// be compared with the SQL_ constants, which are even.
unsigned BaseType(unsigned t) {
    return t & ~1u;
}

bool IsTextType(unsigned t) {
    return t == SQL_TEXT || t == SQL_VARYING;
}

// ISC_TIME / ISC_DATE are the units of our DateTime already.
struct Timestamp {
    // The order matters: the struct is copied whole into and out of messages, where the date comes
    // before the time.
    ISC_DATE date;
    ISC_TIME time;
};

// Firebird limits a segment to less than 64 KB. ReadBlob also puts a buffer of this size on the
// stack.
constexpr unsigned kSegment = 32768;

// Stores the bytes as a new blob and returns its id, which is what the message carries. 70000
// bytes go as segments of 32768, 32768 and 4464; an empty text makes an empty blob, not a null.
ISC_QUAD WriteBlob(ThrowStatusWrapper* st, IAttachment* att, ITransaction* tr,
                   const std::string& data) {
    ISC_QUAD id{};
    Owned<IBlob> blob(att->createBlob(st, tr, &id, 0, nullptr));
    for (size_t pos = 0; pos < data.size(); pos += kSegment) {
        const auto chunk = static_cast<unsigned>(std::min<size_t>(kSegment, data.size() - pos));
        blob->putSegment(st, chunk, data.data() + pos);
    }
    // A successful close already releases the interface, so Ended follows it and is not reached
    // when close throws.
    blob->close(st);
    blob.Ended();
    return id;
}

std::string ReadBlob(ThrowStatusWrapper* st, IAttachment* att, ITransaction* tr, ISC_QUAD id) {
    Owned<IBlob> blob(att->openBlob(st, tr, &id, 0, nullptr));
    std::string data;
    char chunk[kSegment];
    unsigned got = 0;
    // A segment longer than the buffer comes in parts with a different result code, so only
    // RESULT_NO_DATA may end the loop.
    while (blob->getSegment(st, sizeof chunk, chunk, &got) != IStatus::RESULT_NO_DATA)
        data.append(chunk, got);
    blob->close(st);
    blob.Ended();
    return data;
}

// What a value travels as: a kind and a length, packed as kind << 32 | length. Texts take at
// least the declared length, so that the message layout, and its metadata, can be reused
// between runs. Values that travel as text leave it in text.
enum Clase : uint32_t { Nulo, Blob, Texto, Entero, Real, Fecha, Hora, Momento };

// Chooses the kind from both the declared type and the value held, and fills text only for values
// that travel as text or blob. For a VARCHAR(20), "ABC" gives Texto with length 20, and a text of
// 25 bytes gives 25.
uint64_t TravelsAs(ThrowStatusWrapper* st, IMessageMetadata* declaredMeta, unsigned i,
                   const Value& v, std::string& text) {
    const unsigned declared = BaseType(declaredMeta->getType(st, i));
    uint64_t clase, largo = 0;
    // Null is tested first because it has no value to convert; its signature is 0 whatever the
    // declared type.
    if (data::IsNull(v)) {
        clase = Nulo;
    } else if (std::holds_alternative<std::string>(v) || IsTextType(declared) ||
               declared == SQL_NULL) {
        // Numbers and dates also become text here when the parameter is declared as text or has no
        // type of its own, as in "? IS NULL".
        text = data::ValueToString(v);
        // Only a value held as text gets here for a blob parameter; a number or a date keeps its
        // own kind below.
        if (declared == SQL_BLOB) {
            clase = Blob;
        } else {
            clase = Texto;
            // An empty text still gets a length of 1, so the field is never declared with zero
            // length.
            largo = std::max<size_t>(1, text.size());
            if (IsTextType(declared))
                largo = std::max<uint64_t>(largo, declaredMeta->getLength(st, i));
        }
    } else if (std::holds_alternative<int64_t>(v)) {
        clase = Entero;
    } else if (std::holds_alternative<double>(v)) {
        clase = Real;
    } else {
        // DATE and TIME parameters get just the half they need; for the other declared types that
        // reach this line the whole timestamp is sent.
        clase = declared == SQL_TYPE_DATE ? Fecha : declared == SQL_TYPE_TIME ? Hora : Momento;
    }
    // The shift binds tighter than the or: Texto (2) with length 20 gives 0x200000014.
    return clase << 32 | largo;
}

// The message layout for values travelling as firma says, built from the declared one.
Owned<IMessageMetadata> Layout(ThrowStatusWrapper* st, IMessageMetadata* declaredMeta,
                               const std::vector<uint64_t>& firma) {
    // The builder starts from the declared metadata, so only what differs has to be set.
    Owned<IMetadataBuilder> b(declaredMeta->getBuilder(st));
    for (unsigned i = 0; i < firma.size(); ++i) {
        const auto clase = static_cast<uint32_t>(firma[i] >> 32);
        const auto largo = static_cast<unsigned>(firma[i] & 0xffffffffu);
        if (clase == Nulo) {
            // The declared type stays; only the null flag is set.
            if (BaseType(declaredMeta->getType(st, i)) == SQL_NULL) {
                // A parameter without a type has none worth keeping, so its null goes as a VARCHAR
                // of one byte.
                b->setType(st, i, SQL_VARYING);
                b->setLength(st, i, 1);
            }
            continue;
        }
        // The declared scale must not stay: with the -2 of a NUMERIC(9,2), an integer 5 would be
        // read as 0.05.
        b->setScale(st, i, 0);
        switch (clase) {
            case Blob:
                b->setType(st, i, SQL_BLOB);
                break;
            case Texto:
                b->setType(st, i, SQL_VARYING);
                // Character set 0 is NONE, so the bytes are sent as they are, without naming an
                // encoding for them.
                b->setCharSet(st, i, 0);
                b->setLength(st, i, largo);
                break;
            case Entero:
                // Integers go as 64 bits even to a narrower parameter, and the server converts
                // them.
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
    return Owned<IMessageMetadata>(b->getMetadata(st));
}

}  // namespace

// Unprepare can reach the server and throw, and an exception leaving a destructor would end the
// program. The Database must still exist here, since the statement is given back to it through
// db_.
Command::~Command() {
    try {
        Unprepare();
    } catch (...) {
        // Nothing sensible to report while destroying.
    }
}

std::vector<std::string> Command::SetText(const std::string& sql) {
    // Has to come before the texts change: Unprepare returns the statement under the old parsed_.
    // Setting the same text again keeps the statement prepared.
    if (sql != text_) Unprepare();
    text_ = sql;
    parsed_ = ParseNamedParams(sql, names_);
    // names_ keeps one entry per place in the statement, repeats included, because Collect needs
    // them. The caller gets each name once, in order of first appearance: A, B, A gives A, B.
    std::vector<std::string> unique;
    for (const std::string& n : names_) {
        bool seen = false;
        for (const std::string& u : unique)
            if (text::SameText(u, n)) seen = true;
        if (!seen) unique.push_back(n);
    }
    return unique;
}

// Takes the text without looking for names, so the values have to come through ExecutePositional.
void Command::SetPositionalText(const std::string& sql) {
    if (sql != text_) Unprepare();
    text_ = parsed_ = sql;
    names_.clear();
}

void Command::Prepare(Database& db, Transaction& tr) {
    try {
        // Does nothing when already prepared, so it can be called before each run.
        if (stmt_) return;
        // Statement and metadata stay in locals until all the calls have succeeded. After a
        // failure stmt_ is still empty and the command counts as unprepared.
        Owned<IStatement> stmt(db.AcquireStatement(tr, parsed_));
        Owned<IMessageMetadata> in, out;
        fb::Call([&](ThrowStatusWrapper* st) {
            type_ = stmt->getType(st);
            in.Reset(stmt->getInputMetadata(st));
            out.Reset(stmt->getOutputMetadata(st));
            // One buffer serves both Run and Fetch. It is empty when the statement has no output,
            // which Run tests.
            outBuf_.assign(out->getMessageLength(st), 0);
        });
        stmt_ = std::move(stmt);
        inMeta_ = std::move(in);
        outMeta_ = std::move(out);
        db_ = &db;
    } catch (Error& e) {
        // Adds the text as the caller set it, parameter names included, rather than the parsed
        // form.
        e.AnotarSentencia(text_);
        throw;
    }
}

void Command::Unprepare() {
    // The cursor depends on the statement, so it goes first.
    CloseCursor();
    // The cached layout was built from inMeta_ and would not fit another statement.
    cachedMeta_.Reset();
    cachedSig_.clear();
    outputFields_.clear();
    outputFieldsRead_ = false;
    inMeta_.Reset();
    outMeta_.Reset();
    // The statement goes back under the same parsed_ text with which Prepare asked for it, so
    // parsed_ must not change while one is held.
    if (stmt_) db_->ReleaseStatement(parsed_, stmt_.Take());
    db_ = nullptr;
}

// Names the SQL type of each input, in order; the list is empty before Prepare.
std::vector<std::string> Command::InputTypes() const {
    std::vector<std::string> tipos;
    if (!inMeta_) return tipos;
    fb::Call([&](ThrowStatusWrapper* st) {
        const unsigned count = inMeta_->getCount(st);
        for (unsigned i = 0; i < count; ++i) {
            const unsigned t = BaseType(inMeta_->getType(st, i));
            const int scale = inMeta_->getScale(st, i);
            const std::string largo = std::to_string(inMeta_->getLength(st, i));
            // A negative scale means decimals kept in an integer: an INTEGER with scale -2 gives
            // NUMERIC(9,2). The digits are those the storage size stands for, not the declared
            // precision.
            auto numerico = [scale](const char* entero, int digitos) {
                if (scale >= 0) return std::string(entero);
                return "NUMERIC(" + std::to_string(digitos) + "," + std::to_string(-scale) + ")";
            };
            switch (t) {
                case SQL_TEXT:
                    tipos.push_back("CHAR(" + largo + ")");
                    break;
                case SQL_VARYING:
                    tipos.push_back("VARCHAR(" + largo + ")");
                    break;
                case SQL_SHORT:
                    tipos.push_back(numerico("SMALLINT", 4));
                    break;
                case SQL_LONG:
                    tipos.push_back(numerico("INTEGER", 9));
                    break;
                case SQL_INT64:
                    tipos.push_back(numerico("NUMERIC(18,0)", 18));
                    break;
                case SQL_FLOAT:
                    tipos.push_back("FLOAT");
                    break;
                case SQL_DOUBLE:
                case SQL_D_FLOAT:
                    tipos.push_back("DOUBLE PRECISION");
                    break;
                case SQL_TIMESTAMP:
                    tipos.push_back("TIMESTAMP");
                    break;
                case SQL_TYPE_DATE:
                    tipos.push_back("DATE");
                    break;
                case SQL_TYPE_TIME:
                    tipos.push_back("TIME");
                    break;
                case SQL_BLOB:
                    tipos.push_back("BLOB SUB_TYPE " + std::to_string(inMeta_->getSubType(st, i)));
                    break;
                case SQL_BOOLEAN:
                    tipos.push_back("BOOLEAN");
                    break;
                default:
                    // One input of an unknown type makes the whole call fail instead of leaving a
                    // gap that would shift the rest. The number in the message counts from 1.
                    throw Error("Input " + std::to_string(i + 1) + " of a type without a name");
            }
        }
    });
    return tipos;
}

unsigned Command::RowsAffected() const {
    if (!stmt_) return 0;
    return fb::Call([&](ThrowStatusWrapper* st) {
        return static_cast<unsigned>(stmt_->getAffectedRecords(st));
    });
}

bool Command::ReturnsRows() const {
    // type_ may still hold the kind of an earlier statement, so it means something only while
    // stmt_ is set.
    return stmt_ &&
           (type_ == isc_info_sql_stmt_select || type_ == isc_info_sql_stmt_select_for_upd);
}

// Firebird can also report this kind for statements with RETURNING, so true does not prove that
// the text calls a procedure.
bool Command::IsProcedureCall() const {
    return stmt_ && type_ == isc_info_sql_stmt_exec_procedure;
}

// Reads the columns on the first call after Prepare and keeps them. The reference is to the member
// itself, so Unprepare empties the list a caller is holding.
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
            // The alias is the name the query gives the column; the table's own field name stands
            // in when there is none.
            if (d.name.empty()) d.name = outMeta_->getField(st, i);
            unsigned t = BaseType(outMeta_->getType(st, i));
            int scale = outMeta_->getScale(st, i);
            switch (t) {
                case SQL_SHORT:
                    // A negative scale marks decimals in an integer column. Decode returns those
                    // as double, so the field must not be announced as an integer.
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
                    // CHAR and VARCHAR land here, along with types that have no case above. The
                    // size is the length in bytes from the metadata.
                    d.type = FieldType::String;
                    d.size = static_cast<int>(outMeta_->getLength(st, i));
                    break;
            }
            defs.push_back(std::move(d));
        }
    });
    return defs;
}

// Gives one pointer per place in the statement, so a name used twice yields the same pointer
// twice. The pointers lead into params, which must not change until the message is built.
std::vector<const Value*> Command::Collect(Params& params) const {
    std::vector<const Value*> values;
    values.reserve(names_.size());
    for (const std::string& n : names_) values.push_back(&params.ByName(n).AsValue());
    return values;
}

// Works in two passes: the first decides how each value travels, which fixes the layout, and the
// second writes the values at the offsets of that layout.
std::vector<unsigned char> Command::BuildInput(Transaction& tr,
                                               const std::vector<const Value*>& values) {
    return fb::Call([&](ThrowStatusWrapper* st) {
        const unsigned count = inMeta_->getCount(st);
        // Both passes index values by input number, so a count that does not match has to stop
        // here.
        if (values.size() != count)
            throw Error("The statement expects " + std::to_string(count) + " parameters, " +
                        std::to_string(values.size()) + " given");
        // Keeps the converted texts between the passes, so what is written has the length the
        // layout was made for.
        std::vector<std::string> texts(count);
        std::vector<uint64_t> firma(count);
        for (unsigned i = 0; i < count; ++i)
            firma[i] = TravelsAs(st, inMeta_.get(), i, *values[i], texts[i]);
        // Runs whose values have the same kinds and lengths share one layout. A null where a value
        // was before, or a text above the declared length, changes the signature and builds
        // another.
        if (!cachedMeta_ || firma != cachedSig_) {
            cachedMeta_ = Layout(st, inMeta_.get(), firma);
            // Saved only after Layout has succeeded, so a failure leaves the former layout with
            // the signature it belongs to.
            cachedSig_ = std::move(firma);
        }
        IMessageMetadata* meta = cachedMeta_.get();
        // Length and offsets must come from the new layout, not from inMeta_, because the fields
        // may have other sizes there. The zero fill leaves fixed bytes under nulls and in the
        // gaps.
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
            // Goes by the layout's type, which TravelsAs chose from the alternative held, so each
            // std::get below finds the one it asks for.
            switch (BaseType(meta->getType(st, i))) {
                case SQL_VARYING: {
                    // A varying field is a two-byte length followed by the bytes, without a
                    // terminator.
                    uint16_t len = static_cast<uint16_t>(texts[i].size());
                    std::memcpy(p, &len, 2);
                    std::memcpy(p + 2, texts[i].data(), len);
                    break;
                }
                case SQL_BLOB: {
                    // The blob is written while the message is being packed, so the transaction
                    // must already be started.
                    ISC_QUAD id = WriteBlob(st, db_->Attachment(), tr.Handle(), texts[i]);
                    std::memcpy(p, &id, sizeof id);
                    break;
                }
                case SQL_INT64:
                    std::memcpy(p, &std::get<int64_t>(v), sizeof(int64_t));
                    break;
                case SQL_DOUBLE:
                    std::memcpy(p, &std::get<double>(v), sizeof(double));
                    break;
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

// Turns one output message into values, resizing row to the number of columns and replacing what
// it held.
void Command::Decode(Transaction& tr, const unsigned char* buf, std::vector<Value>& row) const {
    fb::Call([&](ThrowStatusWrapper* st) {
        unsigned count = outMeta_->getCount(st);
        row.resize(count);
        for (unsigned i = 0; i < count; ++i) {
            const unsigned char* p = buf + outMeta_->getOffset(st, i);
            short nullFlag;
            // Copied rather than read through a pointer, so the buffer's alignment does not
            // matter; the numbers below are read the same way.
            std::memcpy(&nullFlag, buf + outMeta_->getNullOffset(st, i), sizeof nullFlag);
            if (nullFlag) {
                row[i] = Value{};
                continue;
            }
            unsigned t = BaseType(outMeta_->getType(st, i));
            int scale = outMeta_->getScale(st, i);
            // Decimals arrive as an integer with a negative scale: 1999 with scale -2 is 1999 /
            // 100, so 19.99. Without decimals the value stays an integer.
            auto scaled = [&](int64_t x) -> Value {
                if (scale >= 0) return Value{x};
                return Value{static_cast<double>(x) / std::pow(10.0, -scale)};
            };
            switch (t) {
                case SQL_TEXT:
                    // CHAR has no length of its own in the message, so the whole declared width is
                    // taken, with the blanks that pad it.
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
                    // Widening keeps the float's exact value, so a stored 0.1 comes back as about
                    // 0.10000000149.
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
                    // A time alone gets day 0, which is 1858-11-17 as a date.
                    row[i] = data::DateTime{0, d};
                    break;
                }
                case SQL_BOOLEAN:
                    // Value has no boolean alternative, so true and false become 1 and 0.
                    row[i] = static_cast<int64_t>(*p != 0);
                    break;
                case SQL_BLOB: {
                    ISC_QUAD id;
                    std::memcpy(&id, p, sizeof id);
                    // The message holds only the blob's id, so each blob that is not null costs
                    // further calls, made in the transaction passed in.
                    row[i] = ReadBlob(st, db_->Attachment(), tr.Handle(), id);
                    break;
                }
                default:
                    // A column type without a case above comes back as null, not as an error.
                    row[i] = Value{};
                    break;
            }
        }
    });
}

void Command::Execute(Transaction& tr, Params& params, std::vector<Value>* out) {
    Run(tr, Collect(params), out);
}

void Command::ExecutePositional(Transaction& tr, const std::vector<Value>& inputs,
                                std::vector<Value>* out) {
    // Pointers spare copying the inputs, which the caller keeps alive during the call.
    std::vector<const Value*> values;
    values.reserve(inputs.size());
    for (const Value& v : inputs) values.push_back(&v);
    Run(tr, values, out);
}

void Command::Run(Transaction& tr, const std::vector<const Value*>& values,
                  std::vector<Value>* out) {
    try {
        if (!stmt_) throw Error("Statement not prepared");
        // Comes before BuildInput, which may already write blobs in this transaction.
        tr.EnsureStarted();
        std::vector<unsigned char> in = BuildInput(tr, values);
        fb::Call([&](ThrowStatusWrapper* st) {
            // A procedure returns its single row with the execution itself, so it needs the output
            // buffer. The rows of a select come through a cursor and get no buffer here.
            bool hasOut = outMeta_->getCount(st) > 0 && !ReturnsRows();
            // cachedMeta_ describes the message that BuildInput has just packed, so the two must
            // be passed together.
            stmt_->execute(st, tr.Handle(), cachedMeta_.get(), in.data(),
                           hasOut ? outMeta_.get() : nullptr, hasOut ? outBuf_.data() : nullptr);
        });
        if (out) {
            // A select, or a statement without output columns, leaves out empty instead of with
            // values from an earlier run.
            if (ReturnsRows() || outBuf_.empty())
                out->clear();
            else
                Decode(tr, outBuf_.data(), *out);
        }
    } catch (Error& e) {
        e.AnotarSentencia(text_);
        throw;
    }
}

void Command::OpenCursor(Transaction& tr, Params& params) {
    try {
        if (!stmt_) throw Error("Statement not prepared");
        // Lets go of the former cursor before its place is taken, since only one is kept.
        CloseCursor();
        tr.EnsureStarted();
        std::vector<unsigned char> in = BuildInput(tr, Collect(params));
        cursor_.Reset(fb::Call([&](ThrowStatusWrapper* st) {
            return stmt_->openCursor(st, tr.Handle(), cachedMeta_.get(), in.data(), outMeta_.get(),
                                     0);
        }));
        // Fetch needs the transaction to read blobs, so tr must live as long as the cursor is in
        // use.
        cursorTr_ = &tr;
    } catch (Error& e) {
        e.AnotarSentencia(text_);
        throw;
    }
}

// Returns false at the end or without a cursor, and then leaves row as it was. Reaching the end
// does not close the cursor; CloseCursor does.
bool Command::Fetch(std::vector<Value>& row) {
    try {
        if (!cursor_) return false;
        // Held here while it fetches: a cursor that fails is let go, not left open.
        Owned<IResultSet> cursor = std::move(cursor_);
        int r =
            fb::Call([&](ThrowStatusWrapper* st) { return cursor->fetchNext(st, outBuf_.data()); });
        // Decoded at once, because the next fetch or execution overwrites outBuf_. An error in
        // here drops the cursor as well.
        if (r == IStatus::RESULT_OK) Decode(*cursorTr_, outBuf_.data(), row);
        cursor_ = std::move(cursor);
        return r == IStatus::RESULT_OK;
    } catch (Error& e) {
        e.AnotarSentencia(text_);
        throw;
    }
}

void Command::CloseCursor() {
    if (!cursor_) return;
    // Taken out of the member first: if close throws, cursor_ is already empty and a second call
    // returns at once, so Unprepare can be tried again.
    Owned<IResultSet> cursor = std::move(cursor_);
    cursorTr_ = nullptr;
    fb::Call([&](ThrowStatusWrapper* st) { cursor->close(st); });
    // As with blobs, the interface is already released once close has succeeded.
    cursor.Ended();
}

}  // namespace platform::db
