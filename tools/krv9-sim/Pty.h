// The pseudo-terminal that stands in for the device's serial line.
#pragma once

#include <string>

namespace krv9sim {

struct Pty {
    int master = -1;
    int slave = -1; // our own descriptor of the slave side
    std::string path;
};

// Opens a master/slave pair, the slave raw at 57600 baud; false with `error` set on failure.
bool OpenPty(Pty& pty, std::string& error);

// Replaces an existing symlink (never a real file) by one to `target`.
bool MakeLink(const std::string& link, const std::string& target, std::string& error);

// The output speed the writer set on the slave; 0 when the line is gone.
unsigned LineBaud(int slave);

// Closes `fd` when open and marks it closed.
void CloseFd(int& fd);

} // namespace krv9sim
