#pragma once
// A run-time failure on the serial link (port missing or busy, I/O error, cable gone,
// a reply too short to decode). Device operations catch it and return their error result.
// Errors raised by the port carry the system's own reason as their text.

#include <stdexcept>
#include <string>

namespace krv9 {

class LinkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The window is being closed while an operation waits: the operation ends through its
// error path like any failure, but nothing went wrong on the line.
class OperationAbandoned : public LinkError {
public:
    using LinkError::LinkError;
};

} // namespace krv9
