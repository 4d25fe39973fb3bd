#include "device/ReplyTimer.h"

namespace krv9 {

ReplyTimer::ReplyTimer(int intervalMs, QObject* parent) : QObject(parent), intervalMs_(intervalMs) {
    timer_.setSingleShot(true);
    // A coarse timer may fire 5 % early; the device is promised its full window.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &ReplyTimer::Timer1_Timer);
}

void ReplyTimer::SetEnabled(bool enabled) {
    if (enabled)
        timer_.start(intervalMs_); // (re)opens a full window
    else
        timer_.stop();
}

void ReplyTimer::Timer1_Timer() {
    timer_.stop();
}

void ReplyTimer::Hold() {
    if (!timer_.isActive()) return;
    heldRemainingMs_ = timer_.remainingTime();
    timer_.stop();
}

void ReplyTimer::Resume() {
    if (heldRemainingMs_ < 0) return;
    timer_.start(heldRemainingMs_);
    heldRemainingMs_ = -1;
}

} // namespace krv9
