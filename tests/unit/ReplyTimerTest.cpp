// Timer1, the reply window: it closes itself after its interval, and a question to the user
// holds it, so the time the question stays open is not taken from the device.
#include "device/ReplyTimer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace krv9 {
namespace {

constexpr int kWindowMs = 400; // wide enough that a loaded machine keeps to the margins below

// Lets events run for `ms`, as the window does while a question is open.
void RunEventsFor(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
}

// How long the window stays open from now, by letting events run until it closes.
qint64 MillisecondsUntilClosed(const ReplyTimer& timer) {
    QElapsedTimer clock;
    clock.start();
    while (timer.Enabled() && clock.elapsed() < 10 * kWindowMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    return clock.elapsed();
}

TEST(ReplyTimer, ClosesItselfAfterItsInterval) {
    ReplyTimer timer(kWindowMs);
    timer.SetEnabled(true);
    EXPECT_TRUE(timer.Enabled());
    const qint64 open = MillisecondsUntilClosed(timer);
    EXPECT_FALSE(timer.Enabled());
    EXPECT_GE(open, kWindowMs - 5);
    EXPECT_LT(open, 3 * kWindowMs);
}

// Held past its interval, the window is still open after the answer and then runs only for
// the time it had left; the next window is a full one again.
TEST(ReplyTimer, AHeldWindowResumesWithTheTimeItHadLeft) {
    ReplyTimer timer(kWindowMs);
    timer.SetEnabled(true);
    RunEventsFor(kWindowMs / 2);
    timer.Hold();
    EXPECT_FALSE(timer.Enabled());
    RunEventsFor(2 * kWindowMs); // the question stays open longer than a whole window
    timer.Resume();
    ASSERT_TRUE(timer.Enabled()) << "the window ran out while it was held";
    const qint64 left = MillisecondsUntilClosed(timer);
    EXPECT_LT(left, kWindowMs - 20) << "a held window must not start again from the full interval";
    EXPECT_EQ(timer.Interval(), kWindowMs);

    timer.SetEnabled(true);
    EXPECT_GE(MillisecondsUntilClosed(timer), kWindowMs - 5);
}

// Nothing to hold: a closed window stays closed after the question.
TEST(ReplyTimer, HoldingAClosedWindowLeavesItClosed) {
    ReplyTimer timer(kWindowMs);
    timer.Hold();
    timer.Resume();
    EXPECT_FALSE(timer.Enabled());
}

} // namespace
} // namespace krv9
