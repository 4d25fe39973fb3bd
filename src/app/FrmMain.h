#pragma once
// The writer's one window. It owns every control, the memory image, the record table and
// the serial link, and wires the window's events to the device operations. The protocol
// itself lives in device/ and service/.
//
// Handlers are spread over a few files by area: FrmMain.cpp (start-up, port menu, timer,
// window plumbing, the close question), FrmMainLayout.cpp (the table of the controls and
// the menu), FrmMainStart.cpp (the Start road and the full sequences),
// FrmMainService.cpp (the manual buttons) and FrmMainPanel.cpp (port test, checksum,
// file loading, hidden reveal).

#include "app/Controls.h"
#include "app/MessageBoxes.h"
#include "device/FlashLink.h"
#include "device/Link.h"
#include "device/Panel.h"
#include "device/ReplyTimer.h"
#include "device/SerialPort.h"
#include "files/Checksum.h"
#include "firmware/FirmwareRecords.h"
#include "image/MemoryImage.h"
#include "service/PortTest.h"
#include "service/ServiceLink.h"

#include <QMainWindow>

#include <array>
#include <memory>

class QAction;
class QFrame;
class QGroupBox;
class QLabel;
class QMenu;
class QMimeData;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTextEdit;

namespace krv9 {

class FrmMain : public QMainWindow, public Panel {
    Q_OBJECT
public:
    // The port, the boxes and the reply window can be replaced (tests); by default the
    // real serial port, QMessageBox and the 5-second window are used.
    explicit FrmMain(std::unique_ptr<SerialPort> port = nullptr,
                     std::unique_ptr<MessageBoxes> boxes = nullptr,
                     int replyWindowMs = ReplyTimer::kReplyWindowMs);
    ~FrmMain() override;

    // Window size in twips and the conversion to pixels at the screen's DPI.
    static constexpr int kTwipsPerInch = 1440;
    static constexpr int kClientWidthTwips = 2400;
    static constexpr int kClientHeightTwips = 1665;
    int TwipsToPixels(int twips) const;

    // --- start-up, port menu, timer --------------------------------------------------
    void Form_Load();
    void mnuCom_Click(std::int16_t Index);
    std::int16_t GetCOM() const override;
    void Timer1_Timer();

    // --- the Start road and the full sequences ----------------------------------------
    void cmdOrvek_Click();
    void cmdMacro_Click(std::int16_t Index);

    // --- manual buttons ---------------------------------------------------------------
    void Command1_Click();
    void cmbErase_Click();
    void cmbWrite_Click();
    void cmbEnd_Click();
    void Command4_Click();
    void Command7_Click();
    void Command6_Click();
    void Command5_Click();
    void Command11_Click();
    void Command8_Click();
    void Command9_Click();
    void Command10_Click();
    void InvokeWrite();

    // --- port test, checksum, file loading, hidden controls ----------------------------
    void Command2_Click();
    void cmdCheckSum_Click();
    void Text3_OLEDragDrop(const QStringList& files);
    void OpenFileByDialog();
    void ShowOpenDialog();
    std::uint8_t LoadFile(const QString& strPath);
    void Text1_DblClick();
    void txtPinNumber_Change();

    // --- Panel: what the device operations read and write of the window ----------------
    bool OptBpsSelected(int index) const override;
    bool PortOptionSelected(int index) const override;
    std::string PinNumberText() const override;
    void SetStatusText(const std::string& text) override;
    void SetBarValue(std::int32_t value) override;
    bool CloseRequested() const override { return closeRequested_; }

    // --- window-level state ----------------------------------------------------------
    std::int16_t hiddenActivateCounter = 0; // double-clicks on Text1 since the window opened
    MemoryImage image;                      // intImageData, blnLinePresent, intParseError
    FirmwareRecords records;                // strRecordLines, lngRecordLineCount
    DumpLines dumpLines;                    // strDumpLines
    FrameBuffers frames;                    // bytShortFrame, bytPrefixedFrame, bytLongFrame
    SerialPort& MSComm1() { return *port_; }

private:
    // Declared ahead of the link, which is built on the port.
    std::unique_ptr<SerialPort> port_;
    std::unique_ptr<MessageBoxes> boxes_;

public:
    ReplyTimer Timer1;
    Link link;
    FlashLink flash;
    ServiceLink service;
    PortTest portTest;

    // --- controls (names as the window has always used them) ---------------------------
    QProgressBar* bar = nullptr;
    FileDropLineEdit* Text3 = nullptr;
    QPushButton* cmdOrvek = nullptr;
    QGroupBox* Frame2 = nullptr;
    std::array<QRadioButton*, 4> port{};
    QLineEdit* txtPinNumber = nullptr;
    QPushButton* Command2 = nullptr;
    QGroupBox* Frame1 = nullptr;
    std::array<QRadioButton*, 3> optBPS{};
    QLineEdit* txtCFG1 = nullptr;
    QLineEdit* txtCFG0 = nullptr;
    QPushButton* Command11 = nullptr;
    QPushButton* Command10 = nullptr;
    QPushButton* Command9 = nullptr;
    QPushButton* Command8 = nullptr;
    std::array<QPushButton*, 3> cmdMacro{};
    QPushButton* Command7 = nullptr;
    QPushButton* Command6 = nullptr;
    QPushButton* Command5 = nullptr;
    QPushButton* Command4 = nullptr;
    QLineEdit* txtCsStp = nullptr;
    QLineEdit* txtCsStt = nullptr;
    QPushButton* cmdCheckSum = nullptr;
    QLineEdit* Text2 = nullptr;
    QPushButton* Command1 = nullptr;
    DoubleClickLineEdit* Text1 = nullptr;
    QTextEdit* txtMemory = nullptr;
    QPushButton* cmbEnd = nullptr;
    QPushButton* cmbWrite = nullptr;
    QPushButton* cmbErase = nullptr;
    QLabel* Label1 = nullptr;
    QFrame* Line1 = nullptr;
    QLabel* Label4 = nullptr;
    QMenu* mnuSetting = nullptr;
    QMenu* mnuPort = nullptr;
    std::array<QAction*, kLastComPort + 1> mnuCom{}; // indexed 1..16; element 0 unused

    // True while a device operation runs; a second one is refused meanwhile.
    bool DeviceBusy() const { return busy_; }

protected:
    // Closes at once when nothing runs; during a device operation it asks first.
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();
    void BuildMenu();
    void WireEvents();
    // The full sequence of a link mode (connect, erase, write, end) with its one result box.
    void RunMacroSequence(std::int16_t Index);
    // Places a control at a twip rectangle of its container and remembers the twips.
    void Place(QWidget* control, int left, int top, int width, int height);

    // One device operation at a time: runs `operation` unless another is running.
    // Returns false when it was refused. Once it returns, a close asked for during
    // the operation goes ahead.
    template <typename Operation> bool RunExclusive(Operation&& operation);

    // One result box in the success (no icon, "OK") or failure (exclamation, "NG") style.
    void ShowResult(bool success, const QString& text);
    void ShowBox(const QString& text, const QString& title, BoxIcon icon);
    // A manual button's run: its guard (disabled button, or the hourglass), one device
    // operation, the result box, guard off. Defined and used in FrmMainService.cpp.
    template <typename Operation>
    void RunManualButton(QPushButton* button, bool hourglass, std::int16_t successCode,
                         const char* successText, const char* failureText, Operation&& operation);

    bool busy_ = false;
    bool closeRequested_ = false; // the user chose to close during a device operation
    bool askingToClose_ = false;  // the close question is open
};

template <typename Operation> bool FrmMain::RunExclusive(Operation&& operation) {
    if (busy_) return false;
    busy_ = true;
    operation();
    busy_ = false;
    if (closeRequested_) close();
    return true;
}

} // namespace krv9
