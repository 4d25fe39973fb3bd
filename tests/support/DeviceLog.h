#pragma once
// The simulated device's log, one line per unit it received (see krv9-sim --help):
//   CMD <baud> <text> <reply>
//   LONG <baud> <cmd> <param> <checksum> <ok|bad> <reply>
//   SHORT <baud> <mode> <40 hex digits> <ERASE|END|OK|NG|DATA> <reply>
// The same lines come from the device in process and from the program on a pseudo-terminal.

#include <QString>
#include <QStringList>

namespace krv9::test {

// The lines of one unit type ("CMD", "LONG", "SHORT"), optionally of one command (the
// text of a CMD, the two letters of a LONG).
inline QStringList UnitsIn(const QStringList& log, const QString& type,
                           const QString& command = {}) {
    QStringList out;
    for (const QString& line : log) {
        const QStringList f = line.split(' ');
        if (f.value(0) == type && (command.isEmpty() || f.value(2) == command)) out << line;
    }
    return out;
}

} // namespace krv9::test
