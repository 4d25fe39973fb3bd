#include "Device.h"
#include "LineBytes.h"

#include <algorithm>
#include <cstdio>
#include <span>

namespace krv9sim {

namespace {

constexpr std::string_view kKindNames[] = {
    "MODEL", "FLASH", "E",     "FL",  "PORT",    "TEXT",    "BE",   "PG",
    "ED",    "LONG",  "ERASE", "END", "OKFRAME", "NGFRAME", "DATA",
};
static_assert(std::size(kKindNames) == static_cast<std::size_t>(Kind::Count));

// The reply as the log shows it: its two characters, or "-" when nothing was replied.
std::string Shown(const std::string& letters) {
    return letters.empty() ? "-" : letters;
}

// A long frame's two command letters, or "??" when they are not printable.
std::string LongCommand(const std::vector<std::uint8_t>& frame) {
    const std::uint8_t c2 = frame[2], c3 = frame[3];
    const bool printable = c2 > 0x20 && c2 < 0x7F && c3 > 0x20 && c3 < 0x7F;
    return printable ? std::string{char(c2), char(c3)} : "??";
}

// A text command by its text (without the CR); the port command carries a pin text of any
// length and one digit 0..3.
Kind TextKind(const std::string& text) {
    static const std::pair<std::string_view, Kind> kCommands[] = {
        {"QX~KR-V9E", Kind::Model}, {"QX~FLASH", Kind::Flash}, {"QX~E", Kind::E}, {"FL", Kind::FL}};
    for (const auto& [command, kind] : kCommands)
        if (text == command) return kind;
    if (text.size() >= 5 && text.starts_with("QX~P") && text.back() >= '0' && text.back() <= '3')
        return Kind::Port;
    return Kind::Text;
}

} // namespace

std::string_view KindName(Kind kind) {
    return kKindNames[static_cast<std::size_t>(kind)];
}

std::optional<Kind> KindFromName(std::string_view name) {
    for (std::size_t i = 0; i < std::size(kKindNames); ++i)
        if (kKindNames[i] == name) return static_cast<Kind>(i);
    return std::nullopt;
}

bool HasReplyLetters(Kind kind) {
    return kind != Kind::Text && kind != Kind::Long && kind != Kind::Data && kind != Kind::Count;
}

Step Device::Feed(std::uint8_t byte, unsigned baud) {
    Step step;
    step.echo = !faults_.silent;
    input_.push_back(byte);
    if (unit_ == Unit::Open) Classify();
    if (Complete()) {
        Finish(step, baud);
        if (step.reply.empty()) step.replyDelayMs = 0; // no reply, nothing to hold back
        input_.clear();
        unit_ = Unit::Open;
    }
    return step;
}

// Decides what the bytes received so far begin. A long frame starts with 0xFF (in link
// mode 0 with FF FE, because a line frame there may start with the address byte 0xFF).
// In link modes 0 and 1 a new session may start with "QX~" or "FL" CR while the device
// still waits for frames, so those leads make a text command; anything else is a frame.
void Device::Classify() {
    const std::size_t n = input_.size();
    if (input_[0] == 0xFF) {
        if (mode_ != 0)
            unit_ = Unit::Long;
        else if (n >= 2)
            unit_ = input_[1] == 0xFE ? Unit::Long : Unit::Short;
        return;
    }
    if (mode_ != 0 && mode_ != 1) {
        unit_ = Unit::Text;
        return;
    }
    for (const std::string_view lead : {std::string_view("QX~"), std::string_view("FL\r")}) {
        if (Starts(input_, 0, lead.substr(0, std::min(n, lead.size())))) {
            if (n >= lead.size()) unit_ = Unit::Text;
            return;
        }
    }
    unit_ = Unit::Short;
}

bool Device::Complete() const {
    switch (unit_) {
    case Unit::Text:
        return input_.back() == '\r' || input_.size() >= kMaxTextSize;
    case Unit::Long:
        return input_.size() == kLongFrameSize;
    case Unit::Short:
        return input_.size() == kShortFrameSize + (mode_ == 1 ? kPrefixSize : 0);
    case Unit::Open:
        break;
    }
    return false;
}

const ReplyRule* Device::ReplyOverride(Kind kind, int nth) const {
    const ReplyRule* every = nullptr;
    for (const ReplyRule& rule : faults_.replies) {
        if (!rule.which.Matches(kind, nth)) continue;
        if (rule.which.nth != 0) return &rule; // a rule for this occurrence beats "every"
        if (!every) every = &rule;
    }
    return every;
}

// Like --reply, a rule for this occurrence beats one for every occurrence.
int Device::ReplyDelay(Kind kind, int nth) const {
    const LateReply* every = nullptr;
    for (const LateReply& rule : faults_.lateReplies) {
        if (!rule.which.Matches(kind, nth)) continue;
        if (rule.which.nth != 0) return rule.delayMs;
        if (!every) every = &rule;
    }
    return every ? every->delayMs : 0;
}

bool Device::AnyMatch(const std::vector<Occurrence>& rules, Kind kind, int nth) {
    return std::any_of(rules.begin(), rules.end(),
                       [&](const Occurrence& o) { return o.Matches(kind, nth); });
}

void Device::Finish(Step& step, unsigned baud) {
    const std::string speed = std::to_string(baud);
    switch (unit_) {
    case Unit::Text:
        FinishText(step, speed);
        break;
    case Unit::Long:
        FinishLong(step, speed);
        break;
    case Unit::Short:
        FinishShort(step, speed);
        break;
    case Unit::Open:
        break;
    }
}

int Device::Conclude(Kind kind, Answer& answer, Step& step) {
    const int nth = ++seen_[static_cast<std::size_t>(kind)];
    if (const ReplyRule* rule = HasReplyLetters(kind) ? ReplyOverride(kind, nth) : nullptr) {
        // A reply other than the proper one means the device did not carry the command out.
        const std::string letters = rule->letters.value_or("");
        if (letters != answer.letters) answer.act = false;
        answer.letters = letters;
    }
    if (faults_.silent) answer = {};
    step.echo = !faults_.silent && !AnyMatch(faults_.shortEchoes, kind, nth);
    step.replyDelayMs = ReplyDelay(kind, nth);

    if (!answer.letters.empty()) {
        if (answer.form == Form::Framed) step.reply = {'\r', '\n'};
        step.reply.insert(step.reply.end(), answer.letters.begin(), answer.letters.end());
        step.reply.push_back('\r');
        step.reply.push_back('\n');
        if (answer.form == Form::Padded) step.reply.resize(step.reply.size() + kFillerSize, 0x00);
    }
    return nth;
}

// A text command ends at its CR; one that reaches the length limit first is no command.
void Device::FinishText(Step& step, const std::string& speed) {
    std::string text(input_.begin(), input_.end());
    Kind kind = Kind::Text;
    if (text.back() == '\r') {
        text.pop_back();
        kind = TextKind(text);
    }
    Answer answer = TextAnswer(kind, text);
    Conclude(kind, answer, step);
    if (answer.act) TextEffect(kind, text);
    step.log = "CMD " + speed + " " + LogText(text) + " " + Shown(answer.letters);
}

void Device::FinishLong(Step& step, const std::string& speed) {
    const Kind kind = LongKind();
    const bool checksumGood = LongChecksum(input_) == input_.back();
    Answer answer = LongAnswer(kind, checksumGood);
    Conclude(kind, answer, step);
    if (answer.act) LongEffect(kind, step);
    step.log = "LONG " + speed + " " + LongCommand(input_) + " " + LongParam(kind) + " " +
               Hex(input_.back(), 2) + (checksumGood ? " ok " : " bad ") + Shown(answer.letters);
}

// Link mode 1 puts "CL~" in front of each frame; the frame is the last 20 bytes either way.
// A line frame is answered with its copy, for the writer to compare; the device keeps the
// line until the writer's OK frame commits it.
void Device::FinishShort(Step& step, const std::string& speed) {
    const int modeBefore = mode_;
    std::array<std::uint8_t, kShortFrameSize> frame{};
    std::copy_n(input_.end() - kShortFrameSize, kShortFrameSize, frame.begin());
    const Kind kind = ShortKind(frame.data());
    Answer answer{kind == Kind::Data ? "" : "OK", Form::Padded, true};
    const int nth = Conclude(kind, answer, step);

    std::string shown = Shown(answer.letters);
    if (kind == Kind::Data && !faults_.silent) {
        step.reply.assign(frame.begin(), frame.end());
        shown = "COPY";
        if (AnyMatch(faults_.copyDiffers, Kind::Data, nth)) {
            step.reply.back() ^= 0xFF;
            shown = "COPYX";
        }
        answer.act = true;
    }
    if (answer.act) ShortEffect(kind, frame.data(), step);
    std::string log = "SHORT " + speed + " " + std::to_string(modeBefore) + " ";
    for (const std::uint8_t b : frame)
        log += Hex(b, 2);
    const std::string_view name = kind == Kind::OkFrame   ? "OK"
                                  : kind == Kind::NgFrame ? "NG"
                                                          : KindName(kind);
    step.log = log + " " + std::string(name) + " " + shown;
}

Device::Answer Device::TextAnswer(Kind kind, const std::string& text) {
    switch (kind) {
    case Kind::Model:
        return {faults_.regionError ? "RE" : "OK", Form::Framed, false};
    case Kind::Flash:
        return {"CT", Form::Plain, true};
    case Kind::E:
    case Kind::FL:
        return {"OK", Form::Padded, true};
    case Kind::Port: {
        const char digit = text.back();
        if (digit != '3') return {"OK", Form::Framed, true};
        const auto pin = pins_.find(text.substr(4, text.size() - 5));
        return {pin == pins_.end() ? "02" : pin->second, Form::Framed, false};
    }
    default:
        return {};
    }
}

void Device::TextEffect(Kind kind, const std::string& text) {
    switch (kind) {
    case Kind::Flash:
        mode_ = 2;
        break;
    case Kind::E:
        mode_ = 0;
        pendingAddress_.reset();
        break;
    case Kind::FL:
        mode_ = 1;
        pendingAddress_.reset();
        break;
    case Kind::Port: {
        // 0: L output, 1: H output, 2: input. A pin made input keeps the level it had.
        std::string& state = pins_.try_emplace(text.substr(4, text.size() - 5), "02").first->second;
        const char digit = text.back();
        if (digit == '0')
            state = "00";
        else if (digit == '1')
            state = "01";
        else if (digit == '2')
            state = (state == "01" || state == "03") ? "03" : "02";
        break;
    }
    default:
        break;
    }
}

Kind Device::LongKind() const {
    if (Starts(input_, 2, "BE")) return Kind::BE;
    if (Starts(input_, 2, "PG")) return Kind::PG;
    if (Starts(input_, 2, "ED")) return Kind::ED;
    return Kind::Long;
}

// A frame with a wrong checksum, an unknown command, an erase address outside the flash
// or a program address that is not a 1 KB block of the flash is refused with NG.
Device::Answer Device::LongAnswer(Kind kind, bool checksumOk) {
    const Answer refused{"NG", Form::Plain, false};
    if (!checksumOk) return refused;
    switch (kind) {
    case Kind::BE: {
        const std::vector<std::uint32_t> list = EraseList(input_);
        if (!std::all_of(list.begin(), list.end(), Flash::Contains)) return refused;
        return {"BE", Form::Plain, true};
    }
    case Kind::PG: {
        const std::uint32_t address = ProgramAddress(input_);
        if (address % 1024 != 0 || !Flash::Contains(address)) return refused;
        return {"PG", Form::Plain, true};
    }
    case Kind::ED:
        return {"ED", Form::Plain, true};
    default:
        return refused;
    }
}

std::string Device::LongParam(Kind kind) const {
    if (kind == Kind::PG) return Hex(ProgramAddress(input_), 5);
    if (kind != Kind::BE) return "-";
    std::string list;
    for (const std::uint32_t address : EraseList(input_)) {
        if (!list.empty()) list += ',';
        list += Hex(address, 6);
    }
    return list.empty() ? "-" : list;
}

void Device::LongEffect(Kind kind, Step& step) {
    switch (kind) {
    case Kind::BE:
        for (const std::uint32_t address : EraseList(input_))
            flash_.EraseBlockAt(address);
        break;
    case Kind::PG:
        flash_.Program(ProgramAddress(input_), std::span(input_).subspan(7, 1024));
        break;
    case Kind::ED:
        mode_ = -1;
        pendingAddress_.reset();
        step.saveFlash = true;
        break;
    default:
        break;
    }
}

Kind Device::ShortKind(const std::uint8_t* frame) {
    const auto is = [frame](std::uint8_t a, std::uint8_t b) {
        return frame[0] == a && frame[1] == b && frame[2] == '\r' && frame[3] == '\n';
    };
    if (is(0x01, 0x01)) return Kind::Erase;
    if (is(0x00, 0x00)) return Kind::End;
    if (is('O', 'K')) return Kind::OkFrame;
    if (is('N', 'G')) return Kind::NgFrame;
    return Kind::Data;
}

void Device::ShortEffect(Kind kind, const std::uint8_t* frame, Step& step) {
    switch (kind) {
    case Kind::Erase:
        // The ERASE word clears 0xC0000..0xFEFFF; the top 4 KB block keeps its content.
        flash_.EraseRange(Flash::kBase, 0xFEFFF);
        break;
    case Kind::End:
        mode_ = -1;
        pendingAddress_.reset();
        step.saveFlash = true;
        break;
    case Kind::OkFrame:
        if (pendingAddress_) flash_.Program(*pendingAddress_, pendingData_);
        pendingAddress_.reset();
        break;
    case Kind::NgFrame:
        pendingAddress_.reset();
        break;
    case Kind::Data:
        // The line frame carries only address bits 15..0; the line is placed in the
        // 0xF0000 segment, and the part beyond the flash's end is dropped.
        pendingAddress_ = 0xF0000 + (std::uint32_t{frame[0]} << 8 | frame[1]);
        std::copy_n(frame + 2, pendingData_.size(), pendingData_.begin());
        break;
    default:
        break;
    }
}

} // namespace krv9sim
