// PLACEHOLDER (to be replaced): the manual operation buttons.
#include "app/FrmMain.h"

namespace krv9 {

void FrmMain::Command1_Click() {}
void FrmMain::cmbErase_Click() {}
void FrmMain::cmbWrite_Click() {}
void FrmMain::cmbEnd_Click() {}
void FrmMain::Command4_Click() {}
void FrmMain::Command7_Click() {}
void FrmMain::Command6_Click() {}
void FrmMain::Command5_Click() {}
void FrmMain::Command11_Click() {}
void FrmMain::Command8_Click() {}
void FrmMain::Command9_Click() {}
void FrmMain::Command10_Click() {}
void FrmMain::InvokeWrite() {}

} // namespace krv9
