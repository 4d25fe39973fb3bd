// The link's stages, counts and reply window against a scripted port.
#include "ScriptedLink.h"
#include "ScriptedPort.h"

#include "device/Link.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace krv9 {
namespace {

using test::Bytes;
using test::ScriptedPort;

constexpr int kWindowMs = 300;

class LinkTest : public test::ScriptedLinkTest {
protected:
    LinkTest() : ScriptedLinkTest(kWindowMs) {
        for (std::size_t i = 0; i < frames.bytLongFrame.size(); ++i)
            frames.bytLongFrame[i] = static_cast<std::uint8_t>(i);
        for (std::size_t i = 0; i < frames.bytShortFrame.size(); ++i)
            frames.bytShortFrame[i] = static_cast<std::uint8_t>(0xA0 + i);
        port.SetCommPort(1);
        port.SetPortOpen(true);
    }

    // Answers the first write with `first` bytes and the second with `second` bytes.
    void AnswerHalves(std::size_t first, std::size_t second, int delayMs = 1) {
        port.responder = [=](const Bytes& written, int index) {
            const std::size_t n = index % 2 == 0 ? first : second;
            Bytes out(n, 0x55);
            std::copy_n(written.begin(), std::min(n, written.size()), out.begin());
            return std::vector<ScriptedPort::Arrival>{{out, delayMs}};
        };
    }

    std::int16_t TimedTransfer(std::int16_t mode) {
        clock.start();
        const std::int16_t count = link.TransferFrame(mode);
        elapsed = clock.elapsed();
        return count;
    }

    QElapsedTimer clock;
    qint64 elapsed = 0;
};

TEST_F(LinkTest, LongFrameGoesOutInTwoWritesOfTheWholeBuffer) {
    AnswerHalves(512, 524);
    EXPECT_EQ(TimedTransfer(kLinkMode2), 1036);
    ASSERT_EQ(port.writes.size(), 2u);
    EXPECT_EQ(port.writes[0],
              Bytes(frames.bytLongFrame.begin(), frames.bytLongFrame.begin() + 512));
    EXPECT_EQ(port.writes[1], Bytes(frames.bytLongFrame.begin() + 512, frames.bytLongFrame.end()));
    EXPECT_EQ(link.bytReceived.size(), 1036u);
    // Complete exchanges close the window themselves, well before it runs out.
    EXPECT_FALSE(timer.Enabled());
    EXPECT_LT(elapsed, kWindowMs / 2);
}

struct StageCase {
    const char* name;
    std::size_t first;  // bytes answering the first write
    std::size_t second; // bytes answering the second write
    std::int16_t count; // what TransferFrame reports
    bool runsOut;       // the reply window closes by itself
    std::size_t leftWaiting;
};

TEST_F(LinkTest, EachStageCollectsOnlyItsWholeAmountAtOnce) {
    const StageCase cases[] = {
        {"silent device", 0, 0, 0, true, 0},
        {"first echo one byte short", 511, 524, 0, true, 511 + 524},
        {"one extra byte in the first stage", 513, 524, 1037, false, 0},
        {"second stage one byte short", 512, 523, 512, true, 523},
    };
    for (const StageCase& c : cases) {
        SCOPED_TRACE(c.name);
        port.writes.clear();
        port.Input();
        AnswerHalves(c.first, c.second);
        EXPECT_EQ(TimedTransfer(kLinkMode2), c.count);
        EXPECT_EQ(link.bytReceived.size(), static_cast<std::size_t>(c.count));
        // The second half is sent even when the first wait ran out.
        EXPECT_EQ(port.writes.size(), 2u);
        if (c.runsOut)
            EXPECT_GE(elapsed, kWindowMs - 5);
        else
            EXPECT_LT(elapsed, kWindowMs / 2);
        EXPECT_FALSE(timer.Enabled());
        // Bytes that came too late for a stage stay waiting for the next exchange.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 20)
            QCoreApplication::processEvents();
        EXPECT_EQ(port.Waiting(), c.leftWaiting);
    }
}

TEST_F(LinkTest, LateBytesAreCollectedByTheNextWait) {
    // The device answers the first exchange completely, then 4 stray bytes arrive.
    AnswerHalves(512, 524);
    ASSERT_EQ(TimedTransfer(kLinkMode2), 1036);
    port.Deliver(Bytes{'P', 'G', '\r', '\n'}, 0);
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 10)
        QCoreApplication::processEvents();
    // They lead the next first stage: 516 collected at once, then 524.
    EXPECT_EQ(TimedTransfer(kLinkMode2), 1040);
    EXPECT_EQ(Bytes(link.bytReceived.begin(), link.bytReceived.begin() + 4),
              (Bytes{'P', 'G', '\r', '\n'}));
}

// Before a failed step goes out again, what its try left on the line (the rest of a cut
// echo, a reply after its window) is thrown away once the line has been quiet for the quiet
// period; what comes after that belongs to the next try.
TEST_F(LinkTest, LeftoversAreThrownAwayOnceTheLineIsQuiet) {
    constexpr int kQuietMs = 100;
    link.SetQuietPeriod(kQuietMs);
    port.Deliver(Bytes(520, 0x55), 0);             // the rest of a cut echo
    port.Deliver(Bytes{'P', 'G', '\r', '\n'}, 60); // a late reply: quiet again from here
    port.Deliver(Bytes{0xAA}, 250);                // the next try's
    clock.start();
    link.DiscardLeftovers();
    elapsed = clock.elapsed();
    EXPECT_GE(elapsed, 60 + kQuietMs - 5);
    EXPECT_LT(elapsed, 250);
    EXPECT_EQ(port.Waiting(), 0u);
    while (clock.elapsed() < 300)
        QCoreApplication::processEvents();
    EXPECT_EQ(port.Input(), Bytes{0xAA});
}

TEST_F(LinkTest, ALineThatNeverGoesQuietEndsTheWaitAllTheSame) {
    constexpr int kQuietMs = 100;
    link.SetQuietPeriod(kQuietMs);
    QTimer noise;
    QObject::connect(&noise, &QTimer::timeout, [this] { port.Deliver(Bytes{0x55}, 0); });
    noise.start(20);
    clock.start();
    link.DiscardLeftovers();
    elapsed = clock.elapsed();
    EXPECT_GE(elapsed, Link::kQuietLimit * kQuietMs - 5);
    EXPECT_LT(elapsed, Link::kQuietLimit * kQuietMs + kQuietMs);
}

TEST_F(LinkTest, ShortFramesCollectEchoAndTwentyBytes) {
    port.responder = test::EchoThen([](const Bytes&, int) { return Bytes(20, 0x11); });
    EXPECT_EQ(TimedTransfer(kLinkMode0), 40);
    ASSERT_EQ(port.writes.size(), 1u);
    EXPECT_EQ(port.writes[0], Bytes(frames.bytShortFrame.begin(), frames.bytShortFrame.end()));
    EXPECT_EQ(Bytes(link.bytReceived.begin(), link.bytReceived.begin() + 20), port.writes[0]);

    EXPECT_EQ(TimedTransfer(kLinkMode1), 43);
    Bytes prefixed{'C', 'L', '~'};
    prefixed.insert(prefixed.end(), frames.bytShortFrame.begin(), frames.bytShortFrame.end());
    EXPECT_EQ(port.writes[1], prefixed);
    EXPECT_EQ(Bytes(frames.bytPrefixedFrame.begin(), frames.bytPrefixedFrame.end()), prefixed);
    EXPECT_FALSE(timer.Enabled());
}

TEST_F(LinkTest, ShortFrameAnswerOneByteShortIsNotCollected) {
    port.responder = test::EchoThen([](const Bytes&, int) { return Bytes(19, 0x11); });
    EXPECT_EQ(TimedTransfer(kLinkMode1), 0);
    EXPECT_TRUE(link.bytReceived.empty());
    EXPECT_GE(elapsed, kWindowMs - 5);
    EXPECT_EQ(port.Waiting(), 42u);
}

TEST_F(LinkTest, SettingsRuleConsultsOnlyTheButtonsOfTheMode) {
    port.responder =
        test::EchoThen([](const Bytes& w, int) { return Bytes(w.size() > 100 ? 4 : 20, 0); });
    panel.baudButton = 2;
    link.TransferFrame(kLinkMode0);
    link.TransferFrame(kLinkMode1);
    EXPECT_TRUE(port.settingsLog.empty()) << "57600 is not a rate of the service links";
    link.TransferFrame(kLinkMode2);
    EXPECT_EQ(port.settingsLog, std::vector<std::string>{"57600,n,8,1"});
    panel.baudButton = 1;
    link.TransferFrame(kLinkMode0);
    EXPECT_EQ(port.Settings(), "38400,n,8,1");
    panel.baudButton = 0;
    link.ApplySettings(2);
    EXPECT_EQ(port.Settings(), "9600,n,8,1");
}

TEST_F(LinkTest, InlineWaitThatRunsOutStillReadsWhatCame) {
    port.Deliver(Bytes(7, 'x'), 1);
    clock.start();
    EXPECT_EQ(link.WaitForReply(16), 7);
    EXPECT_GE(clock.elapsed(), kWindowMs - 5);
    EXPECT_EQ(link.bytReceived.size(), 7u);
    EXPECT_FALSE(timer.Enabled());
}

TEST_F(LinkTest, InlineWaitEndsAsSoonAsEnoughBytesWait) {
    port.Deliver(Bytes(20, 'x'), 1); // more than awaited: all of it is read
    clock.start();
    EXPECT_EQ(link.WaitForReply(16), 20);
    EXPECT_LT(clock.elapsed(), kWindowMs / 2);
    EXPECT_EQ(link.bytReceived.size(), 20u);
}

TEST_F(LinkTest, ClosingTheWindowEndsAWaitAtOnce) {
    QTimer::singleShot(20, [this] { panel.closeRequested = true; });
    clock.start();
    EXPECT_THROW(link.WaitForReply(16), LinkError);
    EXPECT_LT(clock.elapsed(), kWindowMs / 2);
}

TEST_F(LinkTest, OperationsCloseThePortOnEveryPath) {
    port.SetPortOpen(false);
    EXPECT_EQ(link.RunOperation(kFrameError, [] { return std::int16_t{5}; }), 5);
    EXPECT_FALSE(port.PortOpen());
    EXPECT_EQ(link.RunOperation(kFrameError, []() -> std::int16_t { throw LinkError("gone"); }),
              kFrameError);
    EXPECT_FALSE(port.PortOpen());
    // A port that cannot be opened: error result, nothing sent.
    port.failOpen = true;
    bool ran = false;
    EXPECT_EQ(link.RunOperation(kInlineError,
                                [&] {
                                    ran = true;
                                    return std::int16_t{0};
                                }),
              kInlineError);
    EXPECT_FALSE(ran);
    // The number of the checked menu item is given to the port at every opening.
    port.failOpen = false;
    panel.com = 7;
    link.RunOperation(kFrameError, [] { return std::int16_t{0}; });
    EXPECT_EQ(port.openedPorts.back(), 7);
}

Bytes TwelveBytes(const Bytes&, int) {
    return Bytes(12, 'x');
}

// Every run-time failure of an operation says why in one line on the failure sink, naming
// the COM number it opened; a window being closed, or an operation that went well, says
// nothing. (The scripted port has no device path; QtSerialPortTest shows the real one.)
TEST_F(LinkTest, AFailedOperationSaysWhyInOneLine) {
    struct Case {
        const char* what;
        std::function<void(ScriptedPort&, test::FakePanel&)> arrange;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"an I/O error while waiting",
         [](ScriptedPort& p, test::FakePanel& w) {
             p.failOnRead = true;
             w.com = 3;
         },
         {"krv9-writer: COM3: I/O error"}},
        {"a port that cannot be opened",
         [](ScriptedPort& p, test::FakePanel&) { p.failOpen = true; },
         {"krv9-writer: COM1: cannot open COM1"}},
        {"no COM item checked",
         [](ScriptedPort&, test::FakePanel& w) { w.com = kNoComPort; },
         {"krv9-writer: no COM port is checked in the \"COM port\" menu"}},
        {"the window is being closed",
         [](ScriptedPort&, test::FakePanel& w) { w.closeRequested = true; },
         {}},
        {"a complete reply",
         [](ScriptedPort& p, test::FakePanel&) { p.responder = test::EchoThen(TwelveBytes); },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        port.SetPortOpen(false);
        port.failOpen = port.failOnRead = false;
        port.responder = nullptr;
        panel = test::FakePanel();
        std::vector<std::string> lines;
        link.SetFailureSink([&](const std::string& line) { lines.push_back(line); });
        c.arrange(port, panel);

        link.RunOperation(kInlineError, [&] {
            link.Port().Output(std::string("QX~\r"));
            return link.WaitForReply(16);
        });

        EXPECT_EQ(lines, c.lines);
        EXPECT_FALSE(port.PortOpen());
    }
}

TEST_F(LinkTest, UnknownLinkModeIsARunTimeError) {
    EXPECT_THROW(link.TransferFrame(3), LinkError);
    EXPECT_TRUE(port.writes.empty());
}

} // namespace
} // namespace krv9
