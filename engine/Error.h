#pragma once

#include <stdexcept>
#include <string>

namespace quaddle {

// An error whose message the application's error report shows to the user as it stands.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace quaddle
