// A flaky line on the Start road: a reply lost, an echo cut short or a reply that comes
// after its window costs the step one try, not the run, because every retry reads its own
// echo and reply. The same fault on every try still ends in the step's box, with a line
// that says truly what came.
#include "BoxChecks.h"
#include "ImageFigures.h"
#include "ScriptedWindow.h"
#include "StartRoad.h"

#include "device/FailureReport.h"

#include <QPushButton>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace krv9 {
namespace {

constexpr int kWindowMs = 150;
// A late reply comes this long after its window has closed, inside the quiet period that a
// retry waits for.
constexpr int kLateAfterWindowMs = 400;
constexpr int kQuietMs = 600;
// The simulator delays a reply from its echo, which comes as the window opens.
const QString kLate = QString::number(kWindowMs + kLateAfterWindowMs);

class RetryRecoveryTest : public test::ScriptedWindowTest {
protected:
    RetryRecoveryTest() : ScriptedWindowTest(kWindowMs) {}

    // A fresh window and device; the failure lines it prints are kept.
    void Start(const QStringList& faults, bool late) {
        Reset(faults);
        lines.clear();
        window->link.SetFailureSink([this](const std::string& line) { lines.push_back(line); });
        if (late) window->link.SetQuietPeriod(kQuietMs);
        window->cmdOrvek->click();
    }

    std::vector<std::string> lines;
};

TEST_F(RetryRecoveryTest, AFaultOnOneTryCostsOneFrameAndTheRunCompletes) {
    struct Case {
        const char* name;
        QStringList faults;
        const char* frame; // the frame sent once more
        bool late = false;
    };
    const Case cases[] = {
        {"a block's reply lost", {"--reply", "PG=NONE@3"}, "PG"},
        {"the erase's reply lost", {"--reply", "BE=NONE@1"}, "BE"},
        {"the link end's reply lost", {"--reply", "ED=NONE@1"}, "ED"},
        {"a block's echo a byte short", {"--short-echo", "PG@3"}, "PG"},
        {"a block's reply after its window", {"--late-reply", "PG@3=" + kLate}, "PG", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.faults, c.late);

        test::ExpectStartRunEnded(*window, *log, "Completed.");
        EXPECT_TRUE(lines.empty()) << lines.front();
        const std::size_t blocks = test::BlocksWithData(window->image).size();
        for (const auto& [frame, once] : {std::pair{"BE", 1u}, {"PG", blocks}, {"ED", 1u}})
            EXPECT_EQ(device.Frames(frame).size(), once + (QString(frame) == c.frame ? 1 : 0))
                << frame;
        test::ExpectFlashHoldsTheImage(device.Flash(), window->image);
    }
}

TEST_F(RetryRecoveryTest, TheSameFaultOnEveryTryFailsWithATrueLine) {
    const std::string firstBlock =
        StepAt(kBlockFrame.step, test::BlocksWithData(window->image).front());
    struct Case {
        const char* name;
        QStringList faults;
        QString box;
        std::string reason; // behind "krv9-writer: COM1: "
        bool late = false;
    };
    const Case cases[] = {
        {"every block reply lost",
         {"--reply", "PG=NONE"},
         "Write failed.",
         firstBlock + ": only 1032 of 1036 bytes came within the reply window (10 tries)"},
        {"every erase reply lost",
         {"--reply", "BE=NONE"},
         "Erase failed.",
         "erase: only 1032 of 1036 bytes came within the reply window (3 tries)"},
        {"every link end reply lost",
         {"--reply", "ED=NONE"},
         "Disconnect failed.",
         "link end: only 1032 of 1036 bytes came within the reply window (10 tries)"},
        {"every block echo a byte short",
         {"--short-echo", "PG"},
         "Write failed.",
         firstBlock + ": only 1035 of 1036 bytes came within the reply window (10 tries)"},
        {"every block reply after its window",
         {"--late-reply", "PG=" + kLate},
         "Write failed.",
         firstBlock + ": only 1032 of 1036 bytes came within the reply window (10 tries)",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.faults, c.late);

        test::ExpectStartRunEnded(*window, *log, c.box);
        EXPECT_EQ(lines, std::vector<std::string>{"krv9-writer: COM1: " + c.reason});
    }
}

} // namespace
} // namespace krv9
