#pragma once
// A test fixture with the link wired to a scripted port and a plain panel, and a reply
// window short enough for the time-out cases to run in milliseconds.

#include "FakePanel.h"
#include "ScriptedPort.h"

#include "device/Link.h"

#include <gtest/gtest.h>

namespace krv9::test {

class ScriptedLinkTest : public ::testing::Test {
protected:
    explicit ScriptedLinkTest(int replyWindowMs)
        : timer(replyWindowMs), link(port, panel, timer, frames) {}

    FakePanel panel;
    ScriptedPort port;
    ReplyTimer timer;
    FrameBuffers frames; // the window's frame buffers, which the link sends from
    Link link;
};

} // namespace krv9::test
