#pragma once
// The real window for a test: with its message boxes recorded, and either on a real port
// (nullptr) or, in the fixture below, on a scripted port with the simulated KR-V9 behind it.

#include "BoxRecorder.h"
#include "ScriptedPort.h"
#include "SimulatedKrv9.h"

#include "app/FrmMain.h"

#include <gtest/gtest.h>

#include <memory>

namespace krv9::test {

// The window on `port` (nullptr: the real serial port) whose boxes go to `log`, as
// start-up leaves it before it is shown.
inline std::unique_ptr<FrmMain> MakeWindow(std::unique_ptr<SerialPort> port,
                                           std::shared_ptr<BoxLog> log,
                                           int replyWindowMs = ReplyTimer::kReplyWindowMs) {
    return std::make_unique<FrmMain>(std::move(port), std::make_unique<BoxRecorder>(std::move(log)),
                                     replyWindowMs);
}

// The same window, shown.
inline std::unique_ptr<FrmMain> OpenWindow(std::unique_ptr<SerialPort> port,
                                           std::shared_ptr<BoxLog> log,
                                           int replyWindowMs = ReplyTimer::kReplyWindowMs) {
    auto window = MakeWindow(std::move(port), std::move(log), replyWindowMs);
    window->show();
    return window;
}

class ScriptedWindowTest : public ::testing::Test {
protected:
    explicit ScriptedWindowTest(int replyWindowMs) : replyWindowMs_(replyWindowMs) { Reset(); }

    // A fresh window with the built-in image, a fresh device with these faults (the
    // simulator's options) and an empty box log.
    void Reset(const QStringList& faults = {}) {
        window.reset();
        device.Reset(faults);
        device.delayMs = SimulatedKrv9::kArrivalDelayMs;
        device.onUnit = nullptr;
        log = std::make_shared<BoxLog>();
        auto scripted = std::make_unique<ScriptedPort>();
        port = scripted.get();
        port->responder = device.Responder(*port);
        window = OpenWindow(std::move(scripted), log, replyWindowMs_);
    }

    SimulatedKrv9 device;
    ScriptedPort* port = nullptr;
    std::shared_ptr<BoxLog> log;
    std::unique_ptr<FrmMain> window;

private:
    int replyWindowMs_;
};

} // namespace krv9::test
