#pragma once
// Runs the simulated KR-V9 (krv9-sim, found through KRV9_SIM) on a pseudo-terminal for
// one test and maps a COM port to it for as long as it lives. Stop() ends it, after which
// its flash and log can be read. One device per COM port at a time: end the one before
// (which puts the port's mapping back) before starting the next.

#include "DeviceLog.h"
#include "ScopedEnv.h"
#include "ToolPaths.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <optional>
#include <vector>

namespace krv9::test {

class SimDevice {
public:
    explicit SimDevice(const QStringList& faults = {}, int com = 1) {
        const QString program = QString::fromStdString(SimPath());
        QStringList args{"--flash-out", FlashPath(), "--log", LogPath()};
        args << faults;
        process_.start(program, args);
        if (!process_.waitForStarted(5000) || !process_.waitForReadyRead(5000)) return;
        slavePath_ = QString::fromUtf8(process_.readLine()).trimmed();
        comMapping_.emplace(QStringLiteral("KRV9_COM%1").arg(com).toLatin1().constData(),
                            slavePath_.toUtf8());
    }
    ~SimDevice() { Stop(); }

    bool Started() const { return !slavePath_.isEmpty(); }
    QString SlavePath() const { return slavePath_; }

    // Ends the device; it writes its flash file on the way out.
    void Stop() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished(1000);
    }

    // The flash 0xC0000..0xFFFFF as the device holds it (256 KB once stopped).
    std::vector<std::uint8_t> Flash() const {
        QFile file(FlashPath());
        if (!file.open(QIODevice::ReadOnly)) return {};
        const QByteArray bytes = file.readAll();
        return {bytes.begin(), bytes.end()};
    }

    QStringList LogLines() const {
        QFile file(LogPath());
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    // Log lines of one unit type ("CMD", "LONG", "SHORT"), optionally of one command.
    QStringList Units(const QString& type, const QString& command = {}) const {
        return UnitsIn(LogLines(), type, command);
    }

private:
    QString FlashPath() const { return dir_.filePath("flash.bin"); }
    QString LogPath() const { return dir_.filePath("device.log"); }

    QTemporaryDir dir_;
    QProcess process_;
    QString slavePath_;
    std::optional<ScopedEnv> comMapping_; // KRV9_COM<n>, as it was before, once this is gone
};

} // namespace krv9::test
