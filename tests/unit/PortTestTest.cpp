// The port test: the command it sends, the settings it applies, the answer it decodes and
// the text shown for each result, against a scripted port.
#include "ScriptedLink.h"
#include "ScriptedPort.h"

#include "service/PortTest.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace krv9 {
namespace {

using test::Bytes;
using test::ScriptedPort;
using test::ToBytes;

constexpr int kWindowMs = 300;

class PortTestTest : public test::ScriptedLinkTest {
protected:
    // Pin "12" makes the echoed command 8 bytes. With the 6-byte framed answer that gives 14
    // bytes, the count the send waits for.
    PortTestTest() : ScriptedLinkTest(kWindowMs), portTest(link, panel) { panel.pinText = "12"; }

    // A device that echoes the command and answers CR LF, `pair`, CR LF.
    void AnswerWith(const std::string& pair) {
        // The echo arrives first, so the framed pair follows the command just as a real exchange
        // would place it.
        port.responder =
            test::EchoThen([pair](const Bytes&, int) { return ToBytes("\r\n" + pair + "\r\n"); });
    }

    // Timing the call separates an answer decoded on arrival from one read only after the 300 ms
    // window ran out.
    std::int16_t TimedSend() {
        QElapsedTimer clock;
        clock.start();
        const std::int16_t result = portTest.SendPortCommand();
        elapsed = clock.elapsed();
        return result;
    }

    PortTest portTest;
    qint64 elapsed = 0;
};

TEST_F(PortTestTest, DecodesEachAnswerIntoItsText) {
    struct Case {
        std::string pair;
        std::int16_t result;
        std::string text;
    };
    const Case cases[] = {
        {"OK", 0, "OK"},     {"NG", 1, "NG"},     {"00", 9, "L出力"},
        {"01", 10, "H出力"}, {"02", 11, "L入力"}, {"03", 12, "H入力"},
        {"RE", 13, "???"},   {"04", 8, "???"},    {"ok", 8, "???"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pair);
        AnswerWith(c.pair);
        const std::int16_t result = TimedSend();
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(PortTest::ResultText(result), c.text);
        EXPECT_LT(elapsed, kWindowMs) << "the answer was complete; no need to wait out the window";
        EXPECT_FALSE(port.PortOpen());
    }
    // Across all cases, each open was matched by a close.
    EXPECT_EQ(port.opens, port.closes);
}

TEST_F(PortTestTest, SendsPinTextUnchangedThenTheActionDigitAndCR) {
    struct Case {
        std::string pin;
        int option;
        std::string sent;
    };
    // The command is QX~P, the pin text, the port option as one digit, then CR.
    const Case cases[] = {
        {"12", 0, "QX~P120\r"},
        {"12", 1, "QX~P121\r"},
        {"12", 2, "QX~P122\r"},
        {"12", 3, "QX~P123\r"},
        {" a", 3, "QX~P a3\r"},           // neither trimmed nor checked
        {"TORQUAL", 3, "QX~PTORQUAL3\r"}, // the hidden-mode word means nothing here
        {"乙", 1,
         "QX~P\xE4\xB9\x99"
         "1\r"}, // UTF-8 bytes as they stand
    };
    AnswerWith("OK");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pin + " / port(" + std::to_string(c.option) + ")");
        panel.pinText = c.pin;
        panel.portOption = c.option;
        port.writes.clear();
        portTest.SendPortCommand();
        ASSERT_EQ(port.writes.size(), 1u);
        EXPECT_EQ(port.writes[0], ToBytes(c.sent));
    }
}

TEST_F(PortTestTest, AppliesOnlyThe9600And38400Buttons) {
    AnswerWith("OK");
    // With button 2 no settings are written at all, yet the command still succeeds over whatever
    // settings the port has.
    const std::pair<int, std::vector<std::string>> cases[] = {
        {0, {"9600,n,8,1"}},
        {1, {"38400,n,8,1"}},
        {2, {}}, // 57600 is never applied by the port command
    };
    for (const auto& [button, settings] : cases) {
        SCOPED_TRACE(button);
        panel.baudButton = button;
        port.settingsLog.clear();
        EXPECT_EQ(portTest.SendPortCommand(), 0);
        EXPECT_EQ(port.settingsLog, settings);
    }
}

TEST_F(PortTestTest, ShortPinWaitsOutTheWindowThenFails) {
    // One or no pin character: the echo is shorter, 14 bytes never come.
    for (const std::string pin : {"1", ""}) {
        // With pin "1" the echo is 7 bytes and the exchange 13, one short of 14, so only the
        // window ends the wait.
        SCOPED_TRACE("pin '" + pin + "'");
        panel.pinText = pin;
        AnswerWith("OK");
        EXPECT_EQ(TimedSend(), 8);
        // The 20 ms margin lets the window end slightly early without failing the test.
        EXPECT_GE(elapsed, kWindowMs - 20);
        EXPECT_EQ(link.bytReceived.size(), pin.size() + 6 + 6) << "what came is still read";
        EXPECT_FALSE(port.PortOpen());
    }
}

TEST_F(PortTestTest, LongPinFailsAsSoonAsFourteenBytesArrive) {
    panel.pinText = "123"; // the answer starts one byte after where it is read
    AnswerWith("OK");
    // Pin "123" brings 15 bytes, so the wait ends at 14. The pair is read one byte early and
    // decodes as 8.
    EXPECT_EQ(TimedSend(), 8);
    EXPECT_LT(elapsed, kWindowMs);
}

TEST_F(PortTestTest, SilentDeviceFailsAfterTheWindow) {
    EXPECT_EQ(TimedSend(), 8);
    EXPECT_GE(elapsed, kWindowMs - 20);
    // No answer still means a single write; the command is not sent again.
    EXPECT_EQ(port.writes.size(), 1u);
    EXPECT_FALSE(port.PortOpen());
}

TEST_F(PortTestTest, PortThatCannotBeOpenedFailsAtOnce) {
    port.failOpen = true;
    AnswerWith("OK");
    EXPECT_EQ(TimedSend(), 8);
    // A failed open returns well inside half the window, having written nothing.
    EXPECT_LT(elapsed, kWindowMs / 2);
    EXPECT_TRUE(port.writes.empty());
}

TEST_F(PortTestTest, ReadErrorDuringTheWaitFailsAndClosesThePort) {
    AnswerWith("OK");
    port.failOnRead = true;
    EXPECT_EQ(TimedSend(), 8);
    EXPECT_FALSE(port.PortOpen());
    EXPECT_EQ(port.closes, 1);
    timer.SetEnabled(false);
}

TEST_F(PortTestTest, OpensTheCheckedComPort) {
    panel.com = 7;
    AnswerWith("OK");
    portTest.SendPortCommand();
    // Only the COM number taken from the panel is opened, and only once.
    EXPECT_EQ(port.openedPorts, std::vector<std::int16_t>{7});
}

} // namespace
} // namespace krv9
