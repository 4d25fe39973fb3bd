// The real serial port against the simulated device on a pseudo-terminal: port naming,
// line settings, an empty buffer after opening, no loss on a quick close, and the errors.
#include "FakePanel.h"
#include "ScopedEnv.h"
#include "SimDevice.h"

#include "device/FlashLink.h"
#include "device/Link.h"
#include "device/LinkError.h"
#include "device/QtSerialPort.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <numeric>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace krv9 {
namespace {

using test::ScopedEnv;

// The real port behind the link, with the lines it reports on failure.
struct ReportingLink {
    explicit ReportingLink(std::int16_t com) {
        panel.com = com;
        link.SetFailureSink([this](const std::string& line) { lines.push_back(line); });
    }
    // The model query and its inline wait, as one operation.
    std::int16_t Query() {
        return link.RunOperation(kInlineError, [this] {
            port.Output(std::string("QX~KR-V9E\r"));
            return link.WaitForReply(16);
        });
    }

    test::FakePanel panel;
    QtSerialPort port;
    ReplyTimer timer{500};
    FrameBuffers frames;
    Link link{port, panel, timer, frames};
    std::vector<std::string> lines;
};

// Lets events run until `done` holds or `ms` have passed.
template <typename Done> bool Pump(Done done, int ms = 3000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return done();
}

TEST(ComPortPath, EnvironmentFirstThenTheSerialDevices) {
    {
        const ScopedEnv com2("KRV9_COM2", std::nullopt);
        EXPECT_EQ(ComPortPath(2), "/dev/ttyS1");
    }
    {
        const ScopedEnv com2("KRV9_COM2", "/dev/ttyUSB0");
        EXPECT_EQ(ComPortPath(2), "/dev/ttyUSB0");
    }
    {
        const ScopedEnv com16("KRV9_COM16", std::nullopt);
        EXPECT_EQ(ComPortPath(16), "/dev/ttyS15");
    }
    EXPECT_EQ(ComPortPath(17), "");
    EXPECT_EQ(ComPortPath(0), "");
}

TEST(QtSerialPort, NoSuchPortIsARunTimeError) {
    QtSerialPort port;
    port.SetCommPort(kNoComPort);
    EXPECT_THROW(port.SetPortOpen(true), LinkError);
    const test::ScopedEnv com4("KRV9_COM4", "/nonexistent/port");
    port.SetCommPort(4);
    EXPECT_THROW(port.SetPortOpen(true), LinkError);
    EXPECT_FALSE(port.PortOpen());
    EXPECT_THROW(port.Output(std::string("x")), LinkError);
    EXPECT_THROW(port.InBufferCount(), LinkError);
}

TEST(QtSerialPort, ExchangesAtTheChosenRateAndStartsEmpty) {
    test::SimDevice sim;
    ASSERT_TRUE(sim.Started());
    QtSerialPort port;
    port.SetSettings("38400,n,8,1");
    port.SetCommPort(1);
    port.SetPortOpen(true);
    port.Output(std::string("QX~KR-V9E\r"));
    ASSERT_TRUE(Pump([&] { return port.InBufferCount() >= 16; }));
    const std::vector<std::uint8_t> reply = port.Input();
    EXPECT_EQ(std::string(reply.begin(), reply.end()), "QX~KR-V9E\r\r\nOK\r\n");
    EXPECT_EQ(port.InBufferCount(), 0);

    // A reply that comes while the port is closed is not part of the next exchange.
    port.Output(std::string("QX~FLASH\r"));
    port.SetPortOpen(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    port.SetSettings("57600,n,8,1");
    port.SetPortOpen(true);
    Pump([] { return false; }, 100);
    EXPECT_EQ(port.InBufferCount(), 0);
    port.SetPortOpen(false);

    sim.Stop();
    const QStringList lines = sim.LogLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], "CMD 38400 QX~KR-V9E OK");
    EXPECT_TRUE(lines[1].endsWith(" QX~FLASH CT")) << lines[1].toStdString();
}

TEST(QtSerialPort, CloseRightAfterAWriteLosesNothing) {
    test::SimDevice sim({"--pace"});
    ASSERT_TRUE(sim.Started());
    std::vector<std::uint8_t> frame(1032, 0xFF);
    frame[1] = 0xFE;
    frame[2] = 'E';
    frame[3] = 'D';
    frame.back() =
        static_cast<std::uint8_t>(std::accumulate(frame.begin() + 2, frame.end() - 1, 0));
    QtSerialPort port;
    port.SetSettings("57600,n,8,1");
    port.SetCommPort(1);
    port.SetPortOpen(true);
    port.Output(std::span(frame).first(512));
    port.Output(std::span(frame).subspan(512));
    port.SetPortOpen(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sim.Stop();
    EXPECT_EQ(sim.Units("LONG", "ED"), QStringList{"LONG 57600 ED - 86 ok ED"});
}

TEST(QtSerialPort, ALineThatVanishesIsARunTimeError) {
    test::SimDevice sim({"--hangup-after", "5"});
    ASSERT_TRUE(sim.Started());
    QtSerialPort port;
    port.SetCommPort(1);
    port.SetPortOpen(true);
    port.Output(std::string("QX~KR-V9E\r"));
    bool failed = false;
    Pump([&] {
        try {
            port.InBufferCount();
        } catch (const LinkError&) {
            failed = true;
        }
        return failed;
    });
    EXPECT_TRUE(failed);
    port.SetPortOpen(false);
    EXPECT_FALSE(port.PortOpen());
}

// A failed operation names the COM number, the device path and the system's own reason
// in one line: a path that does not exist, a port another program holds, a line that
// vanishes mid-exchange.
TEST(QtSerialPort, AFailureNamesThePortItsPathAndTheSystemsReason) {
    QTemporaryDir dir;
    const std::string missing = dir.filePath("no-such-port").toStdString();
    {
        const ScopedEnv com4("KRV9_COM4", QByteArray::fromStdString(missing));
        ReportingLink link(4);
        EXPECT_EQ(link.Query(), kInlineError);
        EXPECT_EQ(link.lines, std::vector<std::string>{"krv9-writer: COM4 (" + missing +
                                                       "): No such file or directory"});
    }
    {
        test::SimDevice sim;
        ASSERT_TRUE(sim.Started());
        QProcess holder;
        holder.start(QString::fromStdString(test::HoldPortPath()), {sim.SlavePath()});
        ASSERT_TRUE(holder.waitForReadyRead(5000));
        ASSERT_EQ(holder.readLine().trimmed(), "held");
        ReportingLink link(1);
        EXPECT_EQ(link.Query(), kInlineError);
        holder.closeWriteChannel();
        holder.waitForFinished(5000);
        ASSERT_EQ(link.lines.size(), 1u);
        const std::string head = "krv9-writer: COM1 (" + sim.SlavePath().toStdString() + "): ";
        EXPECT_EQ(link.lines[0].rfind(head, 0), 0u) << link.lines[0];
        EXPECT_GT(link.lines[0].size(), head.size()) << "the system's reason follows";
    }
    {
        test::SimDevice sim({"--hangup-after", "5"});
        ASSERT_TRUE(sim.Started());
        ReportingLink link(1);
        EXPECT_EQ(link.Query(), kInlineError);
        ASSERT_EQ(link.lines.size(), 1u);
        const std::string head = "krv9-writer: COM1 (" + sim.SlavePath().toStdString() + "): ";
        EXPECT_EQ(link.lines[0].rfind(head, 0), 0u) << link.lines[0];
        const std::string reason = link.lines[0].substr(head.size());
        EXPECT_FALSE(reason.empty());
        EXPECT_EQ(reason.find("COM1"), std::string::npos) << "no prefix of ours twice";
    }
}

// A line that goes away in the middle of a run says so in words a user can act on, and
// names the step it broke off: here the second block, while its frame goes out.
TEST(QtSerialPort, ALineThatGoesAwayMidBlockSaysSoAndWhere) {
    test::SimDevice sim({"--hangup-after", "600"});
    ASSERT_TRUE(sim.Started());
    ReportingLink link(1);
    MemoryImage image;
    image.StoreByte(kFirstLine + kLinesPerBlock, 0, 0x12);
    FlashLink flash(link.link, link.panel, link.frames, image);
    EXPECT_EQ(flash.WriteFlashBlocks(), kFrameError);
    EXPECT_EQ(link.lines,
              std::vector<std::string>{"krv9-writer: COM1 (" + sim.SlavePath().toStdString() +
                                       "): block C0400: the line went away (device unplugged "
                                       "or hung up)"});
}

} // namespace
} // namespace krv9
