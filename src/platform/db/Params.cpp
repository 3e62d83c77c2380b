/*
 * Finds parameters by name, carries their values through a change of SQL text, and turns ":NAME"
 * markers into "?" placeholders. A name used twice gives two entries in the parsed list but one
 * parameter here, so placeholders are tied to parameters by name and not by position. Searches
 * share a start position that even the const IndexOf moves, so concurrent lookups on one object
 * need outside locking.
 */
#include "platform/db/Params.h"

#include "platform/db/Error.h"
#include "platform/text/Ansi.h"

namespace platform::db {

int Params::IndexOf(const std::string& name) const {
    // Parameters are mostly set in the order they appear: the search starts after the last one
    // found and wraps around.
    const size_t n = items_.size();
    for (size_t k = 0; k < n; ++k) {
        // The modulo also brings a start position left over from a longer list back into range; an
        // empty list never gets here, so n is not zero.
        const size_t i = (next_ + k) % n;
        if (text::SameText(items_[i].Name(), name)) {
            next_ = i + 1;
            return static_cast<int>(i);
        }
    }
    return -1;
}

Param* Params::Find(const std::string& name) {
    int i = IndexOf(name);
    return i < 0 ? nullptr : &items_[static_cast<size_t>(i)];
}

// The reference points into items_, so a later Add, Reset or Clear can leave it dangling.
Param& Params::ByName(const std::string& name) {
    if (Param* p = Find(name)) return *p;
    throw Error("Parameter '" + name + "' not found");
}

int Params::Add(const std::string& name, ParamDirection dir) {
    int i = IndexOf(name);
    if (i >= 0) return i;
    items_.emplace_back(name, dir);
    return static_cast<int>(items_.size()) - 1;
}

void Params::Reset(const std::vector<std::string>& names) {
    // With the old list swapped out, IndexOf sees just the names added so far, and a repeated name
    // is skipped whatever its case.
    std::vector<Param> old;
    old.swap(items_);
    for (const std::string& n : names) {
        if (IndexOf(n) >= 0) continue;
        Param p(n);
        for (const Param& o : old)
            if (text::SameText(o.Name(), n)) p.SetValue(o.AsValue());
        items_.push_back(std::move(p));
    }
}

namespace {
bool IsNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$';
}
}  // namespace

std::string ParseNamedParams(const std::string& sql, std::vector<std::string>& names) {
    names.clear();
    std::string out;
    out.reserve(sql.size());
    size_t i = 0;
    const size_t n = sql.size();
    while (i < n) {
        char c = sql[i];
        if (c == '\'' || c == '"') {
            // Quoted text runs to the matching quote; a doubled quote stays inside.
            size_t j = i + 1;
            while (j < n) {
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            size_t end = j < n ? j + 1 : n;
            out.append(sql, i, end - i);
            i = end;
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            size_t end = sql.find('\n', i);
            end = end == std::string::npos ? n : end;
            out.append(sql, i, end - i);
            i = end;
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            size_t end = sql.find("*/", i + 2);
            end = end == std::string::npos ? n : end + 2;
            out.append(sql, i, end - i);
            i = end;
        } else if (c == ':' && i + 1 < n && IsNameChar(sql[i + 1])) {
            // "A = :X OR B = :X" becomes "A = ? OR B = ?" with names X, X. A colon before any
            // other character, as in ":=", is copied as it stands.
            size_t j = i + 1;
            while (j < n && IsNameChar(sql[j])) ++j;
            names.push_back(sql.substr(i + 1, j - i - 1));
            out.push_back('?');
            i = j;
        } else {
            out.push_back(c);
            ++i;
        }
    }
    return out;
}

}  // namespace platform::db
