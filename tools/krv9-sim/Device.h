// The KR-V9 as seen from its serial line: takes the received bytes one at a time, echoes
// each, and answers every complete command or frame, with the faults a test asks for.
// It knows nothing about the pseudo-terminal or timing; the caller sends what it returns.
#pragma once

#include "Flash.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace krv9sim {

// What a completed input unit was. Occurrences are counted per kind over the whole run.
enum class Kind {
    Model,   // "QX~KR-V9E"
    Flash,   // "QX~FLASH": enter link mode 2
    E,       // "QX~E": enter link mode 0
    FL,      // "FL": enter link mode 1
    Port,    // "QX~P" pin digit
    Text,    // any other text command (never answered)
    BE,      // long frame: block erase
    PG,      // long frame: program 1 KB
    ED,      // long frame: end of the flash link
    Long,    // long frame with another command
    Erase,   // short frame: ERASE word
    End,     // short frame: END word
    OkFrame, // short frame: positive answer
    NgFrame, // short frame: negative answer
    Data,    // short frame: one 16-byte line
    Count
};

std::string_view KindName(Kind kind);
std::optional<Kind> KindFromName(std::string_view name);
// Kinds whose two reply characters --reply may replace.
bool HasReplyLetters(Kind kind);

// Selects every occurrence of a kind (nth == 0) or only the nth one (1-based).
struct Occurrence {
    Kind kind = Kind::Model;
    int nth = 0;
    bool Matches(Kind k, int n) const { return k == kind && (nth == 0 || nth == n); }
};

struct ReplyRule {
    Occurrence which;
    std::optional<std::string> letters; // two characters; nullopt: echo only, no reply
};

// The reply of the chosen units goes out this long after their echo instead of at once.
struct LateReply {
    Occurrence which;
    int delayMs = 0;
};

struct Faults {
    bool regionError = false;
    bool silent = false;
    std::vector<ReplyRule> replies;
    std::vector<Occurrence> shortEchoes;
    std::vector<Occurrence> copyDiffers; // kind Data
    std::vector<LateReply> lateReplies;
};

// What the device does in answer to one received byte.
struct Step {
    bool echo = false;               // send the byte back
    std::vector<std::uint8_t> reply; // sent behind the echo (empty: nothing)
    int replyDelayMs = 0;            // how much later than usual the reply goes (0 without one)
    std::string log;                 // one log line when a unit completed (no newline)
    bool saveFlash = false;          // the flash file is due (after ED and END)
};

class Device {
public:
    Device(Faults faults, Flash& flash) : faults_(std::move(faults)), flash_(flash) {}

    // `baud` is the line's output speed now; it only goes into the log line.
    Step Feed(std::uint8_t byte, unsigned baud);

    // -1 outside any link, else the link mode 0, 1 or 2.
    int Mode() const { return mode_; }

private:
    enum class Unit { Open, Text, Long, Short };

    // How the reply of a kind is laid out on the line.
    enum class Form { None, Plain, Padded, Framed };

    // A unit's answer as the device means it, before any fault.
    struct Answer {
        std::string letters; // empty: no reply
        Form form = Form::None;
        bool act = false; // the device carries the command out (mode, flash)
    };

    void Classify();
    bool Complete() const;
    void Finish(Step& step, unsigned baud);
    // One handler per kind of unit: answer, effect and log line.
    void FinishText(Step& step, const std::string& speed);
    void FinishLong(Step& step, const std::string& speed);
    void FinishShort(Step& step, const std::string& speed);
    // Counts the unit, applies the faults asked for and lays the reply out on the line;
    // returns which occurrence of its kind the unit was.
    int Conclude(Kind kind, Answer& answer, Step& step);

    Answer TextAnswer(Kind kind, const std::string& text);
    void TextEffect(Kind kind, const std::string& text);
    Kind LongKind() const;
    Answer LongAnswer(Kind kind, bool checksumOk);
    std::string LongParam(Kind kind) const;
    void LongEffect(Kind kind, Step& step);
    static Kind ShortKind(const std::uint8_t* frame);
    void ShortEffect(Kind kind, const std::uint8_t* frame, Step& step);

    const ReplyRule* ReplyOverride(Kind kind, int nth) const;
    int ReplyDelay(Kind kind, int nth) const;
    static bool AnyMatch(const std::vector<Occurrence>& rules, Kind kind, int nth);

    Faults faults_;
    Flash& flash_;
    int mode_ = -1;
    Unit unit_ = Unit::Open;
    std::vector<std::uint8_t> input_;
    std::array<int, static_cast<std::size_t>(Kind::Count)> seen_{};
    std::map<std::string, std::string> pins_; // pin text -> state "00".."03"
    std::optional<std::uint32_t> pendingAddress_;
    std::array<std::uint8_t, 16> pendingData_{};
};

} // namespace krv9sim
