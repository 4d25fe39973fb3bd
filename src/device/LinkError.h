#pragma once
// A run-time failure on the serial link (port missing or busy, I/O error, cable gone,
// a reply too short to decode). Device operations catch it and return their error result.

#include <stdexcept>
#include <string>

namespace krv9 {

class LinkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace krv9
