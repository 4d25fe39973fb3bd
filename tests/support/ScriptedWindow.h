#pragma once
// A test fixture with the real window wired to a scripted KR-V9 and a box recorder.

#include "BoxRecorder.h"
#include "ScriptedKrv9.h"
#include "ScriptedPort.h"

#include "app/FrmMain.h"

#include <gtest/gtest.h>

#include <memory>

namespace krv9::test {

class ScriptedWindowTest : public ::testing::Test {
protected:
    explicit ScriptedWindowTest(int replyWindowMs) : replyWindowMs_(replyWindowMs) { Reset(); }

    // A fresh window with the built-in image, a device with its default replies and an
    // empty box log.
    void Reset() {
        window.reset();
        device = ScriptedKrv9{};
        log = std::make_shared<BoxLog>();
        auto scripted = std::make_unique<ScriptedPort>();
        port = scripted.get();
        port->responder = device.Responder();
        window = std::make_unique<FrmMain>(std::move(scripted), std::make_unique<BoxRecorder>(log),
                                           replyWindowMs_);
        window->show();
    }

    ScriptedKrv9 device;
    ScriptedPort* port = nullptr;
    std::shared_ptr<BoxLog> log;
    std::unique_ptr<FrmMain> window;

private:
    int replyWindowMs_;
};

} // namespace krv9::test
