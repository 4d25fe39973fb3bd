// The simulated device (tools/krv9-sim) driven through its pseudo-terminal with plain POSIX
// calls, as the writer drives it: echo and reply of each unit, the flash file it leaves,
// and the faults that the end-to-end tests rely on.

#include "ToolPaths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes B(const std::string& text) {
    return Bytes(text.begin(), text.end());
}
Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
Bytes Padded(const std::string& letters) {
    return Cat(B(letters + "\r\n"), Bytes(16, 0));
}

Bytes LongFrame(const std::string& cmd, const Bytes& params) {
    Bytes frame(1032, 0xFF);
    frame[1] = 0xFE;
    frame[2] = static_cast<std::uint8_t>(cmd[0]);
    frame[3] = static_cast<std::uint8_t>(cmd[1]);
    std::copy(params.begin(), params.end(), frame.begin() + 4);
    unsigned sum = 0;
    for (std::size_t i = 2; i < 1031; ++i)
        sum += frame[i];
    frame[1031] = static_cast<std::uint8_t>(sum);
    return frame;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// One simulator process with its log and flash file in a fresh directory, and the
// slave opened raw at 57600 as the writer opens it.
class Sim {
public:
    explicit Sim(std::vector<std::string> args) {
        char dirTemplate[] = "/tmp/krv9-sim-test-XXXXXX";
        dir_ = ::mkdtemp(dirTemplate);
        args.insert(args.begin(), {"--log", Log(), "--flash-out", FlashFile()});
        int out[2];
        EXPECT_EQ(::pipe(out), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            std::string program = krv9::test::SimPath();
            std::vector<char*> argv{program.data()};
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        char c = 0;
        while (::read(out[0], &c, 1) == 1 && c != '\n')
            slavePath_ += c;
        ::close(out[0]);
        fd_ = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        termios tio{};
        ::tcgetattr(fd_, &tio);
        ::cfmakeraw(&tio);
        ::cfsetspeed(&tio, B57600);
        ::tcsetattr(fd_, TCSANOW, &tio);
    }
    ~Sim() {
        if (fd_ >= 0) ::close(fd_);
        Stop();
        std::remove(Log().c_str());
        std::remove(FlashFile().c_str());
        ::rmdir(dir_.c_str());
    }

    bool Ready() const { return fd_ >= 0; }
    std::string Log() const { return dir_ + "/log"; }
    std::string FlashFile() const { return dir_ + "/flash.bin"; }

    void Send(const Bytes& bytes) {
        ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    ssize_t TryWrite(const Bytes& bytes) { return ::write(fd_, bytes.data(), bytes.size()); }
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
    // Sends a long frame as the writer does: 512 bytes, their echo, then the rest.
    Bytes SendLong(const Bytes& frame, int ms = 2000) {
        Send(Bytes(frame.begin(), frame.begin() + 512));
        Bytes got = Receive(512, ms);
        Send(Bytes(frame.begin() + 512, frame.end()));
        return Cat(got, Receive(524, ms));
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
    std::string dir_;
    std::string slavePath_;
    pid_t pid_ = -1;
    int fd_ = -1;
};

class SimulatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(krv9::test::SimPath().empty()) << "the simulator was not built";
    }
};

// Text commands: the echo of the whole command, then the reply in the form of its kind.
TEST_F(SimulatorTest, TextCommandsAreEchoedAndAnswered) {
    struct Case {
        std::vector<std::string> args;
        std::string command;
        Bytes reply;
    };
    const Case cases[] = {
        {{}, "QX~KR-V9E\r", B("\r\nOK\r\n")},
        {{"--region-error"}, "QX~KR-V9E\r", B("\r\nRE\r\n")},
        {{"--reply", "MODEL=NG"}, "QX~KR-V9E\r", B("\r\nNG\r\n")},
        {{}, "QX~FLASH\r", B("CT\r\n")},
        {{}, "QX~E\r", Padded("OK")},
        {{}, "FL\r", Padded("OK")},
        {{}, "QX~P123\r", B("\r\n02\r\n")},
        {{"--reply", "FLASH=NONE"}, "QX~FLASH\r", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Sim sim(c.args);
        ASSERT_TRUE(sim.Ready());
        sim.Send(B(c.command));
        EXPECT_EQ(sim.Receive(c.command.size() + c.reply.size() + 1, 150),
                  Cat(B(c.command), c.reply));
    }
}

std::string Hex2(std::uint8_t byte) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", byte);
    return text;
}

// A PG frame for the 1 KB block at 0xHHMM00, byte i of the block = i * 7.
Bytes ProgramFrame(std::uint8_t high, std::uint8_t middle) {
    Bytes params{high, middle, 0x00};
    for (unsigned i = 0; i < 1024; ++i)
        params.push_back(static_cast<std::uint8_t>(i * 7));
    return LongFrame("PG", params);
}

// Erase, program and end in the flash link: replies, log lines and the flash file, where
// an erased block reads 0xFF, a refused frame programs nothing and the rest stays 0x00.
TEST_F(SimulatorTest, FlashLinkErasesProgramsAndWritesTheFlashFile) {
    Sim sim({"--reply", "PG=NG@2"});
    ASSERT_TRUE(sim.Ready());
    sim.Send(B("QX~FLASH\r"));
    ASSERT_EQ(sim.Receive(13), B("QX~FLASH\rCT\r\n"));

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
    std::string log = "CMD 57600 QX~FLASH CT\n";
    for (const Step& step : steps) {
        SCOPED_TRACE(step.log);
        const Bytes got = sim.SendLong(step.frame);
        ASSERT_EQ(got.size(), 1036u);
        EXPECT_TRUE(std::equal(step.frame.begin(), step.frame.end(), got.begin()));
        EXPECT_EQ(Bytes(got.begin() + 1032, got.end()),
                  B(step.log.substr(step.log.size() - 2) + "\r\n"));
        log += "LONG 57600 " + step.log + "\n";
    }
    ASSERT_EQ(sim.Stop(), 0);
    EXPECT_EQ(ReadFile(sim.Log()), log);

    const std::string flash = ReadFile(sim.FlashFile());
    ASSERT_EQ(flash.size(), 0x40000u);
    for (std::size_t i = 0; i < 1024; ++i)
        ASSERT_EQ(static_cast<std::uint8_t>(flash[0x400 + i]), static_cast<std::uint8_t>(i * 7));
    EXPECT_EQ(flash.substr(0, 0x400), std::string(0x400, '\xFF'));
    EXPECT_EQ(flash.substr(0x800, 0xF800), std::string(0xF800, '\xFF'));   // C0800 refused
    EXPECT_EQ(flash.substr(0x10000, 0x1F000), std::string(0x1F000, '\0')); // D0000..EEFFF
    EXPECT_EQ(flash.substr(0x3E000, 0x1000), std::string(0x1000, '\xFF')); // FE000..FEFFF
}

// Link mode 1: a line frame comes back as its copy (altered once by --copy-differ@1), and
// only the line answered with the OK frame reaches the flash (at 0xF0000 + its address).
TEST_F(SimulatorTest, ServiceLinkReturnsCopiesAndCommitsAcceptedLines) {
    Sim sim({"--copy-differ@1"});
    ASSERT_TRUE(sim.Ready());
    const auto frame = [](std::uint8_t a, std::uint8_t b, std::uint8_t fill) {
        Bytes f{a, b};
        f.resize(18, fill);
        f.resize(20, 0);
        return f;
    };
    // ERASE, END and the answer frames: four identifying bytes, then (here) zeros.
    const auto word = [](std::uint8_t a, std::uint8_t b) {
        return Cat(Bytes{a, b, 0x0D, 0x0A}, Bytes(16, 0));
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
    sim.Send(B("FL\r"));
    ASSERT_EQ(sim.Receive(23), Cat(B("FL\r"), ok));
    for (const Step& step : steps) {
        const Bytes sent = Cat(B("CL~"), step.frame);
        sim.Send(sent);
        EXPECT_EQ(sim.Receive(43), Cat(sent, step.reply));
    }
    // The flash file is written by the END word, before the simulator stops.
    const std::string flash = ReadFile(sim.FlashFile());
    ASSERT_EQ(flash.size(), 0x40000u);
    EXPECT_EQ(flash.substr(0x3E010, 16), std::string(16, '\x3C'));
    EXPECT_EQ(flash.substr(0x3E020, 16), std::string(16, '\xFF'));
    EXPECT_EQ(flash.substr(0x3F000, 16), std::string(16, '\0'));
}

// The faults the writer must survive: a dead device, an echo one byte short, a pulled
// cable.
TEST_F(SimulatorTest, FaultsShowOnTheLine) {
    const Bytes end = LongFrame("ED", {});
    {
        Sim sim({"--silent"});
        ASSERT_TRUE(sim.Ready());
        sim.Send(B("QX~KR-V9E\r"));
        EXPECT_TRUE(sim.Receive(1, 300).empty());
    }
    {
        Sim sim({"--short-echo", "ED@2"});
        ASSERT_TRUE(sim.Ready());
        EXPECT_EQ(sim.SendLong(end).size(), 1036u);
        const Bytes got = sim.SendLong(end, 300);
        ASSERT_EQ(got.size(), 1035u);
        EXPECT_EQ(Bytes(got.end() - 5, got.end()), Bytes({0xFF, 'E', 'D', '\r', '\n'}));
    }
    {
        Sim sim({"--hangup-after", "12"});
        ASSERT_TRUE(sim.Ready());
        sim.Send(B("QX~KR-V9E\rQX~FLASH\r"));
        sim.Receive(100, 300);
        EXPECT_EQ(sim.TryWrite(B("Q")), -1); // the line is gone
        EXPECT_EQ(sim.Stop(), 0);
        EXPECT_EQ(ReadFile(sim.Log()), "CMD 57600 QX~KR-V9E OK\nHANGUP\n");
    }
}

} // namespace
