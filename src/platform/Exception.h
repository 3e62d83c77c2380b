#pragma once

#include <stdexcept>
#include <string>

namespace platform {

// The general exception class: every error the module raises on purpose derives from it.
class Exception : public std::runtime_error {
  public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace platform
