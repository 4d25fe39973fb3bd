// The simulator program on a real pseudo-terminal: only what the program around the core
// does (the core itself is tested in process, in SimulatorTest.cpp): carrying bytes both
// ways, the flash file, a late reply that holds back the line, and a pulled cable.

#include "Bytes.h"
#include "Records.h"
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
using test::ToBytes;

constexpr std::size_t kFlashSize = 0x40000;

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

// A late reply on the line: the echo comes at once, the reply only after its delay, and what
// the device sends after it (the next unit's echo and reply) waits behind it.
TEST_F(SimulatorOnPty, ALateReplyHoldsBackTheLine) {
    constexpr int kLateMs = 400;
    constexpr int kEarlyMs = 300; // the echo is long there, the reply not yet
    SimProcess sim({"--late-reply", "MODEL@2=" + std::to_string(kLateMs)});
    ASSERT_TRUE(sim.Ready());
    const Bytes model = ToBytes("QX~KR-V9E\r");
    const Bytes ok = ToBytes("\r\nOK\r\n");
    sim.Send(model);
    EXPECT_EQ(sim.Receive(model.size() + ok.size()), Cat({model, ok}));

    sim.Send(Cat({model, model}));
    EXPECT_EQ(sim.Receive(100, kEarlyMs), model) << "the echo alone";
    EXPECT_EQ(sim.Receive(ok.size() + model.size() + ok.size()), Cat({ok, model, ok}));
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
