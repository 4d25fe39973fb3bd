// The KR-V9 flash writer: one window that writes its built-in firmware into the device.
#include "app/FrmMain.h"

#include <QApplication>

#include <memory>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // On the heap: the window carries the whole record table and memory image.
    auto window = std::make_unique<krv9::FrmMain>();
    window->show();
    return app.exec();
}
