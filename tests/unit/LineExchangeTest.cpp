// One line's exchange of the service links' line writer: the data frame, the device's
// copy compared with it, then an OK frame answered "OK", or an NG frame and another try.

#include "ServiceLinkFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>

namespace krv9 {
namespace {

using test::Answer;
using test::Bytes;
using test::FrameOf;
using test::ScriptedPort;
using test::ServiceLinkTest;

// One line's exchange, driven with a frame that the test builds itself (as a line that
// a short frame could address would give): data frame, the device's copy, then an OK
// frame answered "OK", or an NG frame and another try.
class LineExchangeTest : public ServiceLinkTest {
protected:
    int copiesWrong = 0;  // the first n copies come back with byte 19 altered
    int okRefused = 0;    // the first n OK frames are answered "NG"
    int okUnanswered = 0; // the first n OK frames get only their echo back
    std::string log;      // D data frame, O OK frame, N NG frame, as the device saw them
    int builds = 0;

    void SetUp() override {
        port.responder = [this](const Bytes& written, int) {
            const Bytes frame = FrameOf(written);
            Bytes out = written;
            Bytes tail;
            if (frame[0] == 'O' && frame[1] == 'K') {
                log += 'O';
                const int n = static_cast<int>(std::count(log.begin(), log.end(), 'O'));
                if (n > okUnanswered) tail = Answer(n <= okRefused ? "NG" : "OK");
            } else if (frame[0] == 'N' && frame[1] == 'G') {
                log += 'N';
                tail = Answer("OK");
            } else {
                log += 'D';
                tail = frame;
                if (std::count(log.begin(), log.end(), 'D') <= copiesWrong) tail[19] ^= 0x01;
            }
            out.insert(out.end(), tail.begin(), tail.end());
            return std::vector<ScriptedPort::Arrival>{{out, 1}};
        };
    }

    // Address 0x0A50, data 0x10..0x1F; bytes 18 and 19 keep what the buffer held.
    Bytes Build() {
        ++builds;
        auto& frame = frames.bytShortFrame;
        frame[0] = 0x0A;
        frame[1] = 0x50;
        std::iota(frame.begin() + 2, frame.begin() + 18, std::uint8_t{0x10});
        return Bytes(frame.begin(), frame.end());
    }

    std::int16_t WriteLine(std::int16_t mode) {
        frames.bytShortFrame[18] = 0xEE;
        frames.bytShortFrame[19] = 0xEF;
        return link.RunOperation(kFrameError,
                                 [&] { return service.WriteLineFrame(mode, [this] { Build(); }); });
    }
};

TEST_F(LineExchangeTest, TriesOfOneLine) {
    struct Case {
        const char* what;
        std::int16_t mode;
        int copiesWrong, okRefused, okUnanswered;
        std::int16_t expected;
        const char* log;
    };
    const Case cases[] = {
        {"all well, link mode 0", 0, 0, 0, 0, 0, "DO"},
        {"all well, link mode 1 (copy read from 23)", 1, 0, 0, 0, 0, "DO"},
        {"two wrong copies", 0, 2, 0, 0, 0, "DNDNDO"},
        {"every copy wrong", 0, 10, 0, 0, 1, "DNDNDNDNDNDNDNDNDNDN"},
        {"every copy wrong, link mode 1", 1, 10, 0, 0, 1, "DNDNDNDNDNDNDNDNDNDN"},
        {"OK frame answered NG once", 0, 0, 1, 0, 0, "DODO"},
        {"OK frame answered NG every time", 1, 0, 10, 0, 1, "DODODODODODODODODODO"},
        {"OK frame answered by its echo only", 0, 0, 0, 1, 0, "DODO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        port = ScriptedPort();
        SetUp();
        copiesWrong = c.copiesWrong;
        okRefused = c.okRefused;
        okUnanswered = c.okUnanswered;
        log.clear();
        builds = 0;

        EXPECT_EQ(WriteLine(c.mode), c.expected);
        EXPECT_EQ(log, c.log);
        EXPECT_EQ(builds, static_cast<int>(std::count(log.begin(), log.end(), 'D')))
            << "the data frame is built again for every try";
    }
}

TEST_F(LineExchangeTest, AnswerFramesCarryTheDataFramesTail) {
    copiesWrong = 1;
    ASSERT_EQ(WriteLine(kLinkMode0), 0);
    ASSERT_EQ(port.writes.size(), 4u); // D N D O
    Bytes data = {0x0A, 0x50};
    for (std::uint8_t b = 0x10; b < 0x20; ++b)
        data.push_back(b);
    data.insert(data.end(), {0xEE, 0xEF});
    Bytes ng = data, ok = data;
    std::copy_n(Bytes{'N', 'G', 0x0D, 0x0A}.begin(), 4, ng.begin());
    std::copy_n(Bytes{'O', 'K', 0x0D, 0x0A}.begin(), 4, ok.begin());
    EXPECT_EQ(port.writes[0], data);
    EXPECT_EQ(port.writes[1], ng);
    EXPECT_EQ(port.writes[2], data) << "rebuilt over the NG frame";
    EXPECT_EQ(port.writes[3], ok);
}

TEST_F(LineExchangeTest, SilentDeviceCostsTenDataFrames) {
    port.responder = nullptr;
    EXPECT_EQ(WriteLine(kLinkMode1), 1);
    EXPECT_EQ(port.writes.size(), 10u);
    EXPECT_EQ(builds, 10);
}

} // namespace
} // namespace krv9
