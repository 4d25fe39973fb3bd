#pragma once
// An in-memory serial port whose "device" is a responder: every write is recorded, and the
// responder decides which bytes arrive, and after how long. Arrivals are delivered by Qt
// timers, so (as on a real port) the receive count grows only while events run. The device
// itself is SimulatedKrv9 (its responder); EchoThen below scripts the line conditions no
// device produces on purpose, such as a reply cut short.

#include "Bytes.h"

#include "device/LinkError.h"
#include "device/SerialPort.h"

#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace krv9::test {

class ScriptedPort : public SerialPort {
public:
    struct Arrival {
        Bytes bytes;
        int delayMs = 0;
    };
    // Called with each write (and the index of the write since the port was created);
    // returns what the device sends back.
    using Responder = std::function<std::vector<Arrival>(const Bytes& written, int writeIndex)>;

    Responder responder;     // nullptr: a silent device
    bool failOpen = false;   // the port cannot be opened (missing, or held elsewhere)
    bool failOnRead = false; // the port reports an I/O error when polled

    std::vector<Bytes> writes;             // every Output, in order
    std::vector<std::string> settingsLog;  // every Settings write
    std::vector<std::int16_t> openedPorts; // CommPort at every opening
    int opens = 0;
    int closes = 0;

    void SetSettings(const std::string& settings) override {
        settings_ = settings;
        settingsLog.push_back(settings);
    }
    std::string Settings() const override { return settings_; }
    void SetCommPort(std::int16_t number) override { commPort_ = number; }
    bool PortOpen() const override { return line_->open; }
    void SetPortOpen(bool open) override {
        if (open == line_->open) return;
        if (open) {
            if (failOpen || commPort_ < 1 || commPort_ > 16)
                throw LinkError("cannot open COM" + std::to_string(commPort_));
            ++opens;
            openedPorts.push_back(commPort_);
            line_->buffer.clear(); // a fresh port has an empty receive buffer
            line_->generation += 1;
        } else {
            ++closes;
        }
        line_->open = open;
    }
    using SerialPort::Output;
    void Output(std::span<const std::uint8_t> bytes) override {
        if (!line_->open) throw LinkError("write on a closed port");
        writes.emplace_back(bytes.begin(), bytes.end());
        if (responder)
            for (Arrival& a : responder(writes.back(), static_cast<int>(writes.size()) - 1))
                Deliver(std::move(a.bytes), a.delayMs);
    }
    std::int16_t InBufferCount() override {
        if (!line_->open) throw LinkError("read on a closed port");
        if (failOnRead) throw LinkError("I/O error");
        return static_cast<std::int16_t>(line_->buffer.size());
    }
    Bytes Input() override {
        if (!line_->open) throw LinkError("read on a closed port");
        Bytes out(line_->buffer.begin(), line_->buffer.end());
        line_->buffer.clear();
        return out;
    }

    // Bytes that arrive `delayMs` after now, whatever was written (late bytes, noise).
    void Deliver(Bytes bytes, int delayMs) {
        QTimer::singleShot(
            delayMs, [line = line_, expected = line_->generation, bytes = std::move(bytes)] {
                // Bytes for a port that was closed meanwhile are lost, as on a real line.
                if (line->open && line->generation == expected)
                    line->buffer.insert(line->buffer.end(), bytes.begin(), bytes.end());
            });
    }

    std::size_t Waiting() const { return line_->buffer.size(); }

private:
    // The line's state, shared with pending deliveries so they outlive nothing.
    struct Line {
        bool open = false;
        int generation = 0;
        std::deque<std::uint8_t> buffer;
    };
    std::string settings_ = "9600,n,8,1";
    std::int16_t commPort_ = 0;
    std::shared_ptr<Line> line_ = std::make_shared<Line>();
};

// A device that echoes each write and, for writes for which `reply` returns bytes,
// sends them after the echo.
inline ScriptedPort::Responder EchoThen(std::function<Bytes(const Bytes&, int)> reply,
                                        int delayMs = 1) {
    return [reply, delayMs](const Bytes& written, int index) {
        Bytes out = written;
        const Bytes tail = reply(written, index);
        out.insert(out.end(), tail.begin(), tail.end());
        return std::vector<ScriptedPort::Arrival>{{out, delayMs}};
    };
}

} // namespace krv9::test
