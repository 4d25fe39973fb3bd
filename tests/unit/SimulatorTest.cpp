// The simulated device (tools/krv9-sim): its core answered directly (echo and reply of each
// unit, its log lines, its flash, the faults the other tests rely on), the command line that
// sets its faults, and how its answers reach the scripted port in process. The program on a
// real pseudo-terminal is tested in SimulatorOnPtyTest.cpp.

#include "Records.h"
#include "SimulatedKrv9.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace krv9 {
namespace {

using test::Bytes;
using test::Cat;
using test::Hex2;
using test::LongFrame;
using test::SimulatedKrv9;
using test::ToBytes;

constexpr std::size_t kFlashSize = 0x40000;

Bytes Padded(const std::string& letters) {
    return Cat({ToBytes(letters + "\r\n"), Bytes(16, 0)});
}

// Text commands: the echo of the whole command, then the reply in the form of its kind.
TEST(SimulatorTest, TextCommandsAreEchoedAndAnswered) {
    struct Case {
        QStringList args;
        std::string command;
        Bytes reply;
    };
    const Case cases[] = {
        {{}, "QX~KR-V9E\r", ToBytes("\r\nOK\r\n")},
        {{"--region-error"}, "QX~KR-V9E\r", ToBytes("\r\nRE\r\n")},
        {{"--reply", "MODEL=NG"}, "QX~KR-V9E\r", ToBytes("\r\nNG\r\n")},
        {{}, "QX~FLASH\r", ToBytes("CT\r\n")},
        {{}, "QX~E\r", Padded("OK")},
        {{}, "FL\r", Padded("OK")},
        {{}, "QX~P123\r", ToBytes("\r\n02\r\n")},
        {{"--reply", "FLASH=NONE"}, "QX~FLASH\r", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        SimulatedKrv9 device(c.args);
        EXPECT_EQ(device.Exchange(c.command), Cat({ToBytes(c.command), c.reply}));
    }
}

// A PG frame for the 1 KB block at 0xHHMM00, byte i of the block = i * 7.
Bytes ProgramFrame(std::uint8_t high, std::uint8_t middle) {
    Bytes params{high, middle, 0x00};
    for (unsigned i = 0; i < 1024; ++i)
        params.push_back(static_cast<std::uint8_t>(i * 7));
    return LongFrame("PG", params);
}

std::string Slice(const std::vector<std::uint8_t>& flash, std::size_t at, std::size_t count) {
    return std::string(flash.begin() + static_cast<long>(at),
                       flash.begin() + static_cast<long>(at + count));
}

// Erase, program and end in the flash link: replies, log lines and the flash, where an
// erased block reads 0xFF, a refused frame programs nothing and the rest stays 0x00.
TEST(SimulatorTest, FlashLinkErasesAndProgramsTheFlash) {
    SimulatedKrv9 device({"--reply", "PG=NG@2"});
    ASSERT_EQ(device.Exchange("QX~FLASH\r"), ToBytes("QX~FLASH\rCT\r\n"));

    const Bytes erase = LongFrame("BE", {0x00, 0x0C, 0xFF, 0xFE, 0x00, 0x0F, 0xEF, 0xFE});
    const Bytes program = ProgramFrame(0x0C, 0x04);
    Bytes spoiled = program; // PG #1: wrong checksum
    spoiled[500] ^= 0x01;
    const Bytes refused = ProgramFrame(0x0C, 0x08);  // PG #2: answered NG by the fault
    const Bytes unerased = ProgramFrame(0x0E, 0xE0); // flash can only clear bits
    const Bytes end = LongFrame("ED", {});
    struct Step {
        const Bytes& frame;
        std::string log;
    };
    const Step steps[] = {
        {erase, "BE 0CFFFE,0FEFFE " + Hex2(erase.back()) + " ok BE"},
        {spoiled, "PG C0400 " + Hex2(spoiled.back()) + " bad NG"},
        {refused, "PG C0800 " + Hex2(refused.back()) + " ok NG"},
        {program, "PG C0400 " + Hex2(program.back()) + " ok PG"},
        {unerased, "PG EE000 " + Hex2(unerased.back()) + " ok PG"},
        {end, "ED - 86 ok ED"},
    };
    QStringList log{"CMD 57600 QX~FLASH CT"};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.log);
        // As the writer sends it: 512 bytes, then the rest.
        Bytes got = device.Exchange(Bytes(step.frame.begin(), step.frame.begin() + 512));
        EXPECT_EQ(got.size(), 512u) << "nothing but the echo before the frame is complete";
        got = Cat({got, device.Exchange(Bytes(step.frame.begin() + 512, step.frame.end()))});
        ASSERT_EQ(got.size(), 1036u);
        EXPECT_TRUE(std::equal(step.frame.begin(), step.frame.end(), got.begin()));
        EXPECT_EQ(Bytes(got.begin() + 1032, got.end()),
                  ToBytes(step.log.substr(step.log.size() - 2) + "\r\n"));
        log << QString::fromStdString("LONG 57600 " + step.log);
    }
    EXPECT_EQ(device.LogLines(), log);
    EXPECT_EQ(device.FlashSaves(), 1) << "the end frame asks for the flash file";

    const std::vector<std::uint8_t> flash = device.Flash();
    ASSERT_EQ(flash.size(), kFlashSize);
    for (std::size_t i = 0; i < 1024; ++i)
        ASSERT_EQ(flash[0x400 + i], static_cast<std::uint8_t>(i * 7));
    EXPECT_EQ(Slice(flash, 0, 0x400), std::string(0x400, '\xFF'));
    EXPECT_EQ(Slice(flash, 0x800, 0xF800), std::string(0xF800, '\xFF'));   // C0800 refused
    EXPECT_EQ(Slice(flash, 0x10000, 0x1F000), std::string(0x1F000, '\0')); // D0000..EEFFF
    EXPECT_EQ(Slice(flash, 0x3E000, 0x1000), std::string(0x1000, '\xFF')); // FE000..FEFFF
}

// Link mode 1: a line frame comes back as its copy (altered once by --copy-differ@1), and
// only the line answered with the OK frame reaches the flash (at 0xF0000 + its address).
TEST(SimulatorTest, ServiceLinkReturnsCopiesAndCommitsAcceptedLines) {
    SimulatedKrv9 device({"--copy-differ@1"});
    const auto frame = [](std::uint8_t a, std::uint8_t b, std::uint8_t fill) {
        return Cat({Bytes{a, b}, Bytes(16, fill), Bytes(2, 0)});
    };
    // ERASE, END and the answer frames: four identifying bytes, then (here) zeros.
    const auto word = [](std::uint8_t a, std::uint8_t b) {
        return Cat({Bytes{a, b, 0x0D, 0x0A}, Bytes(16, 0)});
    };
    const Bytes ok = word('O', 'K');
    const Bytes line = frame(0xE0, 0x10, 0x3C);
    Bytes altered = line;
    altered[19] ^= 0xFF;
    const Bytes dropped = frame(0xE0, 0x20, 0x11);
    struct Step {
        Bytes frame;
        Bytes reply;
    };
    const Step steps[] = {
        {word(0x01, 0x01), ok},                       // ERASE: everything below 0xFF000 to 0xFF
        {line, altered},                              // copy #1 altered
        {line, line},           {ok, ok},             // commit the line
        {dropped, dropped},     {word('N', 'G'), ok}, // drop it
        {word(0x00, 0x00), ok},                       // END: flash file, leave the link
    };
    ASSERT_EQ(device.Exchange("FL\r"), Cat({ToBytes("FL\r"), ok}));
    for (const Step& step : steps) {
        const Bytes sent = Cat({ToBytes("CL~"), step.frame});
        EXPECT_EQ(device.Exchange(sent), Cat({sent, step.reply}));
    }
    EXPECT_EQ(device.FlashSaves(), 1) << "the END word asks for the flash file";
    const std::vector<std::uint8_t> flash = device.Flash();
    ASSERT_EQ(flash.size(), kFlashSize);
    EXPECT_EQ(Slice(flash, 0x3E010, 16), std::string(16, '\x3C'));
    EXPECT_EQ(Slice(flash, 0x3E020, 16), std::string(16, '\xFF'));
    EXPECT_EQ(Slice(flash, 0x3F000, 16), std::string(16, '\0'));
}

// The faults the writer must survive: a dead device, an echo one byte short.
TEST(SimulatorTest, FaultsShowInTheAnswers) {
    {
        SimulatedKrv9 device({"--silent"});
        EXPECT_TRUE(device.Exchange("QX~KR-V9E\r").empty());
        EXPECT_EQ(device.LogLines(), QStringList{"CMD 57600 QX~KR-V9E -"});
    }
    {
        SimulatedKrv9 device({"--short-echo", "ED@2"});
        const Bytes end = LongFrame("ED", {});
        EXPECT_EQ(device.Exchange(end).size(), 1036u);
        const Bytes got = device.Exchange(end);
        ASSERT_EQ(got.size(), 1035u);
        EXPECT_EQ(Bytes(got.end() - 5, got.end()), Bytes({0xFF, 'E', 'D', '\r', '\n'}));
    }
}

// A late reply: the core marks the reply of the chosen occurrences with their delay (a rule
// for one occurrence beats one for every occurrence), never an echo, and leaves the reply as
// it is; a unit without a reply has nothing to delay.
TEST(SimulatorTest, LateReplyMarksOnlyTheChosenReplies) {
    const krv9sim::Options options = test::SimOptions(
        {"--late-reply", "BE@2=50", "--late-reply", "PG=100", "--late-reply", "PG@2=6000",
         "--late-reply", "ED=300", "--reply", "ED=NONE", "--late-reply", "DATA@1=20"});
    krv9sim::Flash flash;
    krv9sim::Device device(options.faults, flash);
    const Bytes erase = LongFrame("BE", {0x00, 0x0C, 0xFF, 0xFE});
    const Bytes program = ProgramFrame(0x0C, 0x04);
    const Bytes line = Cat({Bytes{0xE0, 0x10}, Bytes(16, 0x3C), Bytes(2, 0)});
    struct Case {
        std::string what;
        Bytes unit;
        Bytes reply;
        int delayMs;
    };
    const Case cases[] = {
        {"connect", ToBytes("QX~FLASH\r"), ToBytes("CT\r\n"), 0},
        {"BE #1", erase, ToBytes("BE\r\n"), 0},
        {"BE #2", erase, ToBytes("BE\r\n"), 50},
        {"BE #3", erase, ToBytes("BE\r\n"), 0},
        {"PG #1", program, ToBytes("PG\r\n"), 100},
        {"PG #2", program, ToBytes("PG\r\n"), 6000},
        {"PG #3", program, ToBytes("PG\r\n"), 100},
        {"ED without a reply", LongFrame("ED", {}), {}, 0},
        {"FL", ToBytes("FL\r"), Padded("OK"), 0},
        {"line frame", Cat({ToBytes("CL~"), line}), line, 20}, // the copy is its reply
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        krv9sim::Step step;
        for (std::size_t i = 0; i < c.unit.size(); ++i) {
            step = device.Feed(c.unit[i], SimulatedKrv9::kLineBaud);
            if (i + 1 < c.unit.size()) {
                ASSERT_EQ(step.replyDelayMs, 0) << "byte " << i;
            }
        }
        EXPECT_TRUE(step.echo);
        EXPECT_EQ(step.reply, c.reply);
        EXPECT_EQ(step.replyDelayMs, c.delayMs);
    }
}

// Arrivals as (bytes, delay) pairs, to compare whole.
std::vector<std::pair<Bytes, int>> Timed(const std::vector<test::ScriptedPort::Arrival>& all) {
    std::vector<std::pair<Bytes, int>> timed;
    for (const test::ScriptedPort::Arrival& a : all)
        timed.emplace_back(a.bytes, a.delayMs);
    return timed;
}

// Lets events run until `port` holds `count` bytes or the time is up.
void RunEventsUntil(const test::ScriptedPort& port, std::size_t count) {
    constexpr int kGiveUpMs = 5000;
    QElapsedTimer clock;
    clock.start();
    while (port.Waiting() < count && clock.elapsed() < kGiveUpMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
}

// In process a late reply comes as an arrival of its own, its delay after the echo, and
// brings along what the device sends after it in the same write; through the scripted port
// the echo is there at once and the reply only after the delay.
TEST(SimulatorTest, InProcessALateReplyArrivesOnItsOwn) {
    constexpr int kLateMs = 400;
    const QStringList fault{"--late-reply", "PG@2=" + QString::number(kLateMs)};
    const Bytes program = ProgramFrame(0x0C, 0x04);
    const Bytes reply = ToBytes("PG\r\n");

    SimulatedKrv9 device(fault);
    const int at = device.delayMs;
    const Bytes connect = ToBytes("QX~FLASH\r");
    const Bytes connected = ToBytes("CT\r\n");
    EXPECT_EQ(Timed(device.Arrivals(connect)), Timed({{Cat({connect, connected}), at}}));
    EXPECT_EQ(Timed(device.Arrivals(program)), Timed({{Cat({program, reply}), at}}));
    // PG #2 and #3 in one write: #3's echo and reply follow #2's late reply.
    EXPECT_EQ(Timed(device.Arrivals(Cat({program, program}))),
              Timed({{program, at}, {Cat({reply, program, reply}), at + kLateMs}}));

    device.Reset(fault);
    test::ScriptedPort port;
    port.SetCommPort(1);
    port.SetPortOpen(true);
    port.responder = device.Responder(port);
    port.Output(Cat({connect, program}));
    RunEventsUntil(port, connect.size() + connected.size() + program.size() + reply.size());
    port.Input();

    QElapsedTimer clock;
    clock.start();
    port.Output(program);
    RunEventsUntil(port, program.size());
    EXPECT_EQ(port.Input(), program) << "the echo alone";
    RunEventsUntil(port, reply.size());
    EXPECT_EQ(port.Input(), reply);
    EXPECT_GE(clock.elapsed(), kLateMs);
}

// The command line: faults as the tests spell them, the front end's settings, and the
// mistakes it refuses with the option's name.
TEST(SimulatorOptions, FaultsAndSettingsFromTheCommandLine) {
    const krv9sim::Options options =
        test::SimOptions({"--reply", "PG=NG@2", "--reply=ED=NONE", "--short-echo", "BE",
                          "--copy-differ@3", "--late-reply", "PG@2=6000", "--late-reply=DATA=0",
                          "--delay=5", "--hangup-after", "0", "--pace"});
    ASSERT_EQ(options.faults.replies.size(), 2u);
    EXPECT_EQ(options.faults.replies[0].which.kind, krv9sim::Kind::PG);
    EXPECT_EQ(options.faults.replies[0].which.nth, 2);
    EXPECT_EQ(options.faults.replies[0].letters.value_or(""), "NG");
    EXPECT_EQ(options.faults.replies[1].which.kind, krv9sim::Kind::ED);
    EXPECT_FALSE(options.faults.replies[1].letters.has_value());
    ASSERT_EQ(options.faults.shortEchoes.size(), 1u);
    EXPECT_EQ(options.faults.shortEchoes[0].kind, krv9sim::Kind::BE);
    ASSERT_EQ(options.faults.copyDiffers.size(), 1u);
    EXPECT_EQ(options.faults.copyDiffers[0].nth, 3);
    ASSERT_EQ(options.faults.lateReplies.size(), 2u);
    EXPECT_EQ(options.faults.lateReplies[0].which.kind, krv9sim::Kind::PG);
    EXPECT_EQ(options.faults.lateReplies[0].which.nth, 2);
    EXPECT_EQ(options.faults.lateReplies[0].delayMs, 6000);
    EXPECT_EQ(options.faults.lateReplies[1].which.kind, krv9sim::Kind::Data);
    EXPECT_EQ(options.faults.lateReplies[1].which.nth, 0);
    EXPECT_EQ(options.faults.lateReplies[1].delayMs, 0);
    EXPECT_EQ(options.delayMs, 5);
    EXPECT_EQ(options.hangupAfter, 0);
    EXPECT_TRUE(options.pace);

    struct Refused {
        QStringList args;
        std::string error;
    };
    const Refused refused[] = {
        {{"--reply", "DATA=OK"}, "--reply: expected KIND=XY[@N]"},
        {{"--reply", "PG=NGX"}, "--reply: expected KIND=XY[@N]"},
        {{"--reply", "PG=NG@0"}, "--reply: expected KIND=XY[@N]"},
        {{"--short-echo"}, "--short-echo: expected KIND[@N]"},
        {{"--copy-differ=2"}, "--copy-differ: expected --copy-differ or --copy-differ@N"},
        {{"--late-reply", "PG@2"}, "--late-reply: expected KIND[@N]=MS"},
        {{"--late-reply", "PG="}, "--late-reply: expected KIND[@N]=MS"},
        {{"--late-reply", "PG=6s"}, "--late-reply: expected KIND[@N]=MS"},
        {{"--late-reply", "PG=-1"}, "--late-reply: expected KIND[@N]=MS"},
        {{"--late-reply", "PG=1000000001"}, "--late-reply: expected KIND[@N]=MS"},
        {{"--late-reply", "PG@0=10"}, "--late-reply: expected KIND[@N]=MS"},
        {{"--late-reply", "PAGE=10"}, "--late-reply: expected KIND[@N]=MS"},
        {{"--late-reply", "PG=10@2"}, "--late-reply: expected KIND[@N]=MS"},
        {{"--late-reply"}, "--late-reply: expected KIND[@N]=MS"},
        {{"--log", ""}, "--log: needs a path"},
        {{"--delay", "-1"}, "--delay: expected a whole number"},
        {{"--pace-factor", "0"}, "--pace-factor: expected a positive number"},
        {{"--silent=yes"}, "unknown option --silent=yes (see --help)"},
        {{"--faster"}, "unknown option --faster (see --help)"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.error);
        try {
            test::SimOptions(r.args);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), "krv9-sim options: " + r.error);
        }
    }
}

} // namespace
} // namespace krv9
