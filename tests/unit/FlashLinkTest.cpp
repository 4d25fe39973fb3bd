// Link entry, model check and the flash-link operations against the simulated KR-V9.
#include "Records.h"
#include "ScriptedLink.h"
#include "ScriptedPort.h"
#include "SimulatedKrv9.h"

#include "device/FlashLink.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace krv9 {
namespace {

using test::Bytes;
using test::SumFromByte2;

constexpr int kWindowMs = 200;

class FlashLinkTest : public test::ScriptedLinkTest {
protected:
    FlashLinkTest() : ScriptedLinkTest(kWindowMs), flash(link, panel, frames, image) {
        port.responder = device.Responder(port);
    }

    // A fresh device that answers every `kind` (a krv9-sim kind) with `reply`; "" for none.
    void Answer(const std::string& kind, const std::string& reply) {
        device.Reset(
            {"--reply", QString::fromStdString(kind + "=" + (reply.empty() ? "NONE" : reply))});
    }

    // Gives `line` data: one byte below 0xFF flags it.
    void LoadLine(std::int32_t line) { image.StoreByte(line, 0, 0x12); }

    test::SimulatedKrv9 device;
    MemoryImage image;
    FlashLink flash;
};

struct ReplyCase {
    const char* name;
    std::string reply;
    std::int16_t expected;
};

TEST_F(FlashLinkTest, ConnectPassesOnOkAndCtOnly) {
    const ReplyCase cases[] = {
        {"CT", "CT", 3}, {"OK", "OK", 0}, {"NG", "NG", 8}, {"ED", "ED", 8}, {"silent", "", 8},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        Answer("FLASH", c.reply);
        EXPECT_EQ(flash.ConnectDevice(kLinkMode2), c.expected);
        EXPECT_EQ(port.writes.back(), test::ToBytes("QX~FLASH\r"));
        EXPECT_FALSE(port.PortOpen());
    }
}

TEST_F(FlashLinkTest, ConnectInServiceLinksAwaitsEchoAndTwentyBytes) {
    EXPECT_EQ(flash.ConnectDevice(kLinkMode0), 0);
    EXPECT_EQ(port.writes.back(), test::ToBytes("QX~E\r"));
    EXPECT_EQ(link.bytReceived.size(), 25u);
    EXPECT_EQ(flash.ConnectDevice(kLinkMode1), 0);
    EXPECT_EQ(port.writes.back(), test::ToBytes("FL\r"));
    EXPECT_EQ(link.bytReceived.size(), 23u);
    // 57600 is selected: the service links leave Settings alone, the flash link sets it.
    EXPECT_TRUE(port.settingsLog.empty());
    flash.ConnectDevice(kLinkMode2);
    EXPECT_EQ(port.settingsLog, std::vector<std::string>{"57600,n,8,1"});

    // "OK" with its echo but fewer than 25 bytes in all: the count decides, not the reply.
    port.responder = [](const Bytes& w, int) {
        Bytes out = w;
        for (char c : std::string("OK\r\n"))
            out.push_back(static_cast<std::uint8_t>(c));
        return std::vector<test::ScriptedPort::Arrival>{{out, 1}};
    };
    EXPECT_EQ(flash.ConnectDevice(kLinkMode0), 8);
    EXPECT_EQ(link.bytReceived.size(), 9u);
}

TEST_F(FlashLinkTest, UnknownLinkModeSendsNothingUsefulAndFails) {
    port.SetSettings("38400,n,8,1");
    port.settingsLog.clear();
    EXPECT_EQ(flash.ConnectDevice(7), 8);
    EXPECT_TRUE(port.settingsLog.empty());
    EXPECT_FALSE(port.PortOpen());
}

TEST_F(FlashLinkTest, ModelCheckReadsTheFramedReply) {
    const ReplyCase cases[] = {
        {"right model", "OK", 0}, {"region error", "RE", 13},
        {"NG", "NG", 8},          {"a code the check does not pass", "01", 8},
        {"silent", "", 8},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        Answer("MODEL", c.reply);
        EXPECT_EQ(flash.CheckDeviceModel(), c.expected);
        EXPECT_EQ(port.writes.back(), test::ToBytes("QX~KR-V9E\r"));
        EXPECT_EQ(port.Settings(), "57600,n,8,1");
        EXPECT_FALSE(port.PortOpen());
    }
    // A plain "OK" right after the echo is not the framed reply.
    port.responder = test::EchoThen([](const Bytes&, int) { return test::ToBytes("OK\r\nxx"); });
    EXPECT_EQ(flash.CheckDeviceModel(), 8);
}

TEST_F(FlashLinkTest, NoPortMeansNothingSentAndTheErrorResult) {
    port.failOpen = true;
    EXPECT_EQ(flash.CheckDeviceModel(), 8);
    EXPECT_EQ(flash.ConnectDevice(kLinkMode2), 8);
    EXPECT_EQ(flash.EraseFlashBlocks(), -1);
    EXPECT_EQ(flash.WriteFlashBlocks(), -1);
    EXPECT_EQ(flash.EndFlashSession(), -1);
    EXPECT_TRUE(port.writes.empty());
    panel.com = 17; // no COM item checked
    port.failOpen = false;
    EXPECT_EQ(flash.EraseFlashBlocks(), -1);
    EXPECT_TRUE(port.writes.empty());
}

// The erase list's layout is checked in FramesTest; here, which pin texts add the top block.
TEST_F(FlashLinkTest, EraseFrameListsTheTopBlockOnlyForTheExactHiddenWord) {
    struct Case {
        const char* pin;
        std::uint8_t checksum;
        bool topBlock;
    };
    const Case cases[] = {{"", 0xAE, false},         {"TORQUAL", 0xBE, true},
                          {"torqual", 0xAE, false},  {" TORQUAL", 0xAE, false},
                          {"TORQUAL ", 0xAE, false}, {"TORQUALX", 0xAE, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pin);
        panel.pinText = c.pin;
        device.Reset();
        EXPECT_EQ(flash.EraseFlashBlocks(), 4);
        const std::vector<Bytes> frames = device.LongFrames();
        ASSERT_EQ(frames.size(), 1u);
        const Bytes& f = frames[0];
        EXPECT_EQ(Bytes(f.begin(), f.begin() + 4), (Bytes{0xFF, 0xFE, 'B', 'E'}));
        const Bytes ninth(f.begin() + 36, f.begin() + 40);
        EXPECT_EQ(ninth, c.topBlock ? (Bytes{0, 0x0F, 0xFF, 0xFE}) : Bytes(4, 0xFF));
        EXPECT_EQ(f.back(), c.checksum);
        EXPECT_EQ(SumFromByte2(f), c.checksum);
    }
}

TEST_F(FlashLinkTest, TriesPerOperation) {
    struct Case {
        const char* name;
        std::string kind;
        std::function<std::int16_t()> run;
        int tries;
    };
    LoadLine(0xC000);
    const Case cases[] = {
        {"erase", "BE", [&] { return flash.EraseFlashBlocks(); }, 3},
        {"end", "ED", [&] { return flash.EndFlashSession(); }, 10},
        {"write of one block", "PG", [&] { return flash.WriteFlashBlocks(); }, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Answer(c.kind, "NG");
        EXPECT_EQ(c.run(), 1);
        const std::vector<Bytes> frames = device.LongFrames();
        ASSERT_EQ(frames.size(), static_cast<std::size_t>(c.tries));
        // Every try sends the same bytes again.
        for (const Bytes& f : frames)
            EXPECT_EQ(f, frames[0]);
        EXPECT_FALSE(port.PortOpen());
    }
}

// Only a failed try waits for a quiet line before the next: a run whose tries all succeed
// goes at the device's pace.
TEST_F(FlashLinkTest, TriesThatSucceedWaitForNoQuietLine) {
    link.SetQuietPeriod(60000);
    LoadLine(0xC000);
    LoadLine(0xC040);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(flash.EraseFlashBlocks(), kReplyBE);
    EXPECT_EQ(flash.WriteFlashBlocks(), 0);
    EXPECT_EQ(flash.EndFlashSession(), kReplyED);
    EXPECT_LT(clock.elapsed(), 10000) << "a quiet wait would have taken a minute";
}

TEST_F(FlashLinkTest, OkIsAcceptedButReportedAsOk) {
    device.Reset({"--reply", "BE=OK", "--reply", "ED=OK"});
    EXPECT_EQ(flash.EraseFlashBlocks(), 0);
    EXPECT_EQ(flash.EndFlashSession(), 0);
    EXPECT_EQ(device.LongFrames().size(), 2u);
}

TEST_F(FlashLinkTest, WriteSendsWholeBlocksThatHoldData) {
    LoadLine(0xC000 + 5); // one line of the first block
    LoadLine(0xFEFF);     // the last line of the normal range
    LoadLine(0xFF00);     // top 4 KB: only in hidden mode
    EXPECT_EQ(flash.WriteFlashBlocks(), 0);
    const auto frames = device.Frames("PG");
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(Bytes(frames[0].begin() + 4, frames[0].begin() + 7), (Bytes{0x0C, 0x00, 0x00}));
    EXPECT_EQ(Bytes(frames[1].begin() + 4, frames[1].begin() + 7), (Bytes{0x0F, 0xEC, 0x00}));
    // The block's 64 lines in address order; lines without data go out as 0xFF.
    for (std::int32_t k = 0; k < 64; ++k)
        for (int c = 0; c < 16; ++c)
            ASSERT_EQ(frames[0][7 + 16 * k + c], image.intImageData[0xC000 + k][c]);
    EXPECT_EQ(frames[0][7 + 16 * 5], 0x12);
    for (const Bytes& f : frames)
        EXPECT_EQ(f.back(), SumFromByte2(f));
    // Every block is shown, with or without data; the last one is FEC00 / 65216.
    EXPECT_EQ(panel.statusHistory.size(), 252u);
    EXPECT_EQ(panel.statusHistory.front(), "C0000");
    EXPECT_EQ(panel.statusHistory[1], "C0400");
    EXPECT_EQ(panel.statusText, "FEC00");
    EXPECT_EQ(panel.barHistory.front(), 0xC000);
    EXPECT_EQ(panel.barValue, 65216);

    device.Reset();
    panel.pinText = "TORQUAL";
    EXPECT_EQ(flash.WriteFlashBlocks(), 0);
    ASSERT_EQ(device.Frames("PG").size(), 3u);
    EXPECT_EQ(device.Frames("PG")[2][4], 0x0F);
    EXPECT_EQ(device.Frames("PG")[2][5], 0xF0);
    EXPECT_EQ(panel.statusText, "FFC00");
    EXPECT_EQ(panel.barValue, 65472);
}

TEST_F(FlashLinkTest, WriteOfAnEmptyImageSendsNothing) {
    EXPECT_EQ(flash.WriteFlashBlocks(), 0);
    EXPECT_TRUE(port.writes.empty());
    EXPECT_EQ(port.opens, 1);
    EXPECT_FALSE(port.PortOpen());
    EXPECT_EQ(panel.statusText, "FEC00");
}

TEST_F(FlashLinkTest, AFlaggedBlockOfErasedBytesHasItsKnownChecksum) {
    image.blnLinePresent[0xC000] = true; // flagged although every byte is 0xFF
    EXPECT_EQ(flash.WriteFlashBlocks(), 0);
    ASSERT_EQ(device.Frames("PG").size(), 1u);
    EXPECT_EQ(device.Frames("PG")[0].back(), 0xA3);
}

TEST_F(FlashLinkTest, AFailedBlockStopsTheWrite) {
    LoadLine(0xC000);
    LoadLine(0xC040);
    LoadLine(0xC080);
    // The second block is refused every time; the third is never sent.
    device.Reset({"--reply", "PG=NG", "--reply", "PG=PG@1"});
    EXPECT_EQ(flash.WriteFlashBlocks(), 1);
    const auto frames = device.Frames("PG");
    ASSERT_EQ(frames.size(), 11u);
    for (std::size_t i = 1; i < frames.size(); ++i)
        EXPECT_EQ(frames[i][5], 0x04);
    EXPECT_EQ(panel.statusText, "C0400"); // not set again for the retries
}

TEST_F(FlashLinkTest, AShortAnswerIsAFailedTry) {
    LoadLine(0xC000);
    // 1035 bytes: the echo and three reply bytes. The reply letters alone are not enough.
    port.responder = [inner = device.Responder(port)](const Bytes& w, int i) {
        auto arrivals = inner(w, i);
        if (w.size() == 520) arrivals[0].bytes.pop_back();
        return arrivals;
    };
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(flash.WriteFlashBlocks(), 1);
    EXPECT_EQ(device.Frames("PG").size(), 10u);
    EXPECT_GE(clock.elapsed(), 10 * (kWindowMs - 5));
}

} // namespace
} // namespace krv9
