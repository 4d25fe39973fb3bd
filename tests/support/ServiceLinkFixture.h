#pragma once
// The service link on the scripted port and a plain panel, with the small device
// scripts its tests share: a plain reply behind the echo, and the frame inside a write.

#include "ScriptedLink.h"
#include "ScriptedPort.h"

#include "service/ServiceLink.h"

#include <functional>
#include <string>

namespace krv9::test {

// The device's own 20 bytes after the echo: a plain reply, then 16 bytes nobody reads.
inline Bytes Answer(const std::string& code) {
    Bytes out = ToBytes(code + "\r\n");
    out.resize(20, 0x55);
    return out;
}

// The frame inside a write, without the "CL~" prefix of link mode 1.
inline Bytes FrameOf(const Bytes& written) {
    const bool prefixed = written.size() == 23 && written[0] == 'C' && written[1] == 'L';
    return Bytes(written.begin() + (prefixed ? 3 : 0), written.end());
}

class ServiceLinkTest : public ScriptedLinkTest {
protected:
    ServiceLinkTest() : ScriptedLinkTest(50) {} // keeps the silent cases quick
    MemoryImage image;
    ServiceLink service{link, panel, frames, image};

    // A device that echoes and answers every frame with the code `reply` gives for it.
    void AnswerEachFrame(std::function<std::string(int)> reply) {
        port.responder = EchoThen([reply](const Bytes&, int i) { return Answer(reply(i)); });
    }
    void ExpectOpenedOnceAndClosed() {
        EXPECT_EQ(port.opens, 1);
        EXPECT_EQ(port.closes, 1);
        EXPECT_FALSE(port.PortOpen());
    }
};

} // namespace krv9::test
