/*
 * Turns argv into Options: ArgReader splits each argument into a name and an optional inline
 * value, and ParseOptions offers it to ParseSwitch, ParsePath, ParseFault and ParseTiming in turn
 * until one takes or refuses it. The first refusal or unknown option stops parsing, returning
 * nullopt with the reason in error. Every number is range-checked so its cast to int stays in
 * bounds. HelpText returns the usage text.
 */
#include "Options.h"

#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace krv9sim {

namespace {

// Upper bounds that keep every number well inside its type.
constexpr long kMaxCount = 1000000000;
// Caps --pace-factor; kMaxCount above caps every whole number so static_cast<int> of it fits.
constexpr double kMaxPaceFactor = 1e6;

// A leading sign is refused before strtol, which would otherwise accept "+5" or "-0". errno
// catches overflow and *end catches trailing text: "5ms" stops at 'm' and fails.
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
    // Without '@', find gives npos and substr(0, npos) takes the whole text, so "PG" and "PG@3"
    // both yield the name "PG"; nth stays 0, every occurrence, unless a number in 1..kMaxCount
    // follows.
    const std::size_t at = text.find('@');
    const std::optional<Kind> kind = KindFromName(text.substr(0, at));
    if (!kind) return false;
    long nth = 0;
    if (at != std::string::npos && !ParseNumber(text.substr(at + 1), 1, kMaxCount, nth))
        return false;
    out = {*kind, static_cast<int>(nth)};
    return true;
}

// "KIND=XY", "KIND=XY@N", "KIND=NONE", "KIND=NONE@N".
bool ParseReplyRule(const std::string& text, ReplyRule& out) {
    const std::size_t eq = text.find('=');
    if (eq == std::string::npos) return false;
    // The '@' is searched only after '='. Example: "PG=XY@3" gives eq = 2 and at = 5, so letters
    // is substr(3, 2) = "XY" and which is "PG" + "@3" = "PG@3".
    const std::size_t at = text.find('@', eq);
    const std::string letters = text.substr(eq + 1, at == std::string::npos ? at : at - eq - 1);
    const std::string which = text.substr(0, eq) + (at == std::string::npos ? "" : text.substr(at));
    // Only kinds for which HasReplyLetters holds accept a reply rule.
    if (!ParseOccurrence(which, out.which) || !HasReplyLetters(out.which.kind)) return false;
    if (letters == "NONE") {
        out.letters.reset();
        return true;
    }
    if (letters.size() != 2) return false;
    // Both letters must be printable non-blank ASCII, the range LogText passes unchanged, so the
    // log shows them as they are.
    for (const char c : letters)
        if (c <= 0x20 || c >= 0x7F) return false;
    out.letters = letters;
    return true;
}

// "KIND=MS" or "KIND@N=MS".
bool ParseLateReply(const std::string& text, LateReply& out) {
    // Here the "@N" stands before '=', unlike --reply: "PG@2=150" splits into "PG@2" and "150".
    const std::size_t eq = text.find('=');
    if (eq == std::string::npos) return false;
    long delayMs = 0;
    if (!ParseOccurrence(text.substr(0, eq), out.which) ||
        !ParseNumber(text.substr(eq + 1), 0, kMaxCount, delayMs))
        return false;
    out.delayMs = static_cast<int>(delayMs);
    return true;
}

// Reads the command line one option at a time. An option's value is either inline
// ("--delay=5") or the next argument ("--delay 5").
class ArgReader {
public:
    // i_ starts at 0 so the first Next skips the program name in argv[0].
    ArgReader(int argc, char** argv) : argc_(argc), argv_(argv) {}

    bool Next() {
        if (++i_ >= argc_) return false;
        raw_ = argv_[i_];
        name_ = raw_;
        inline_.reset();
        // Only arguments that start with "--" split at '='; "-h=x" stays one name and ends as an
        // unknown option.
        if (const std::size_t eq = name_.find('=');
            name_.starts_with("--") && eq != std::string::npos) {
            inline_ = name_.substr(eq + 1);
            name_.resize(eq);
        }
        return true;
    }
    const std::string& Name() const { return name_; }
    const std::string& Raw() const { return raw_; }
    bool HasInlineValue() const { return inline_.has_value(); }
    // Without an inline value this consumes the next argument, whatever it looks like, so "--delay
    // 5" uses two entries and Next continues after the 5.
    std::optional<std::string> Value() {
        if (inline_) return inline_;
        if (i_ + 1 < argc_) return std::string(argv_[++i_]);
        return std::nullopt;
    }

private:
    int argc_;
    char** argv_;
    int i_ = 0;
    std::string raw_;
    std::string name_;
    std::optional<std::string> inline_;
};

// What one parser made of an option: not its own, taken, or its own with a bad value
// (the reason in `error`).
enum class Parsed { NotMine, Taken, Bad };

Parsed Refuse(const ArgReader& arg, const std::string& why, std::string& error) {
    error = arg.Name() + ": " + why;
    return Parsed::Bad;
}

// Options without a value. A value given to one anyway makes it unknown.
Parsed ParseSwitch(const ArgReader& arg, Options& options) {
    const std::string& name = arg.Name();
    // --help is taken before the inline-value check, so "--help=x" still counts as --help.
    if (name == "--help" || name == "-h") {
        options.help = true;
        return Parsed::Taken;
    }
    // "--silent=1" is passed on and ends as an unknown option, since no later parser knows the
    // name.
    if (arg.HasInlineValue()) return Parsed::NotMine;
    bool* flag = name == "--region-error" ? &options.faults.regionError
                 : name == "--silent"     ? &options.faults.silent
                 : name == "--pace"       ? &options.pace
                                          : nullptr;
    if (!flag) return Parsed::NotMine;
    *flag = true;
    return Parsed::Taken;
}

Parsed ParsePath(ArgReader& arg, Options& options, std::string& error) {
    const std::string& name = arg.Name();
    std::string* path = name == "--link"        ? &options.link
                        : name == "--flash-out" ? &options.flashOut
                        : name == "--flash-in"  ? &options.flashIn
                        : name == "--log"       ? &options.log
                                                : nullptr;
    if (!path) return Parsed::NotMine;
    // Value may take the next argument even if it looks like an option: "--log --silent" logs to a
    // file named --silent. An empty value such as "--log=" is refused.
    const std::optional<std::string> value = arg.Value();
    if (!value || value->empty()) return Refuse(arg, "needs a path", error);
    *path = *value;
    return Parsed::Taken;
}

// The faults of the device's answers: --reply, --short-echo, --copy-differ[@N],
// --late-reply.
Parsed ParseFault(ArgReader& arg, Faults& faults, std::string& error) {
    const std::string& name = arg.Name();
    // The @N is part of the name, not a value: "--copy-differ@4" becomes "DATA@4" and selects the
    // fourth DATA occurrence. Any inline value, as in "--copy-differ=3", is refused.
    if (name == "--copy-differ" || name.starts_with("--copy-differ@")) {
        Occurrence which;
        constexpr std::size_t kNameSize = std::string_view("--copy-differ").size();
        if (arg.HasInlineValue() || !ParseOccurrence("DATA" + name.substr(kNameSize), which))
            return Refuse(arg, "expected --copy-differ or --copy-differ@N", error);
        faults.copyDiffers.push_back(which);
        return Parsed::Taken;
    }
    if (name == "--reply") {
        ReplyRule rule;
        const std::optional<std::string> text = arg.Value();
        if (!text || !ParseReplyRule(*text, rule))
            return Refuse(arg, "expected KIND=XY[@N]", error);
        faults.replies.push_back(rule);
        return Parsed::Taken;
    }
    if (name == "--short-echo") {
        Occurrence which;
        const std::optional<std::string> text = arg.Value();
        if (!text || !ParseOccurrence(*text, which)) return Refuse(arg, "expected KIND[@N]", error);
        faults.shortEchoes.push_back(which);
        return Parsed::Taken;
    }
    if (name == "--late-reply") {
        LateReply late;
        const std::optional<std::string> text = arg.Value();
        if (!text || !ParseLateReply(*text, late))
            return Refuse(arg, "expected KIND[@N]=MS", error);
        faults.lateReplies.push_back(late);
        return Parsed::Taken;
    }
    return Parsed::NotMine;
}

// The front end's timing: reply delay, late bytes, hang-up, pacing factor.
Parsed ParseTiming(ArgReader& arg, Options& options, std::string& error) {
    const std::string& name = arg.Name();
    if (name == "--pace-factor") {
        const std::optional<std::string> text = arg.Value();
        char* end = nullptr;
        // The !text test comes first because end stays null when no value was read; !(factor >
        // 0.0) rejects zero, negatives and NaN, and the upper bound rejects infinity.
        const double factor = text ? std::strtod(text->c_str(), &end) : 0.0;
        if (!text || text->empty() || *end != '\0' || !(factor > 0.0) || factor > kMaxPaceFactor)
            return Refuse(arg, "expected a positive number", error);
        options.paceFactor = factor;
        return Parsed::Taken;
    }
    if (name != "--delay" && name != "--late" && name != "--hangup-after") return Parsed::NotMine;
    const std::optional<std::string> text = arg.Value();
    long number = 0;
    if (!text || !ParseNumber(*text, 0, kMaxCount, number))
        return Refuse(arg, "expected a whole number", error);
    if (name == "--delay")
        options.delayMs = static_cast<int>(number);
    else if (name == "--late")
        options.lateBytes = static_cast<int>(number);
    else
        options.hangupAfter = number;
    return Parsed::Taken;
}

} // namespace

std::optional<Options> ParseOptions(int argc, char** argv, std::string& error) {
    Options options;
    ArgReader arg(argc, argv);
    while (arg.Next()) {
        // The four parsers claim disjoint names, so each option reaches at most one that takes or
        // refuses it.
        Parsed parsed = ParseSwitch(arg, options);
        if (parsed == Parsed::NotMine) parsed = ParsePath(arg, options, error);
        if (parsed == Parsed::NotMine) parsed = ParseFault(arg, options.faults, error);
        if (parsed == Parsed::NotMine) parsed = ParseTiming(arg, options, error);
        // error is set here only for unknown options; a Bad result has already filled it.
        if (parsed == Parsed::NotMine) error = "unknown option " + arg.Raw() + " (see --help)";
        // Repeated fault options append rules, while a repeated path or timing option keeps its
        // last value.
        if (parsed != Parsed::Taken) return std::nullopt;
    }
    return options;
}

const char* HelpText() {
    // A string literal, so the pointer stays valid for the whole run.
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
  --late-reply KIND[@N]=MS
                        the reply of that unit (not its echo) goes out MS milliseconds
                        after the echo (on top of --delay); KIND as for --short-echo. A unit
                        without a reply has nothing to delay; anything sent later queues
                        behind the late reply. An @N rule wins over a rule for every
                        occurrence. Repeatable.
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
