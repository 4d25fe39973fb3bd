// The KR-V9 flash writer: one window that writes its built-in firmware into the device.
#include "app/FrmMain.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    krv9::FrmMain window;
    window.show();
    return app.exec();
}
