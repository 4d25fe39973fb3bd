#pragma once
// The KR-V9's serial vocabulary as the writer speaks it, in one place: every command text
// and byte pair, the frame head, the sizes of frames and replies, where a reply stands,
// the reply letters and the codes they decode to, how often each exchange is tried, and
// the name a failure line gives each step. The link, the flash link and the service
// links use these names, never the numbers.
//
// Every exchange has one shape on the line: the device echoes each byte it receives, then
// sends its own bytes. So a reply stands at the position equal to the number of bytes
// sent, and an exchange is complete once the echo and the reply have come.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace krv9 {

// ---- Link modes: 0 entered with "QX~E", 1 with "FL", 2 the flash link "QX~FLASH". -------
inline constexpr std::int16_t kLinkMode0 = 0;
inline constexpr std::int16_t kLinkMode1 = 1;
inline constexpr std::int16_t kLinkMode2 = 2;

// ---- Line ends and the device's replies. --------------------------------------------------
inline constexpr std::uint8_t kCR = 0x0D;
inline constexpr std::uint8_t kLF = 0x0A;
inline constexpr std::size_t kLineEndSize = 2;     // CR LF
inline constexpr std::size_t kReplyLetterSize = 2; // every reply carries two characters

// The plain reply: two letters, CR, LF.
inline constexpr std::size_t kPlainLettersAt = 0;
inline constexpr std::int16_t kPlainReplySize = kReplyLetterSize + kLineEndSize;
// The framed reply: CR, LF, two characters, CR, LF.
inline constexpr std::size_t kFramedLettersAt = kLineEndSize;
inline constexpr std::int16_t kFramedReplySize = kLineEndSize + kReplyLetterSize + kLineEndSize;
// In link modes 0 and 1 the device answers with 20 bytes of its own: a plain reply and
// filler, or its copy of a data frame.
inline constexpr std::int16_t kServiceAnswerSize = 20;

// Codes of the plain reply (the place of its letters in kPlainReplies).
enum PlainReply : std::int16_t {
    kReplyOK = 0,
    kReplyNG = 1,
    kReplyED = 2,
    kReplyCT = 3,
    kReplyBE = 4,
    kReplyPG = 5,
    kReplyRA = 6,
    kReplyEE = 7,
    kReplyUnknown = 8,
};

// Codes of the framed reply (OK 0, NG 1 and unknown 8 as above).
enum FramedReply : std::int16_t {
    kFramed00 = 9,
    kFramed01 = 10,
    kFramed02 = 11,
    kFramed03 = 12,
    kFramedRE = 13,
};

struct ReplyLetters {
    char first;
    char second;
    std::int16_t code;
};

// In the order they are tested; every pair differs, so at most one matches.
inline constexpr ReplyLetters kPlainReplies[] = {
    {'O', 'K', kReplyOK}, {'N', 'G', kReplyNG}, {'E', 'D', kReplyED}, {'C', 'T', kReplyCT},
    {'B', 'E', kReplyBE}, {'P', 'G', kReplyPG}, {'R', 'A', kReplyRA}, {'E', 'E', kReplyEE},
};
inline constexpr ReplyLetters kFramedReplies[] = {
    {'O', 'K', kReplyOK},  {'N', 'G', kReplyNG},  {'R', 'E', kFramedRE}, {'0', '0', kFramed00},
    {'0', '1', kFramed01}, {'0', '2', kFramed02}, {'0', '3', kFramed03},
};

// The two or three reply codes that end an exchange well.
class AcceptedReplies {
public:
    constexpr AcceptedReplies(std::int16_t a, std::int16_t b) : codes_{a, b, a} {}
    constexpr AcceptedReplies(std::int16_t a, std::int16_t b, std::int16_t c) : codes_{a, b, c} {}
    constexpr bool Has(std::int16_t code) const {
        return std::find(codes_.begin(), codes_.end(), code) != codes_.end();
    }

private:
    std::array<std::int16_t, 3> codes_;
};
// Of the accepted replies, the one that has a step done; the others end the tries, yet the
// step has failed (an "OK" to the flash-link entry, which enters only on "CT").
// kAnyAcceptedReply: every accepted reply has it done.
inline constexpr std::int16_t kAnyAcceptedReply = -1;

// ---- Text commands: sent as they stand, CR included, and answered once. -------------------
struct TextCommand {
    std::string_view text;
    std::int16_t answerSize; // the device's own bytes behind the echo
    AcceptedReplies accepted;
    std::int16_t done;     // the accepted reply that has the step done
    std::string_view step; // how a failure line names the exchange

    constexpr std::int16_t ReplyPos() const { return static_cast<std::int16_t>(text.size()); }
    constexpr std::int16_t Awaited() const { return ReplyPos() + answerSize; }
};

// The model and region check: "OK" the right model, "RE" a region error.
inline constexpr TextCommand kModelQuery{
    "QX~KR-V9E\r", kFramedReplySize, {kReplyOK, kFramedRE}, kReplyOK, "model check"};

// The entry commands, by link mode. Link modes 0 and 1 answer with 20 bytes led by the
// plain reply, the flash link with the plain reply alone. The service links are entered on
// "OK", the flash link on "CT".
inline constexpr AcceptedReplies kLinkEntryAccepted{kReplyOK, kReplyCT};
inline constexpr std::string_view kLinkEntryStep = "link entry";
inline constexpr TextCommand kLinkEntries[] = {
    {"QX~E\r", kServiceAnswerSize, kLinkEntryAccepted, kReplyOK, kLinkEntryStep},
    {"FL\r", kServiceAnswerSize, kLinkEntryAccepted, kReplyOK, kLinkEntryStep},
    {"QX~FLASH\r", kPlainReplySize, kLinkEntryAccepted, kReplyCT, kLinkEntryStep},
};

// The port command: "QX~P", the pin text as typed, one action digit per selected action
// ('0' L output, '1' H output, '2' input, '3' read), each ended by CR. The device answers
// with the framed reply, which is read where it stands behind a two-character pin.
inline constexpr std::string_view kPortCommandHead = "QX~P";
inline constexpr char kCommandEnd = '\r';
inline constexpr char kFirstPortAction = '0';
inline constexpr int kPortActionCount = 4;
inline constexpr std::size_t kPortPinSize = 2;
inline constexpr std::int16_t kPortReplyPos =
    kPortCommandHead.size() + kPortPinSize + sizeof(kFirstPortAction) + sizeof(kCommandEnd);
inline constexpr std::int16_t kPortAwaited = kPortReplyPos + kFramedReplySize;
inline constexpr std::string_view kPortTestStep = "port test";

// ---- Frames. ------------------------------------------------------------------------------
// The 20-byte frame of the service links 0 and 1, its 23-byte "CL~" form of link mode 1,
// the 25-byte flash-link variants of three of them, and the 1032-byte flash-link frame.
inline constexpr std::size_t kShortFrameSize = 20;
inline constexpr std::array<std::uint8_t, 3> kLinkMode1Prefix{'C', 'L', '~'};
inline constexpr std::size_t kPrefixedFrameSize = kLinkMode1Prefix.size() + kShortFrameSize;
inline constexpr std::size_t kLongVariantSize = 25;
inline constexpr std::size_t kLongFrameSize = 1032;

// A flash-link frame opens with the head FF FE and two command letters; its parameters
// follow. The checksum, the frame's last byte, sums everything behind the head.
inline constexpr std::array<std::uint8_t, 2> kFrameHead{0xFF, 0xFE};
struct FrameCommand {
    char first;
    char second;
};
inline constexpr std::size_t kFrameParamStart = kFrameHead.size() + sizeof(FrameCommand);
// The erase and end lists fill their unused parameter bytes with this; the variants use 00.
inline constexpr std::uint8_t kListFiller = 0xFF;

// The service links' four-byte frames: two command bytes, CR, LF.
struct ShortCommand {
    std::uint8_t first;
    std::uint8_t second;
};
inline constexpr ShortCommand kEraseWord{0x01, 0x01};
inline constexpr ShortCommand kEndWord{0x00, 0x00};
// The writer's answers to the device's copy of a data frame.
inline constexpr ShortCommand kOkAnswer{'O', 'K'};
inline constexpr ShortCommand kNgAnswer{'N', 'G'};

// ---- The flash link's frames: erase list, 1 KB block, link end. --------------------------
// Each is answered with its own letters (or "OK") behind the echo of the whole frame. The
// erase and the link end are done only on their own letters; a block on either reply.
struct LongFrameCommand {
    FrameCommand letters;
    AcceptedReplies accepted;
    std::int16_t done;
    int tries;
    std::string_view step;
};
inline constexpr LongFrameCommand kEraseFrame{
    {'B', 'E'}, {kReplyOK, kReplyBE}, kReplyBE, 3, "erase"};
// A block's step is followed by its address: "block C1400".
inline constexpr LongFrameCommand kBlockFrame{
    {'P', 'G'}, {kReplyOK, kReplyPG}, kAnyAcceptedReply, 10, "block"};
inline constexpr LongFrameCommand kEndFrame{
    {'E', 'D'}, {kReplyOK, kReplyED}, kReplyED, 10, "link end"};

// The reply to a long frame stands behind its echo; the exchange is complete with it.
inline constexpr std::int16_t kLongReplyPos = kLongFrameSize;
inline constexpr std::int16_t kLongExchange = kLongReplyPos + kPlainReplySize;
// The frame goes out in two writes: the first stage awaits the echo of the first write,
// the second the echo of the second write and the reply behind it.
inline constexpr std::size_t kLongFirstWrite = 512;
inline constexpr std::int32_t kLongFirstStage = kLongFirstWrite;
inline constexpr std::int32_t kLongSecondStage = kLongFrameSize - kLongFirstWrite + kPlainReplySize;

// A write frame carries 64 image lines, 1 KB of flash, behind its three address bytes.
inline constexpr std::int32_t kLinesPerBlock = 64;
inline constexpr std::size_t kAddressSize = 3;

// Flash blocks erased by the erase list, each named by its last address but one; the
// list has no count, the filler behind the last entry ends it.
inline constexpr std::uint32_t kEraseList[] = {0x000FEFFE, 0x000FDFFE, 0x000FBFFE, 0x000F9FFE,
                                               0x000F7FFE, 0x000EFFFE, 0x000DFFFE, 0x000CFFFE};
// The block that ends at 0xFFFFF: the ninth entry, in hidden mode only.
inline constexpr std::uint32_t kTopBlockEntry = 0x000FFFFE;

// ---- The service links' exchanges: command words and image lines. -----------------------
// The words the service operations take, and the bytes each goes out as.
inline constexpr std::string_view kEraseWordName = "ERASE";
inline constexpr std::string_view kEndWordName = "END";
// A command word is answered "OK", "ED" or "BE", and done on "OK"; a line by the device's
// copy, then the OK frame by "OK". Both are tried up to 10 times.
inline constexpr AcceptedReplies kCommandWordAccepted{kReplyOK, kReplyED, kReplyBE};
inline constexpr std::int16_t kCommandWordDone = kReplyOK;
inline constexpr int kServiceTries = 10;
inline constexpr std::string_view kCommandWordStep = "command word"; // followed by the word
inline constexpr std::string_view kLineStep = "line";                // followed by the address

// What the device sends back for a service frame: the echo of what went out (the 20-byte
// frame, with "CL~" before it in link mode 1, or the 25-byte flash-link variant), then its
// own bytes (20 in the service links, the plain reply in the flash link).
constexpr std::int16_t ServiceFrameSent(std::int16_t linkMode) {
    if (linkMode == kLinkMode1) return static_cast<std::int16_t>(kPrefixedFrameSize);
    if (linkMode == kLinkMode2) return static_cast<std::int16_t>(kLongVariantSize);
    return static_cast<std::int16_t>(kShortFrameSize);
}
constexpr std::int16_t ServiceFrameAwaited(std::int16_t linkMode) {
    return ServiceFrameSent(linkMode) +
           (linkMode == kLinkMode2 ? kPlainReplySize : kServiceAnswerSize);
}

} // namespace krv9
