#include "Options.h"

#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace krv9sim {

namespace {

bool ParseNumber(const std::string& text, long min, long max, long& out) {
    if (text.empty() || text[0] == '-' || text[0] == '+') return false;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < min || value > max) return false;
    out = value;
    return true;
}

// "KIND" or "KIND@N".
bool ParseOccurrence(const std::string& text, Occurrence& out) {
    const std::size_t at = text.find('@');
    const std::optional<Kind> kind = KindFromName(text.substr(0, at));
    if (!kind) return false;
    long nth = 0;
    if (at != std::string::npos && !ParseNumber(text.substr(at + 1), 1, 1000000000, nth))
        return false;
    out = {*kind, static_cast<int>(nth)};
    return true;
}

// "KIND=XY", "KIND=XY@N", "KIND=NONE", "KIND=NONE@N".
bool ParseReplyRule(const std::string& text, ReplyRule& out) {
    const std::size_t eq = text.find('=');
    if (eq == std::string::npos) return false;
    const std::size_t at = text.find('@', eq);
    const std::string letters = text.substr(eq + 1, at == std::string::npos ? at : at - eq - 1);
    const std::string which = text.substr(0, eq) + (at == std::string::npos ? "" : text.substr(at));
    if (!ParseOccurrence(which, out.which) || !HasReplyLetters(out.which.kind)) return false;
    if (letters == "NONE") {
        out.letters.reset();
        return true;
    }
    if (letters.size() != 2) return false;
    for (const char c : letters)
        if (c <= 0x20 || c >= 0x7F) return false;
    out.letters = letters;
    return true;
}

} // namespace

std::optional<Options> ParseOptions(int argc, char** argv, std::string& error) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        std::optional<std::string> inlineValue;
        if (const std::size_t eq = name.find('=');
            name.starts_with("--") && eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name.resize(eq);
        }
        const auto value = [&]() -> std::optional<std::string> {
            if (inlineValue) return inlineValue;
            if (i + 1 < argc) return std::string(argv[++i]);
            return std::nullopt;
        };
        const auto bad = [&](const std::string& why) {
            error = name + ": " + why;
            return std::nullopt;
        };
        const auto flag = [&]() { return !inlineValue; };

        if (name == "--help" || name == "-h") {
            options.help = true;
        } else if (name == "--region-error" && flag()) {
            options.faults.regionError = true;
        } else if (name == "--silent" && flag()) {
            options.faults.silent = true;
        } else if (name == "--pace" && flag()) {
            options.pace = true;
        } else if (name == "--copy-differ" || name.starts_with("--copy-differ@")) {
            Occurrence which;
            if (inlineValue || !ParseOccurrence("DATA" + name.substr(13), which))
                return bad("expected --copy-differ or --copy-differ@N");
            options.faults.copyDiffers.push_back(which);
        } else if (name == "--link" || name == "--flash-out" || name == "--flash-in" ||
                   name == "--log") {
            const std::optional<std::string> path = value();
            if (!path || path->empty()) return bad("needs a path");
            (name == "--link"        ? options.link
             : name == "--flash-out" ? options.flashOut
             : name == "--flash-in"  ? options.flashIn
                                     : options.log) = *path;
        } else if (name == "--reply") {
            ReplyRule rule;
            const std::optional<std::string> text = value();
            if (!text || !ParseReplyRule(*text, rule)) return bad("expected KIND=XY[@N]");
            options.faults.replies.push_back(rule);
        } else if (name == "--short-echo") {
            Occurrence which;
            const std::optional<std::string> text = value();
            if (!text || !ParseOccurrence(*text, which)) return bad("expected KIND[@N]");
            options.faults.shortEchoes.push_back(which);
        } else if (name == "--delay" || name == "--late" || name == "--hangup-after") {
            const std::optional<std::string> text = value();
            long number = 0;
            if (!text || !ParseNumber(*text, 0, 1000000000, number))
                return bad("expected a whole number");
            if (name == "--delay")
                options.delayMs = static_cast<int>(number);
            else if (name == "--late")
                options.lateBytes = static_cast<int>(number);
            else
                options.hangupAfter = number;
        } else if (name == "--pace-factor") {
            const std::optional<std::string> text = value();
            char* end = nullptr;
            const double factor = text ? std::strtod(text->c_str(), &end) : 0.0;
            if (!text || text->empty() || *end != '\0' || !(factor > 0.0) || factor > 1e6)
                return bad("expected a positive number");
            options.paceFactor = factor;
        } else {
            error = std::string("unknown option ") + argv[i] + " (see --help)";
            return std::nullopt;
        }
    }
    return options;
}

const char* HelpText() {
    return R"(usage: krv9-sim [options]

A simulated KR-V9 on a pseudo-terminal. Prints the slave path (/dev/pts/N) as the first
line of stdout, then echoes every byte the writer sends and answers each command and frame
like the device, until SIGTERM or SIGINT (exit 0). A long frame is answered NG when its
checksum is wrong, its command unknown, an erase address lies outside 0xC0000..0xFFFFF or
a PG address is not the start of a 1 KB block there.

  --link PATH           also make PATH a symlink to the slave (replaced; removed at exit)
  --flash-out FILE      write the 256 KB flash (0xC0000..0xFFFFF) to FILE at exit and after
                        every ED frame and END word
  --flash-in FILE       start from this 256 KB flash instead of all 0x00
  --log FILE            append one line per command or frame:
                          CMD <baud> <text> <reply>
                          LONG <baud> <cmd> <param> <checksum> <ok|bad> <reply>
                          SHORT <baud> <mode> <40 hex digits> <ERASE|END|OK|NG|DATA> <reply>
                          HANGUP
                        <reply> is the two reply characters, COPY or COPYX for a line
                        frame, or - when nothing was replied.

Faults:
  --region-error        answer the model query with RE
  --silent              a dead device: no echo, no reply, no effect
  --reply KIND=XY[@N]   answer KIND with the two characters XY (or NONE: echo only), for
                        every occurrence or only the N-th (1-based, counted per kind).
                        KIND: MODEL FLASH E FL PORT BE PG ED ERASE END OKFRAME NGFRAME.
                        A reply other than the proper one leaves mode and flash unchanged.
                        An @N rule wins over a rule for every occurrence. Repeatable.
  --short-echo KIND[@N] the echo of that unit lacks its last byte; KIND as for --reply, or
                        DATA, TEXT (unknown text command), LONG (unknown long frame).
                        Repeatable.
  --copy-differ[@N]     the copy of a line frame comes back with byte 19 inverted.
                        Repeatable.
  --delay MS            wait MS milliseconds after the echo before each reply
  --late BYTES          send BYTES junk bytes (0x55) 50 ms after each reply (anything sent
                        later, such as the next echo, queues behind them)
  --hangup-after N      right after the N-th received byte (N = 0: at start): log HANGUP,
                        close the line (master and the simulator's own slave descriptor),
                        write the flash file, and wait for SIGTERM without a line
  --pace                send at the line rate, 10 bits a byte at the slave's output speed
  --pace-factor F       with --pace, F times faster than the line rate (default 1)
  --help                this text
)";
}

} // namespace krv9sim
