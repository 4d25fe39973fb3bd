// The command words and the line writer of the service links 0 and 1 against a scripted
// device: tries, accepted replies, reply positions, settings, the port's closing, and
// the line writer's refusal to send a line that its frame cannot address.

#include "ServiceLinkFixture.h"
#include "SimulatedKrv9.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>

namespace krv9 {
namespace {

using test::Answer;
using test::Bytes;
using test::ScriptedPort;
using test::ServiceLinkTest;

// ED and BE end the tries at once with codes 2 and 4. NG, RA and EE resend the same frame, and CT
// and PG count as failures too. After ten sends without OK, ED or BE the result is 1.
TEST_F(ServiceLinkTest, CommandWordTriesAndAcceptedReplies) {
    struct Case {
        const char* what;
        const char* word;
        std::int16_t mode;
        std::function<std::string(int)> reply; // per send, from 0
        std::int16_t expected;
        int sends;
    };
    const Case cases[] = {
        {"OK", "ERASE", 0, [](int) { return "OK"; }, 0, 1},
        {"ED at the first try", "ERASE", 0, [](int) { return "ED"; }, 2, 1},
        {"BE", "END", 0, [](int) { return "BE"; }, 4, 1},
        {"link mode 1", "END", 1, [](int) { return "OK"; }, 0, 1},
        {"NG every time", "ERASE", 0, [](int) { return "NG"; }, 1, 10},
        {"CT and PG are not accepted", "END", 1, [](int i) { return i % 2 ? "PG" : "CT"; }, 1, 10},
        {"RA, EE, then OK", "ERASE", 1,
         [](int i) {
             const char* replies[] = {"RA", "EE", "OK"};
             return std::string(replies[std::min(i, 2)]);
         },
         0, 3},
        {"NG nine times, then OK", "ERASE", 0, [](int i) { return i < 9 ? "NG" : "OK"; }, 0, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh port per case resets its writes and its open and close counts.
        port = ScriptedPort();
        AnswerEachFrame(c.reply);

        EXPECT_EQ(service.SendCommandWord(c.word, c.mode, 0), c.expected);

        ASSERT_EQ(static_cast<int>(port.writes.size()), c.sends);
        // Every try resends bytes identical to the first.
        for (const Bytes& w : port.writes)
            EXPECT_EQ(w, port.writes.front()) << "built once";
        ExpectOpenedOnceAndClosed();
    }
}

// A command word whose reply is lost, cut short or late once costs one more send, not the
// word: the try after it reads its own echo and reply.
TEST_F(ServiceLinkTest, ALostCutOrLateReplyCostsTheCommandWordOneSend) {
    // The faulty reply comes 100 ms after the window closes, and the link's quiet period is set to
    // twice that lateness.
    constexpr int kLateAfterWindowMs = 100;
    link.SetQuietPeriod(2 * kLateAfterWindowMs);
    const QString late = QString::number(timer.Interval() + kLateAfterWindowMs);
    struct Case {
        const char* what;
        QStringList faults;
        std::int16_t mode;
    };
    const Case cases[] = {
        {"reply lost", {"--reply", "ERASE=NONE@1"}, kLinkMode0},
        {"echo a byte short", {"--short-echo", "ERASE@1"}, kLinkMode1},
        {"reply after its window", {"--late-reply", "ERASE@1=" + late}, kLinkMode0},
    };
    test::SimulatedKrv9 device;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        device.Reset(c.faults);
        // The link entry is exchanged with the simulated device directly, before the port is
        // attached, so the command word is the device's next exchange.
        device.Exchange(c.mode == kLinkMode0 ? "QX~E\r" : "FL\r"); // the link entry
        port = ScriptedPort();
        port.responder = device.Responder(port);

        EXPECT_EQ(service.SendCommandWord("ERASE", c.mode, 0), kReplyOK);
        // Two short-frame units are logged: the try the fault spoiled and the try that reads its
        // own echo and OK.
        EXPECT_EQ(device.Units("SHORT").size(), 2);
        ExpectOpenedOnceAndClosed();
    }
}

TEST_F(ServiceLinkTest, CommandFramesGoOutAsTwentyBytesOrPrefixedInLinkMode1) {
    AnswerEachFrame([](int) { return "OK"; });
    ASSERT_EQ(service.SendCommandWord("ERASE", kLinkMode0, 0), 0);
    ASSERT_EQ(service.SendCommandWord("END", kLinkMode1, 0), 0);

    // Mode 0 frames ERASE as 0x01 0x01 CR LF plus 16 zero bytes, 20 in all. Mode 1 puts
    // 'C','L','~' in front, making END 23 bytes.
    const Bytes zeros(16, 0x00);
    Bytes erase = {0x01, 0x01, 0x0D, 0x0A};
    erase.insert(erase.end(), zeros.begin(), zeros.end());
    Bytes end = {'C', 'L', '~', 0x00, 0x00, 0x0D, 0x0A};
    end.insert(end.end(), zeros.begin(), zeros.end());
    ASSERT_EQ(port.writes.size(), 2u);
    EXPECT_EQ(port.writes[0], erase);
    EXPECT_EQ(port.writes[1], end);
}

TEST_F(ServiceLinkTest, AnythingButTheTwoWordsSendsNothing) {
    AnswerEachFrame([](int) { return "OK"; });
    // Matching is exact and case-sensitive, with no trimming. A refused word still opens and
    // closes the port once.
    for (const char* word : {"erase", "End", "", "ERASE ", " END", "ERAS"}) {
        SCOPED_TRACE(word);
        port = ScriptedPort();
        AnswerEachFrame([](int) { return "OK"; });
        EXPECT_EQ(service.SendCommandWord(word, kLinkMode0, 0), 1);
        EXPECT_TRUE(port.writes.empty());
        ExpectOpenedOnceAndClosed();
    }
}

TEST_F(ServiceLinkTest, SilentDeviceGivesOneAfterTenSends) {
    for (std::int16_t mode : {kLinkMode0, kLinkMode1}) {
        SCOPED_TRACE(mode);
        port = ScriptedPort();
        EXPECT_EQ(service.SendCommandWord("END", mode, 0), 1);
        // Silence uses up all ten sends in either mode.
        EXPECT_EQ(port.writes.size(), 10u);
        ExpectOpenedOnceAndClosed();
    }
}

// Link mode 1 awaits 43 bytes. A device that sends only 42 and then falls silent gives
// no complete reply, although "OK" stands at the reply position.
TEST_F(ServiceLinkTest, LinkMode1ReplyOneByteShortIsAFailedTry) {
    // On the first send only, the device echoes the frame and all of the OK answer except its last
    // byte, then stays silent. All ten tries therefore fail.
    port.responder = [](const Bytes& written, int i) {
        std::vector<ScriptedPort::Arrival> out;
        if (i == 0) {
            Bytes bytes = written;
            const Bytes answer = Answer("OK");
            bytes.insert(bytes.end(), answer.begin(), answer.end() - 1);
            out.push_back({bytes, 1});
        }
        return out;
    };
    EXPECT_EQ(service.SendCommandWord("ERASE", kLinkMode1, 0), 1);
    EXPECT_EQ(port.writes.size(), 10u);
}

TEST_F(ServiceLinkTest, RunTimeFailuresEndWithMinusOneAndAClosedPort) {
    // One stored byte gives WriteFlashImage a flagged line at 0xC000 to work on.
    image.StoreByte(0xC000, 0, 0x12);
    struct Case {
        const char* what;
        std::function<void(ScriptedPort&, test::FakePanel&)> arrange;
    };
    const Case cases[] = {
        {"port cannot be opened", [](ScriptedPort& p, test::FakePanel&) { p.failOpen = true; }},
        {"no COM item checked", [](ScriptedPort&, test::FakePanel& w) { w.com = 17; }},
        {"I/O error while waiting", [](ScriptedPort& p, test::FakePanel&) { p.failOnRead = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (std::int16_t mode : {kLinkMode0, kLinkMode1}) {
            port = ScriptedPort();
            panel = test::FakePanel();
            AnswerEachFrame([](int) { return "OK"; });
            c.arrange(port, panel);
            // Each failure ends both operations with -1, in both modes.
            EXPECT_EQ(service.SendCommandWord("ERASE", mode, 0), -1);
            EXPECT_EQ(service.WriteFlashImage(mode), -1);
            EXPECT_FALSE(port.PortOpen());
            EXPECT_EQ(port.opens, port.closes);
        }
    }
}

TEST_F(ServiceLinkTest, PortOpenBeforeTheCallIsClosedAfterIt) {
    AnswerEachFrame([](int) { return "OK"; });
    port.SetCommPort(2);
    port.SetPortOpen(true);
    // The port the test opened on COM 2 is used as it stands: opens stays at the test's one open,
    // and the call still closes it.
    EXPECT_EQ(service.SendCommandWord("END", kLinkMode0, 0), 0);
    EXPECT_FALSE(port.PortOpen());
    EXPECT_EQ(port.opens, 1) << "a port found open is used as it is";

    port.SetPortOpen(true);
    // Reopened, WriteFlashImage on the empty image in mode 1 returns 0 and closes the port as
    // well.
    EXPECT_EQ(service.WriteFlashImage(kLinkMode1), 0);
    EXPECT_FALSE(port.PortOpen());
}

// Links 0 and 1 consult only the 9600 and 38400 buttons; with 57600 selected Settings
// is left alone.
TEST_F(ServiceLinkTest, SettingsComeOnlyFromTheFirstTwoBaudButtons) {
    struct Case {
        std::int16_t mode;
        int button;
        const char* settings; // nullptr: never written
    };
    // Button 2 writes no settings in either mode or operation. Buttons 0 and 1 may write more than
    // once, always the same string.
    const Case cases[] = {
        {0, 0, "9600,n,8,1"}, {0, 1, "38400,n,8,1"}, {0, 2, nullptr},
        {1, 0, "9600,n,8,1"}, {1, 1, "38400,n,8,1"}, {1, 2, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", optBPS(" << c.button << ")");
        for (int operation = 0; operation < 2; ++operation) {
            port = ScriptedPort();
            AnswerEachFrame([](int) { return "OK"; });
            panel.baudButton = c.button;
            if (operation == 0)
                EXPECT_EQ(service.SendCommandWord("ERASE", c.mode, 0), 0);
            else
                EXPECT_EQ(service.WriteFlashImage(c.mode), 0);
            if (c.settings == nullptr) {
                EXPECT_TRUE(port.settingsLog.empty());
            } else {
                ASSERT_FALSE(port.settingsLog.empty());
                for (const std::string& s : port.settingsLog)
                    EXPECT_EQ(s, c.settings);
            }
        }
    }
}

TEST_F(ServiceLinkTest, ImageWithoutFlaggedLinesInRangeSendsNothing) {
    struct Case {
        const char* what;
        std::int32_t flaggedFrom; // lines from here to 0xFFFF hold data; 0 for none
    };
    for (const Case& c : {Case{"cleared image", 0}, Case{"data only in 0xFF00..0xFFFF", 0xFF00}}) {
        for (std::int16_t mode : {kLinkMode0, kLinkMode1}) {
            SCOPED_TRACE(testing::Message() << c.what << ", mode " << mode);
            image.ClearMemoryImage();
            if (c.flaggedFrom != 0)
                for (std::int32_t line = c.flaggedFrom; line <= kLastLine; ++line)
                    image.StoreByte(line, 0, 0x00);
            port = ScriptedPort();
            panel = test::FakePanel();
            AnswerEachFrame([](int) { return "OK"; });

            EXPECT_EQ(service.WriteFlashImage(mode), 0);

            EXPECT_TRUE(port.writes.empty());
            EXPECT_EQ(panel.statusText, "FEFF0");
            ASSERT_EQ(panel.statusHistory.size(), 0x3F00u) << "one address per line";
            EXPECT_EQ(panel.statusHistory.front(), "C0000");
            EXPECT_EQ(panel.statusHistory[0xB6], "C0B60");
            ExpectOpenedOnceAndClosed();
        }
    }
}

// No image line fits the short frame's address, so the writer stops at the first line
// holding data, before anything of it has gone out.
TEST_F(ServiceLinkTest, LineWriterStopsAtTheFirstFlaggedLineWithoutSending) {
    // In walking order the first flagged line is 0xC123, address C1230. The writer stops there and
    // never reaches 0xD000.
    image.StoreByte(0xC123, 4, 0x12);
    image.StoreByte(0xD000, 0, 0x34);
    // Mode 3 ends the same way: -1 and nothing sent.
    for (std::int16_t mode : {kLinkMode0, kLinkMode1, std::int16_t{3}}) {
        SCOPED_TRACE(mode);
        port = ScriptedPort();
        panel = test::FakePanel();
        AnswerEachFrame([](int) { return "OK"; });
        // The copy shows the writer left the short frame untouched before stopping.
        const auto shortBefore = frames.bytShortFrame;

        EXPECT_EQ(service.WriteFlashImage(mode), -1);

        EXPECT_TRUE(port.writes.empty());
        EXPECT_EQ(panel.statusText, "C1230");
        EXPECT_EQ(frames.bytShortFrame, shortBefore);
        ExpectOpenedOnceAndClosed();
    }
}

// A full sequence asks before it erases whether the line writer could send the image; the
// answer is the writer's own: it fails exactly where the check says no.
TEST_F(ServiceLinkTest, FramingCheckAgreesWithTheLineWriter) {
    struct Case {
        const char* what;
        std::vector<std::int32_t> flagged;
        bool framed;
    };
    // Framing is possible only when no flagged line lies between 0xC000 and 0xFEFF. One such line
    // among top lines is enough to refuse.
    const Case cases[] = {
        {"cleared image", {}, true},
        {"data only in the top 4 KB", {0xFF00, 0xFF80, 0xFFFF}, true},
        {"one line at the image's start", {0xC000}, false},
        {"the last normal line", {0xFEFF}, false},
        {"a line in range among top lines", {0xFF00, 0xD123}, false},
    };
    for (const Case& c : cases) {
        for (std::int16_t mode : {kLinkMode0, kLinkMode1}) {
            SCOPED_TRACE(testing::Message() << c.what << ", mode " << mode);
            image.ClearMemoryImage();
            for (std::int32_t line : c.flagged)
                image.StoreByte(line, 0, 0x00);
            port = ScriptedPort();
            AnswerEachFrame([](int) { return "OK"; });

            EXPECT_EQ(service.CanFrameImage(), c.framed);
            // A framable image makes the writer return 0, any other kFrameError; neither case
            // sends anything.
            EXPECT_EQ(service.WriteFlashImage(mode), c.framed ? 0 : kFrameError);
            EXPECT_TRUE(port.writes.empty());
        }
    }
}

// The flash link's 25-byte frames cannot be sent by the link (it sends the whole long
// frame), and unknown modes have no frame at all: the operations end with -1 before
// anything goes out, after building what they build.
TEST_F(ServiceLinkTest, FlashLinkAndUnknownModesSendNothing) {
    AnswerEachFrame([](int) { return "OK"; });

    // Mode 2 builds its 25-byte frame in bytLongFrame, with the third argument, 7, at index 4 and
    // 0x8E last. It takes its settings from the third button, 57600, and ends -1 without a write.
    EXPECT_EQ(service.SendCommandWord("ERASE", kLinkMode2, 7), -1);
    const Bytes erase = {0xFF, 0xFE, 0x42, 0x45, 0x07};
    EXPECT_TRUE(std::equal(erase.begin(), erase.end(), frames.bytLongFrame.begin()));
    EXPECT_EQ(frames.bytLongFrame[24], 0x8E);
    EXPECT_EQ(port.settingsLog, std::vector<std::string>{"57600,n,8,1"})
        << "the flash link consults all three buttons";

    // 256 as the third argument, mode 3 and mode -1 all end -1. A word other than ERASE or END
    // still returns 1 in mode 2.
    EXPECT_EQ(service.SendCommandWord("ERASE", kLinkMode2, 256), -1);
    EXPECT_EQ(service.SendCommandWord("END", 3, 0), -1);
    EXPECT_EQ(service.SendCommandWord("END", -1, 0), -1);
    EXPECT_EQ(service.SendCommandWord("other", kLinkMode2, 0), 1);

    image.StoreByte(0xC010, 0, 0x00);
    EXPECT_EQ(service.WriteFlashImage(kLinkMode2), -1);
    EXPECT_EQ(frames.bytLongFrame[7], 0x00);
    EXPECT_EQ(frames.bytLongFrame[6], 0x01) << "the PG frame of line 0xC010 was built";

    EXPECT_TRUE(port.writes.empty());
    EXPECT_EQ(port.settingsLog.size(), 4u)
        << "four calls in the flash link, none for unknown modes";
    // Each of the six calls, unknown modes included, opened and closed the port once.
    EXPECT_EQ(port.opens, 6);
    EXPECT_EQ(port.closes, 6);
}

} // namespace
} // namespace krv9
