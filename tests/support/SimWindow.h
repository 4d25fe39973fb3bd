#pragma once
// The real window on the real serial port, with the simulated KR-V9 (krv9-sim) on a
// pseudo-terminal behind COM1 and the window's message boxes recorded.

#include "BoxRecorder.h"
#include "ScriptedWindow.h"
#include "SimDevice.h"

#include "app/FrmMain.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <memory>

namespace krv9::test {

class SimWindowTest : public ::testing::Test {
protected:
    // A fresh device with these faults (the simulator's options). The window and the device
    // before go first: one device at a time on COM1, and the device hands the port's
    // mapping back as it ends.
    void StartDevice(const QStringList& faults = {}) {
        window.reset();
        sim.reset();
        sim = std::make_unique<SimDevice>(faults);
        ASSERT_TRUE(sim->Started()) << "krv9-sim did not start";
    }

    // A fresh shown window on the real serial port, with an empty box log.
    void NewWindow(int replyWindowMs = ReplyTimer::kReplyWindowMs) {
        log = std::make_shared<BoxLog>();
        window = OpenWindow(nullptr, log, replyWindowMs);
    }

    std::unique_ptr<SimDevice> sim; // declared first: it outlives the window on its port
    std::shared_ptr<BoxLog> log;
    std::unique_ptr<FrmMain> window;
};

} // namespace krv9::test
