// The one line a failed device operation leaves on the failure sink: which step failed,
// how often it was tried and what the simulated KR-V9 last answered (or that nothing
// came), for every step of the flash link, the service links and the port test.
#include "ScriptedLink.h"
#include "SimulatedKrv9.h"

#include "device/FailureReport.h"
#include "device/FlashLink.h"
#include "service/PortTest.h"
#include "service/ServiceLink.h"

#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <string>
#include <vector>

namespace krv9 {
namespace {

// The scripted port answers through the in-process simulated KR-V9, and every line the link hands
// its failure sink is collected in `lines` for the cases to compare.
class FailureLineTest : public test::ScriptedLinkTest {
protected:
    FailureLineTest() : ScriptedLinkTest(50) { // keeps the silent cases quick
        // The responder keeps a reference to `port`, so it reads the port's current speed on every
        // write.
        port.responder = device.Responder(port);
        link.SetFailureSink([this](const std::string& line) { lines.push_back(line); });
    }

    // Gives `line` data: one byte below 0xFF flags it.
    void LoadLine(std::int32_t line) { image.StoreByte(line, 0, 0x12); }

    // One line's exchange in link mode 0 as the line writer runs it, with a frame that can
    // address its line (line 0x0A5: address bytes 0A 50, data 10..1F).
    std::int16_t WriteAddressableLine() {
        return link.RunOperation(kFrameError, [this] {
            link.SetStep(StepAt(kLineStep, 0x0A5));
            return service.WriteLineFrame(kLinkMode0, [this] {
                // The frame's first two bytes carry the address 0x0A5 * 16 = 0x0A50.
                frames.bytShortFrame[0] = 0x0A;
                frames.bytShortFrame[1] = 0x50;
                // Bytes 2..17 become 0x10..0x1F, the data the copy-differ case shows back in hex.
                std::iota(frames.bytShortFrame.begin() + 2, frames.bytShortFrame.begin() + 18,
                          std::uint8_t{0x10});
            });
        });
    }

    test::SimulatedKrv9 device;
    MemoryImage image;
    // The flash link, service link and port test share one link, panel, frame set and image, so
    // each case sees the state the arrange step left.
    FlashLink flash{link, panel, frames, image};
    ServiceLink service{link, panel, frames, image};
    PortTest portTest{link, panel};
    std::vector<std::string> lines;
};

// Each case gives the device's fault options, an optional arrangement, the call under test, its
// expected return and the one expected reason.
TEST_F(FailureLineTest, EachFailedStepSaysWhichAndWhy) {
    struct Case {
        const char* what;
        QStringList faults;
        std::function<void()> arrange; // runs before lines are kept
        std::function<std::int16_t()> run;
        std::int16_t result;
        std::string reason; // behind "krv9-writer: COM1: "
    };
    // enterMode builds an arrange step that enters a link mode and drops its result, so the
    // command-word and line cases run inside a link without its exchange counting.
    const auto model = [this] { return flash.CheckDeviceModel(); };
    const auto erase = [this] { return flash.EraseFlashBlocks(); };
    const auto enterMode = [this](std::int16_t mode) {
        return [this, mode] { flash.ConnectDevice(mode); };
    };
    const Case cases[] = {
        {"model check",
         {"--reply", "MODEL=NG"},
         {},
         model,
         8,
         "model check refused (answer \"NG\")"},
        {"link entry",
         {"--reply", "FLASH=NG"},
         {},
         [this] { return flash.ConnectDevice(kLinkMode2); },
         8,
         "link entry refused (answer \"NG\")"},
        {"erase", {"--reply", "BE=NG"}, {}, erase, 1, "erase refused 3 times (last answer \"NG\")"},
        {"the second block, refused on every try",
         {"--reply", "PG=NG", "--reply", "PG=PG@1"},
         [this] {
             LoadLine(0xC000);
             LoadLine(0xC140 + 7);
         },
         [this] { return flash.WriteFlashBlocks(); },
         1,
         "block C1400 refused 10 times (last answer \"NG\")"},
        {"link end",
         {"--reply", "ED=RA"},
         {},
         [this] { return flash.EndFlashSession(); },
         1,
         "link end refused 10 times (last answer \"RA\")"},
        {"command word",
         {"--reply", "ERASE=NG"},
         enterMode(kLinkMode0),
         [this] { return service.SendCommandWord(kEraseWordName, 0, 0); },
         1,
         "command word ERASE refused 10 times (last answer \"NG\")"},
        {"command word in link mode 1",
         {"--reply", "END=CT"},
         enterMode(kLinkMode1),
         [this] { return service.SendCommandWord(kEndWordName, 1, 0); },
         1,
         "command word END refused 10 times (last answer \"CT\")"},
        {"a line whose copy comes back wrong every time: the copy, in hex",
         {"--copy-differ"},
         enterMode(kLinkMode0),
         [this] { return WriteAddressableLine(); },
         1,
         "line 00A50: the copy came back different 10 times (last copy 0A 50 10 11 12 13 14 15 "
         "16 17 18 19 1A 1B 1C 1D 1E 1F 00 FF)"},
        {"a line whose OK frame is answered NG every time",
         {"--reply", "OKFRAME=NG"},
         enterMode(kLinkMode0),
         [this] { return WriteAddressableLine(); },
         1,
         "line 00A50 refused 10 times (last answer \"NG\")"},
        {"a line of the image, which the short frame cannot address",
         {},
         [this] { LoadLine(0xC001); },
         [this] { return service.WriteFlashImage(kLinkMode0); },
         -1,
         "line C0010: image line 0xC001 (address 0xC0010) cannot be addressed by a 20-byte "
         "data frame"},
        {"port test: letters that form no known reply, in hex",
         {"--reply", "PORT=XY"},
         [this] { panel.pinText = "P1"; },
         [this] { return portTest.SendPortCommand(); },
         8,
         "port test: no known reply (answer 0D 0A 58 59 0D 0A)"},
        {"erase: no known reply on any try",
         {"--reply", "BE=XY"},
         {},
         erase,
         1,
         "erase: no known reply in 3 tries (last answer 58 59 0D 0A)"},
        // Replies the operation takes, though they do not have the step done.
        {"region error",
         {"--region-error"},
         {},
         model,
         kFramedRE,
         "model check answered \"RE\" (region error)"},
        {"flash-link entry answered OK",
         {"--reply", "FLASH=OK"},
         {},
         [this] { return flash.ConnectDevice(kLinkMode2); },
         kReplyOK,
         "link entry answered \"OK\", not \"CT\""},
        {"service-link entry answered CT",
         {"--reply", "E=CT"},
         {},
         [this] { return flash.ConnectDevice(kLinkMode0); },
         kReplyCT,
         "link entry answered \"CT\", not \"OK\""},
        {"erase answered OK",
         {"--reply", "BE=OK"},
         {},
         erase,
         kReplyOK,
         "erase answered \"OK\", not \"BE\""},
        {"link end answered OK",
         {"--reply", "ED=OK"},
         {},
         [this] { return flash.EndFlashSession(); },
         kReplyOK,
         "link end answered \"OK\", not \"ED\""},
        {"command word answered BE",
         {"--reply", "ERASE=BE"},
         enterMode(kLinkMode1),
         [this] { return service.SendCommandWord(kEraseWordName, 1, 0); },
         kReplyBE,
         "command word ERASE answered \"BE\", not \"OK\""},
        {"a silent device",
         {"--silent"},
         {},
         model,
         8,
         "model check: nothing came within the reply window"},
        {"a silent device, tried again",
         {"--silent"},
         {},
         erase,
         1,
         "erase: nothing came within the reply window (3 tries)"},
        // A try that got too few bytes says how many came: the stage that waits for the
        // rest of the echo and the reply collects nothing, yet its bytes came.
        {"a block whose reply is lost on every try",
         {"--reply", "PG=NONE"},
         [this] { LoadLine(0xC000); },
         [this] { return flash.WriteFlashBlocks(); },
         1,
         "block C0000: only 1032 of 1036 bytes came within the reply window (10 tries)"},
        {"a block whose echo is a byte short on every try",
         {"--short-echo", "PG"},
         [this] { LoadLine(0xC000); },
         [this] { return flash.WriteFlashBlocks(); },
         1,
         "block C0000: only 1035 of 1036 bytes came within the reply window (10 tries)"},
        {"a command word whose reply is lost on every try",
         {"--reply", "ERASE=NONE"},
         enterMode(kLinkMode0),
         [this] { return service.SendCommandWord(kEraseWordName, 0, 0); },
         1,
         "command word ERASE: only 20 of 40 bytes came within the reply window (10 tries)"},
        {"a model check answered with part of its reply",
         {"--short-echo", "MODEL", "--reply", "MODEL=NONE"},
         {},
         model,
         8,
         "model check: only 9 of 16 bytes came within the reply window"},
    };
    // Each case starts with a fresh device, a cleared image and a fresh panel, so no fault or data
    // carries over from the case before. Lines are cleared only after the arrangement, so a line
    // it produced is not compared.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        device.Reset(c.faults);
        image = MemoryImage();
        panel = test::FakePanel();
        if (c.arrange) c.arrange();
        lines.clear();

        EXPECT_EQ(c.run(), c.result);
        // A failed operation must leave exactly one line, prefixed with the program and port.
        EXPECT_EQ(lines, std::vector<std::string>{"krv9-writer: COM1: " + c.reason});
    }
}

// The run goes model check, link entry in mode 2, erase, one block with data, link end, then the
// port test. Every step is answered as expected and none may report.
TEST_F(FailureLineTest, ARunThatGoesWellSaysNothing) {
    LoadLine(0xC000);
    panel.pinText = "P1";
    EXPECT_EQ(flash.CheckDeviceModel(), kReplyOK);
    EXPECT_EQ(flash.ConnectDevice(kLinkMode2), kReplyCT);
    EXPECT_EQ(flash.EraseFlashBlocks(), kReplyBE);
    // The block writer returns 0 on success, where the other steps return the reply they accepted.
    EXPECT_EQ(flash.WriteFlashBlocks(), 0);
    EXPECT_EQ(flash.EndFlashSession(), kReplyED);
    EXPECT_EQ(portTest.SendPortCommand(), kFramed02);
    // The streamed message is evaluated only when the check fails, so front() is reached only when
    // `lines` holds a line, and it shows the first one.
    EXPECT_TRUE(lines.empty()) << lines.front();
}

} // namespace
} // namespace krv9
