/*
 * Cuts a script into statements and runs them one at a time, each in its own committed step. The
 * splitter gathers text in a buffer and flushes it at the current terminator, which the script
 * itself can change on the way. Execution stops at the first statement that fails, and the work of
 * the earlier ones stays committed.
 */
#include "platform/db/Script.h"

#include <cctype>

#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "platform/db/Fb.h"
#include "platform/text/Ansi.h"

namespace platform::db {

std::vector<std::string> SplitScript(const std::string& script) {
    std::vector<std::string> out;
    std::string term = ";";
    std::string cur;
    size_t i = 0;
    const size_t n = script.size();
    auto flush = [&]() {
        std::string s = text::Trim(cur);
        cur.clear();
        if (s.empty()) return;
        std::string up = text::UpperCase(s);
        // Tested before the general "SET " case, which would drop it. "SET TERM ^ ;" arrives here
        // without its ";" and makes "^" the terminator; "SET TERM ; ^" later puts ";" back.
        if (up.rfind("SET TERM", 0) == 0) {
            std::string t = text::Trim(s.substr(8));
            term = t.empty() ? ";" : t;
            return;
        }
        if (up.rfind("SET ", 0) == 0 || up.rfind("CREATE DATABASE", 0) == 0 ||
            up.rfind("CONNECT", 0) == 0 || up == "COMMIT" || up == "COMMIT WORK")
            return;
        out.push_back(s);
    };
    while (i < n) {
        char c = script[i];
        // Quotes and comments are tried before the terminator, so a ";" inside them does not
        // split. A doubled quote reads as two quoted runs side by side, which copies the same
        // text.
        if (c == '\'' || c == '"') {
            size_t j = script.find(c, i + 1);
            j = j == std::string::npos ? n : j + 1;
            cur.append(script, i, j - i);
            i = j;
        } else if (c == '-' && i + 1 < n && script[i + 1] == '-') {
            size_t j = script.find('\n', i);
            i = j == std::string::npos ? n : j;
        } else if (c == '/' && i + 1 < n && script[i + 1] == '*') {
            size_t j = script.find("*/", i + 2);
            i = j == std::string::npos ? n : j + 2;
        } else if (script.compare(i, term.size(), term) == 0) {
            i += term.size();
            flush();
        } else {
            cur.push_back(c);
            ++i;
        }
    }
    // The last statement may lack a terminator.
    flush();
    return out;
}

void ExecuteScript(Database& db, Transaction& tr, const std::string& script) {
    for (const std::string& stmt : SplitScript(script)) {
        // Must come before tr.Handle() is read for the call below.
        tr.EnsureStarted();
        try {
            // Run as text: procedure bodies use ":name" for their own variables.
            fb::Call([&](Firebird::ThrowStatusWrapper* st) {
                db.Attachment()->execute(st, tr.Handle(), 0, stmt.c_str(),
                                         static_cast<unsigned>(db.SQLDialect), nullptr, nullptr,
                                         nullptr, nullptr);
            });
        } catch (const Error& e) {
            // The message shows at most 200 bytes of the statement; the error also carries the
            // full text.
            throw Error(std::string(e.what()) + "\nStatement: " + stmt.substr(0, 200), e.Codes(),
                        stmt);
        }
        tr.CommitRetaining();
    }
}

}  // namespace platform::db
