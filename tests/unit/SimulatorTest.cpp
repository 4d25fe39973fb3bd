// The simulated device (tools/krv9-sim): its core answered directly (echo and reply of each
// unit, its log lines, its flash, the faults the other tests rely on), the command line that
// sets its faults, and, on a real pseudo-terminal, only what the program around the core
// does: carrying bytes both ways, the flash file, and a pulled cable.

#include "Records.h"
#include "SimulatedKrv9.h"
#include "ToolPaths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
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

// The command line: faults as the tests spell them, the front end's settings, and the
// mistakes it refuses with the option's name.
TEST(SimulatorOptions, FaultsAndSettingsFromTheCommandLine) {
    const krv9sim::Options options =
        test::SimOptions({"--reply", "PG=NG@2", "--reply=ED=NONE", "--short-echo", "BE",
                          "--copy-differ@3", "--delay=5", "--hangup-after", "0", "--pace"});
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

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The simulator program with its log and flash file in a fresh folder under the system's
// temporary directory, and the slave opened raw at 57600 as the writer opens it.
class SimProcess {
public:
    explicit SimProcess(std::vector<std::string> args) {
        std::string folder = (std::filesystem::temp_directory_path() / "krv9-sim-test-XXXXXX");
        if (::mkdtemp(folder.data()) == nullptr) return;
        dir_ = folder;
        args.insert(args.begin(), {"--log", Log().string(), "--flash-out", FlashFile().string()});
        int out[2];
        if (::pipe(out) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            std::string program = test::SimPath();
            std::vector<char*> argv{program.data()};
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        std::string slavePath;
        char c = 0;
        while (::read(out[0], &c, 1) == 1 && c != '\n')
            slavePath += c;
        ::close(out[0]);
        fd_ = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        termios tio{};
        ::tcgetattr(fd_, &tio);
        ::cfmakeraw(&tio);
        ::cfsetspeed(&tio, B57600);
        ::tcsetattr(fd_, TCSANOW, &tio);
    }
    ~SimProcess() {
        if (fd_ >= 0) ::close(fd_);
        Stop();
        std::error_code ignored;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
    }

    bool Ready() const { return fd_ >= 0; }
    std::filesystem::path Log() const { return dir_ / "log"; }
    std::filesystem::path FlashFile() const { return dir_ / "flash.bin"; }

    ssize_t Send(const Bytes& bytes) { return ::write(fd_, bytes.data(), bytes.size()); }
    // Everything that arrives until `count` bytes came or `ms` passed.
    Bytes Receive(std::size_t count, int ms = 2000) {
        Bytes got;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (got.size() < count) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            pollfd p{fd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
            std::uint8_t buffer[2048];
            const ssize_t n = ::read(fd_, buffer, std::min(sizeof buffer, count - got.size()));
            if (n <= 0) break;
            got.insert(got.end(), buffer, buffer + n);
        }
        return got;
    }
    int Stop() {
        if (pid_ <= 0) return -1;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    std::filesystem::path dir_;
    pid_t pid_ = -1;
    int fd_ = -1;
};

class SimulatorOnPty : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(test::SimPath().empty()) << "the simulator was not built";
    }
};

// The program carries the writer's bytes to the core and its answers back at the line's
// speed, writes the flash file when the end frame asks for it, and again at exit.
TEST_F(SimulatorOnPty, AnswersOnTheLineAndWritesTheFlashFile) {
    SimProcess sim({});
    ASSERT_TRUE(sim.Ready());
    const Bytes connect = ToBytes("QX~FLASH\r");
    ASSERT_EQ(sim.Send(connect), static_cast<ssize_t>(connect.size()));
    EXPECT_EQ(sim.Receive(13), ToBytes("QX~FLASH\rCT\r\n"));

    const Bytes erase = LongFrame("BE", {0x00, 0x0C, 0xFF, 0xFE});
    const Bytes end = LongFrame("ED", {});
    for (const Bytes& frame : {erase, end}) {
        ASSERT_EQ(sim.Send(frame), static_cast<ssize_t>(frame.size()));
        EXPECT_EQ(sim.Receive(1036).size(), 1036u);
    }
    // Written after the end frame, while the simulator still runs.
    std::string flash = ReadFile(sim.FlashFile());
    ASSERT_EQ(flash.size(), kFlashSize);
    EXPECT_EQ(flash.substr(0, 0x10000), std::string(0x10000, '\xFF')); // C0000..CFFFF erased
    EXPECT_EQ(flash.substr(0x10000), std::string(kFlashSize - 0x10000, '\0'));

    std::filesystem::remove(sim.FlashFile());
    ASSERT_EQ(sim.Stop(), 0);
    flash = ReadFile(sim.FlashFile());
    ASSERT_EQ(flash.size(), kFlashSize) << "written again at exit";
    EXPECT_EQ(flash.substr(0, 0x10000), std::string(0x10000, '\xFF'));
    EXPECT_EQ(ReadFile(sim.Log()), "CMD 57600 QX~FLASH CT\nLONG 57600 BE 0CFFFE " +
                                       Hex2(erase.back()) + " ok BE\nLONG 57600 ED - 86 ok ED\n");
}

// A pulled cable: after the n-th byte the line is gone, the log says so, and the
// simulator still ends cleanly.
TEST_F(SimulatorOnPty, HangUpDropsTheLine) {
    SimProcess sim({"--hangup-after", "12"});
    ASSERT_TRUE(sim.Ready());
    sim.Send(ToBytes("QX~KR-V9E\rQX~FLASH\r"));
    sim.Receive(100, 300);
    EXPECT_EQ(sim.Send(ToBytes("Q")), -1); // the line is gone
    EXPECT_EQ(sim.Stop(), 0);
    EXPECT_EQ(ReadFile(sim.Log()), "CMD 57600 QX~KR-V9E OK\nHANGUP\n");
}

} // namespace
} // namespace krv9
