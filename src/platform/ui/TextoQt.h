#pragma once

#include <QString>
#include <string>

#include "platform/text/Ansi.h"

// Windows-1252 bytes of the core and the database <-> the windows' strings.
namespace platform::ui {

inline QString DeAnsi(const std::string& ansi) {
    return QString::fromStdString(text::AnsiToUtf8(ansi));
}
inline std::string AAnsi(const QString& texto) {
    return text::Utf8ToAnsi(texto.toStdString());
}

}  // namespace platform::ui
