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
    int Interval() const { return timer_.interval(); }

    // The tick: closes the window and does nothing else.
    void Timer1_Timer();

private:
    QTimer timer_;
};

} // namespace krv9
