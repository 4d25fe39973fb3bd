// Times one Start run of the real window against whatever device COM1 leads to (the
// benchmark script puts a paced krv9-sim there) and compares it with the time the line
// itself needs for the bytes that were exchanged.
//
// Prints: wall time, bytes sent and received, the line-rate bound, their ratio, and the
// writer's CPU time as a share of the wall time.

#include "app/FrmMain.h"
#include "device/QtSerialPort.h"

#include <QApplication>
#include <QPushButton>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

// The real port, counting the bytes that pass.
class CountingPort : public krv9::SerialPort {
public:
    std::int64_t sent = 0;
    std::int64_t received = 0;

    void SetSettings(const std::string& s) override { port_.SetSettings(s); }
    std::string Settings() const override { return port_.Settings(); }
    void SetCommPort(std::int16_t n) override { port_.SetCommPort(n); }
    bool PortOpen() const override { return port_.PortOpen(); }
    void SetPortOpen(bool open) override { port_.SetPortOpen(open); }
    using SerialPort::Output;
    void Output(std::span<const std::uint8_t> bytes) override {
        port_.Output(bytes);
        sent += static_cast<std::int64_t>(bytes.size());
    }
    std::int16_t InBufferCount() override { return port_.InBufferCount(); }
    std::vector<std::uint8_t> Input() override {
        auto bytes = port_.Input();
        received += static_cast<std::int64_t>(bytes.size());
        return bytes;
    }

private:
    krv9::QtSerialPort port_;
};

class ResultBox : public krv9::MessageBoxes {
public:
    QString text;
    void Show(const QString& t, const QString&, krv9::BoxIcon) override { text = t; }
    krv9::Answer Ask(const krv9::Question&) override { return krv9::Answer::HoldBack; }
};

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The line rate the device paces at: the writer's 57600 baud times the simulator's factor.
    const double lineRate = 57600.0 * (argc > 1 ? std::atof(argv[1]) : 1.0);

    auto port = std::make_unique<CountingPort>();
    CountingPort* counter = port.get();
    auto box = std::make_unique<ResultBox>();
    ResultBox* result = box.get();
    krv9::FrmMain window(std::move(port), std::move(box));

    const double cpuBefore = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    window.cmdOrvek->click();
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = CpuSeconds() - cpuBefore;

    // The device's output (echo of every byte plus its replies) is the longer stream and
    // cannot arrive faster than 10 bits per byte at the line rate.
    const double bound = static_cast<double>(counter->received) * 10.0 / lineRate;
    std::printf("result          %s\n", qPrintable(result->text));
    std::printf("bytes sent      %lld\n", static_cast<long long>(counter->sent));
    std::printf("bytes received  %lld\n", static_cast<long long>(counter->received));
    std::printf("wall time       %.3f s\n", wall);
    std::printf("line-rate bound %.3f s (%.0f baud, 10 bits per byte)\n", bound, lineRate);
    std::printf("ratio           %.3f\n", wall / bound);
    std::printf("writer CPU      %.3f s = %.1f %% of wall time\n", cpu, 100.0 * cpu / wall);
    return result->text == "Completed." ? 0 : 1;
}
