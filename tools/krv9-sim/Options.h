// The simulator's command line.
#pragma once

#include "Device.h"

#include <optional>
#include <string>

namespace krv9sim {

struct Options {
    std::string link;     // symlink to the slave, "" for none
    std::string flashOut; // flash file written at exit and after ED / END, "" for none
    std::string flashIn;  // starting flash content, "" for all 0x00
    std::string log;      // unit log, "" for none
    Faults faults;
    int delayMs = 0;         // before each reply, after the echo
    int lateBytes = 0;       // 0x55 bytes sent 50 ms after each reply
    long hangupAfter = -1;   // received bytes before the line is dropped, -1: never
    bool pace = false;       // send at the line rate
    double paceFactor = 1.0; // that many times faster than the line rate
    bool help = false;
};

// Parses argv; on a bad command line returns nullopt and sets `error`.
std::optional<Options> ParseOptions(int argc, char** argv, std::string& error);

const char* HelpText();

} // namespace krv9sim
