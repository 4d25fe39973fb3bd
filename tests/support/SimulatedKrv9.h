#pragma once
// The simulated KR-V9 in process: the simulator's own core (tools/krv9-sim) behind the
// scripted port. Every written byte goes to the device; its echo and replies come back as
// one arrival per write, in the order the device sends them, except that a late reply
// (--late-reply) comes as an arrival of its own, later. Faults are given as the
// simulator's command-line options ("--reply", "PG=NG@2"), so a test spells a fault the
// same way whether the device runs here or on a pseudo-terminal. What the device received
// is kept unit by unit: its log line and its bytes.

#include "DeviceLog.h"
#include "ScriptedPort.h"

#include "krv9-sim/Device.h"
#include "krv9-sim/Flash.h"
#include "krv9-sim/Options.h"

#include <QStringList>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace krv9::test {

// The simulator's options from a list of arguments; a list it refuses throws.
inline krv9sim::Options SimOptions(const QStringList& arguments) {
    std::vector<std::string> args{"krv9-sim"};
    for (const QString& a : arguments)
        args.push_back(a.toStdString());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    std::string error;
    const std::optional<krv9sim::Options> options =
        krv9sim::ParseOptions(static_cast<int>(argv.size()), argv.data(), error);
    if (!options) throw std::invalid_argument("krv9-sim options: " + error);
    return *options;
}

class SimulatedKrv9 {
public:
    // One unit the device received, as it logged it, with its bytes.
    struct Unit {
        QString log;
        Bytes bytes;
    };

    static constexpr unsigned kLineBaud = 57600; // when no port tells the speed
    static constexpr int kArrivalDelayMs = 1;

    explicit SimulatedKrv9(const QStringList& faults = {}) { Reset(faults); }
    SimulatedKrv9(const SimulatedKrv9&) = delete;
    SimulatedKrv9& operator=(const SimulatedKrv9&) = delete;

    // A fresh device with these faults: flash all 0x00, outside any link, nothing received.
    // Only the device's own faults (a late reply among them) work in process; the
    // pseudo-terminal's timing options (delay, late bytes, hang-up, pacing) are refused.
    void Reset(const QStringList& faults = {}) {
        const krv9sim::Options options = SimOptions(faults);
        if (options.delayMs != 0 || options.lateBytes != 0 || options.hangupAfter >= 0 ||
            options.pace)
            throw std::invalid_argument("only krv9-sim on a pseudo-terminal has timing faults");
        flash_ = std::make_unique<krv9sim::Flash>();
        device_ = std::make_unique<krv9sim::Device>(options.faults, *flash_);
        units_.clear();
        pending_.clear();
        flashSaves_ = 0;
    }

    // Answers every write on `port` at the speed the port is set to.
    ScriptedPort::Responder Responder(const ScriptedPort& port) {
        return [this, &port](const Bytes& written, int) {
            return Arrivals(written, BaudOf(port.Settings()));
        };
    }

    // Feeds `bytes` to the device and returns what it sends back, as the port receives it:
    // the echo of each byte and, where a unit completes, its reply, all `delayMs` after the
    // write. A late reply waits its delay after the bytes before it have arrived and comes
    // as an arrival of its own; whatever the device sends after it within the write comes
    // with it. Empty arrivals are left out. (The answer to a later write does not queue
    // behind a late reply still on its way, as it would on the pseudo-terminal.)
    std::vector<ScriptedPort::Arrival> Arrivals(const Bytes& bytes, unsigned baud = kLineBaud) {
        std::vector<ScriptedPort::Arrival> arrivals{{{}, delayMs}};
        for (const std::uint8_t byte : bytes) {
            const krv9sim::Step step = device_->Feed(byte, baud);
            pending_.push_back(byte);
            if (step.echo) arrivals.back().bytes.push_back(byte);
            if (!step.log.empty()) {
                units_.push_back({QString::fromStdString(step.log), std::move(pending_)});
                pending_.clear();
                if (onUnit) onUnit(Unit(units_.back())); // a copy: the callback may send more
            }
            if (step.replyDelayMs > 0)
                arrivals.push_back({{}, Later(arrivals.back().delayMs, step.replyDelayMs)});
            Bytes& out = arrivals.back().bytes;
            out.insert(out.end(), step.reply.begin(), step.reply.end());
            flashSaves_ += step.saveFlash ? 1 : 0;
        }
        std::erase_if(arrivals, [](const ScriptedPort::Arrival& a) { return a.bytes.empty(); });
        return arrivals;
    }

    // The same, for callers that care only about the bytes: all of them, in order.
    Bytes Exchange(const Bytes& bytes, unsigned baud = kLineBaud) {
        Bytes out;
        for (const ScriptedPort::Arrival& arrival : Arrivals(bytes, baud))
            out.insert(out.end(), arrival.bytes.begin(), arrival.bytes.end());
        return out;
    }
    Bytes Exchange(const std::string& text, unsigned baud = kLineBaud) {
        return Exchange(ToBytes(text), baud);
    }

    int delayMs = kArrivalDelayMs; // how long after a write its answer arrives
    // Runs as each unit completes, before its reply goes out (the moment to act "while the
    // device is answering").
    std::function<void(const Unit&)> onUnit;

    const std::vector<Unit>& Received() const { return units_; }
    QStringList LogLines() const {
        QStringList lines;
        for (const Unit& unit : units_)
            lines << unit.log;
        return lines;
    }
    QStringList Units(const QString& type, const QString& command = {}) const {
        return UnitsIn(LogLines(), type, command);
    }
    // Every long frame, as received.
    std::vector<Bytes> LongFrames() const { return Frames({}); }
    // The long frames of one command ("BE", "PG", "ED"), as received.
    std::vector<Bytes> Frames(const QString& command) const {
        std::vector<Bytes> frames;
        for (const Unit& unit : units_)
            if (UnitsIn({unit.log}, "LONG", command).size() == 1) frames.push_back(unit.bytes);
        return frames;
    }
    // The flash 0xC0000..0xFFFFF as the device holds it.
    std::vector<std::uint8_t> Flash() const {
        std::vector<std::uint8_t> bytes;
        bytes.reserve(krv9sim::Flash::kSize);
        for (std::uint32_t a = krv9sim::Flash::kBase; a < krv9sim::Flash::kEnd; ++a)
            bytes.push_back(flash_->At(a));
        return bytes;
    }
    // How often the device asked for its flash to be saved (after ED and END).
    int FlashSaves() const { return flashSaves_; }

private:
    static unsigned BaudOf(const std::string& settings) {
        return static_cast<unsigned>(std::stoul(settings.substr(0, settings.find(','))));
    }
    // `extraMs` after `ms`, kept within what a timer takes.
    static int Later(int ms, int extraMs) {
        return static_cast<int>(std::min<long long>(static_cast<long long>(ms) + extraMs,
                                                    std::numeric_limits<int>::max()));
    }

    std::unique_ptr<krv9sim::Flash> flash_;
    std::unique_ptr<krv9sim::Device> device_;
    std::vector<Unit> units_;
    Bytes pending_; // bytes of the unit under way
    int flashSaves_ = 0;
};

} // namespace krv9::test
