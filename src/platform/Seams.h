#pragma once

#include <functional>
#include <string>

// What the non-visual code asks of the window system. Without windows the message box goes to
// the installed receiver (stderr when none) and the cursor and the pump do nothing; the Qt side
// installs its own handlers.
namespace platform::ui {

enum class Cursor { Default, SqlWait, HourGlass };

struct Handlers {
    std::function<void(const std::string& utf8)> showMessage;
    std::function<void(Cursor)> setCursor;
    std::function<void()> processMessages;
};

// Returns the handlers in force before.
Handlers InstallHandlers(Handlers handlers);
const Handlers& CurrentHandlers();

void ShowMessage(const std::string& utf8);
void SetCursor(Cursor cursor);
void ProcessMessages();
// Hands freed memory back to the system after large result sets, at most once a second.
void TrimWorkingSet();

}  // namespace platform::ui
