#pragma once
// Timer1: the one-shot reply window. Enabling it opens a window that closes itself
// after the interval (5000 ms on the device) unless the waiting code closes it first.

#include <QObject>
#include <QTimer>

namespace krv9 {

class ReplyTimer : public QObject {
    Q_OBJECT
public:
    static constexpr int kReplyWindowMs = 5000;

    explicit ReplyTimer(int intervalMs = kReplyWindowMs, QObject* parent = nullptr);

    bool Enabled() const { return timer_.isActive(); }
    void SetEnabled(bool enabled);
    int Interval() const { return intervalMs_; }

    // The tick: closes the window and does nothing else.
    void Timer1_Timer();

    // Holds an open window while the user is asked something, and gives the wait the
    // time it had left once the answer is in, so a question costs the device no try.
    // Resume does nothing unless Hold found the window open.
    void Hold();
    void Resume();

private:
    QTimer timer_;
    int intervalMs_;
    int heldRemainingMs_ = -1; // the time left at Hold, -1 when nothing is held
};

} // namespace krv9
