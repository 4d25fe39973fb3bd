// PLACEHOLDER (to be replaced): port test, checksum, file loading, hidden controls.
#include "app/FrmMain.h"

namespace krv9 {

void FrmMain::Command2_Click() {}
void FrmMain::cmdCheckSum_Click() {}
void FrmMain::Text3_OLEDragDrop(const QStringList&) {}
void FrmMain::OpenFileByDialog() {}
void FrmMain::ShowOpenDialog() {}
std::uint8_t FrmMain::LoadFile(const QString&) { return 0; }
void FrmMain::Text1_DblClick() {}
void FrmMain::txtPinNumber_Change() {}

} // namespace krv9
