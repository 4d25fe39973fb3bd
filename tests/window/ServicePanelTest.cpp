// The service panel's handlers in the real window: the double-click reveal, the caption
// rule of the pin field, the port test button, the checksum box, and file loading by
// drop and by the open dialog, together with what the next Start run then writes.
#include "BoxChecks.h"
#include "ImageFigures.h"
#include "Records.h"
#include "ScriptedWindow.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

namespace krv9 {
namespace {

using test::Box;
using test::Bytes;

// Reply window handed to the scripted window; the GO test times its silent wait against it,
// allowing 20 ms of timer slack and probing the button at half of it.
constexpr int kWindowMs = 200;

// Records the order in which widgets are made visible.
class ShowRecorder : public QObject {
public:
    // Object names in the order their widgets got QEvent::ShowToParent; a show() on a widget that
    // is already visible sends no such event, so each reveal is recorded once.
    std::vector<QString> shown;

protected:
    // Returns false so every event still reaches its widget; the recorder only watches.
    // ShowToParent is used because it comes when a child is shown, whether or not the top-level
    // window is on screen.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ShowToParent) shown.push_back(watched->objectName());
        return false;
    }
};

using test::HexRecord;

// Sends synthetic events straight to the window's widgets with QApplication::sendEvent, which is
// synchronous, so each helper's effect is complete when it returns. Files written by the tests
// live in `dir` and go with the fixture.
class ServicePanelTest : public test::ScriptedWindowTest {
protected:
    ServicePanelTest() : ScriptedWindowTest(kWindowMs) {}

    void DoubleClickText1() {
        QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window->Text1, &click);
    }

    // The text argument is what the line edit inserts; keys such as Backspace are sent with empty
    // text and act only by their key code.
    void Type(Qt::Key key, const QString& text = {}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(window->txtPinNumber, &press);
    }

    // Drags `mime` over Text3 and drops it there, as the desktop delivers a drop.
    void Drop(QMimeData& mime) {
        const QPoint at(5, 5);
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window->Text3, &enter);
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window->Text3, &drop);
    }

    void DropFile(const QString& path) {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(path)});
        Drop(mime);
    }

    // Binary mode keeps the "\r\n" line ends byte for byte. The unnamed stream is destroyed, and
    // so flushed and closed, at the end of its statement, so the file is complete before the path
    // is returned.
    QString Write(const QString& name, const std::string& contents) {
        const QString path = dir.filePath(name);
        std::ofstream(path.toStdString(), std::ios::binary) << contents;
        return path;
    }

    // Clears the box log after the check, so each later check sees only the boxes its own step
    // raised.
    void ExpectBox(const QString& text, const QString& title, BoxIcon icon) {
        EXPECT_TRUE(test::OneBox(*log, text, title, icon));
        log->boxes.clear();
    }

    QTemporaryDir dir;
};

// The recorder is installed on every child before any click, and the hidden set is taken with
// isHidden, which reports only widgets explicitly hidden, not those hidden by an ancestor.
TEST_F(ServicePanelTest, FifthDoubleClickRevealsTheSevenControlsInOrder) {
    ShowRecorder recorder;
    for (QWidget* w : window->findChildren<QWidget*>())
        w->installEventFilter(&recorder);
    auto hiddenOnes = [this] {
        std::vector<QString> names;
        for (QWidget* w : window->findChildren<QWidget*>())
            if (w->isHidden()) names.push_back(w->objectName());
        return names;
    };
    const std::vector<QString> hiddenAtStart = hiddenOnes();

    // Four double-clicks only count; nothing may be shown until the fifth.
    for (int i = 1; i <= 4; ++i)
        DoubleClickText1();
    EXPECT_EQ(window->hiddenActivateCounter, 4);
    EXPECT_TRUE(recorder.shown.empty());

    DoubleClickText1();
    const std::vector<QString> seven = {"Command11",   "Command8", "Command9", "Command10",
                                        "cmdCheckSum", "txtCsStt", "txtCsStp"};
    EXPECT_EQ(recorder.shown, seven);
    std::vector<QString> stillHidden;
    for (const QString& name : hiddenAtStart)
        if (std::find(seven.begin(), seven.end(), name) == seven.end()) stillHidden.push_back(name);
    // Equality both ways: no other widget was shown, and none that was visible got hidden.
    EXPECT_EQ(hiddenOnes(), stillHidden) << "nothing else is shown";

    // Cleared so the sixth click is judged alone; the seven are already visible and must not be
    // shown again.
    recorder.shown.clear();
    DoubleClickText1();
    EXPECT_EQ(window->hiddenActivateCounter, 6);
    EXPECT_TRUE(recorder.shown.empty());
    // Text1 stays hidden yet still takes double-clicks, since sendEvent delivers to hidden widgets
    // too.
    EXPECT_TRUE(window->Text1->isHidden());
    EXPECT_TRUE(window->Frame2->isHidden());
}

// 32767 is the largest std::int16_t: the first click reaches it, the second must leave it there.
// Starting far above five, cmdCheckSum still ends up shown.
TEST_F(ServicePanelTest, CounterStopsAtTheTopOfItsRange) {
    window->hiddenActivateCounter = 32766;
    DoubleClickText1();
    DoubleClickText1();
    EXPECT_EQ(window->hiddenActivateCounter, 32767);
    EXPECT_FALSE(window->cmdCheckSum->isHidden());
}

// Before any edit the caption is "Start"; once the field holds text other than the exact word it
// reads "Orvek". Only the complete word, at the seventh letter, gives the hidden-mode caption.
TEST_F(ServicePanelTest, CaptionShowsTheHiddenModeWordLetterByLetter) {
    EXPECT_EQ(window->cmdOrvek->text(), "Start");
    const QString word = QStringLiteral("TORQUAL");
    for (int i = 0; i < word.size(); ++i) {
        SCOPED_TRACE(word.left(i + 1).toStdString());
        Type(Qt::Key(word[i].unicode()), word.mid(i, 1));
        EXPECT_EQ(window->txtPinNumber->text(), word.left(i + 1));
        EXPECT_EQ(window->cmdOrvek->text(),
                  i < 6 ? QStringLiteral("Orvek") : QStringLiteral("乙π"));
    }
    Type(Qt::Key_S, "S");
    EXPECT_EQ(window->cmdOrvek->text(), "Orvek");
    Type(Qt::Key_Backspace);
    EXPECT_EQ(window->cmdOrvek->text(), QStringLiteral("乙π"));
    Type(Qt::Key_Backspace);
    EXPECT_EQ(window->cmdOrvek->text(), "Orvek");

    for (const char* text : {"torqual", "TorQual", " TORQUAL", "TORQUAL ", "XTORQUAL", ""}) {
        SCOPED_TRACE(text);
        // Setting the word first makes each following setText a real change, so the caption
        // handler runs even for the empty string.
        window->txtPinNumber->setText("TORQUAL");
        window->txtPinNumber->setText(text);
        EXPECT_EQ(window->cmdOrvek->text(), "Orvek");
    }
}

// With the word typed, bytes 36..39 of the erase frame hold an extra entry and the 0xFF marker
// moves from 36 to 40; the blocks written then run up to kLastLine.
TEST_F(ServicePanelTest, TypedWordWidensTheNextStartRunAndEmptyingItNarrowsItAgain) {
    for (QChar c : QStringLiteral("TORQUAL"))
        Type(Qt::Key(c.unicode()), c);
    window->cmdOrvek->click();
    ExpectBox("Completed.", "OK", BoxIcon::None);
    ASSERT_EQ(device.Frames("BE").size(), 1u);
    const Bytes erase = device.Frames("BE")[0];
    EXPECT_EQ(Bytes(erase.begin() + 36, erase.begin() + 40), (Bytes{0x00, 0x0F, 0xFF, 0xFE}))
        << "a ninth erase entry";
    EXPECT_EQ(erase[40], 0xFF);
    EXPECT_EQ(device.Frames("PG").size(), test::BlocksWithData(window->image, kLastLine).size());

    window->txtPinNumber->clear();
    // Clears the device's recorded frames so the second run's erase frame is index 0 again.
    device.Reset();
    window->cmdOrvek->click();
    ExpectBox("Completed.", "OK", BoxIcon::None);
    EXPECT_EQ(device.Frames("BE")[0][36], 0xFF) << "eight entries";
    EXPECT_EQ(device.Frames("PG").size(), test::BlocksWithData(window->image).size());
}

TEST_F(ServicePanelTest, GoShowsTheAnswerAndIsDisabledWhileItWaits) {
    window->txtPinNumber->setText("12");
    const std::pair<std::string, QString> answers[] = {
        {"OK", "OK"},    {"NG", "NG"},    {"00", "L出力"}, {"01", "H出力"},
        {"02", "L入力"}, {"03", "H入力"}, {"RE", "???"},   {"XX", "???"},
    };
    for (const auto& [answer, text] : answers) {
        SCOPED_TRACE(answer);
        device.Reset({"--reply", QString::fromStdString("PORT=" + answer)});
        window->Command2->click();
        EXPECT_EQ(window->Text2->text(), text);
    }
    EXPECT_EQ(device.Units("CMD").value(0).split(' ').value(2), "QX~P123");

    // A silent device: GO stays disabled for the whole reply window, then "???".
    port->responder = nullptr;
    bool enabledDuringWait = true;
    // This timer can fire during click() only because the reply wait keeps the event loop running,
    // so it reads the button while the press is still waiting.
    QTimer::singleShot(kWindowMs / 2, [&] { enabledDuringWait = window->Command2->isEnabled(); });
    window->Text2->setText("Text2");
    QElapsedTimer clock;
    clock.start();
    window->Command2->click();
    EXPECT_GE(clock.elapsed(), kWindowMs - 20);
    EXPECT_FALSE(enabledDuringWait);
    EXPECT_TRUE(window->Command2->isEnabled());
    EXPECT_EQ(window->Text2->text(), "???");
    EXPECT_TRUE(log->boxes.empty()) << "the port test shows no box";
}

// After ClearMemoryImage every byte sums as 0xFF: E0000..FFFFF is 0x20000 bytes, 0x20000 × 0xFF =
// 0x1FE0000; C0000..FFFFF is 0x40000 bytes giving 0x3FC0000; a single byte gives FF. A stop below
// the start sums nothing and shows 0. Lower-case digits are accepted; an empty start fails the
// range check, not the hex check.
TEST_F(ServicePanelTest, ChecksumBoxShowsTheSumOrWhyThereIsNone) {
    window->image.ClearMemoryImage();
    struct Case {
        const char* start;
        const char* stop;
        const char* text;
        bool sum; // a sum comes up under "CHECK SUM"; anything else in an error box
    };
    const Case cases[] = {
        {"E0000", "FFFFF", "1FE0000", true},
        {"c0000", "fffff", "3FC0000", true},
        {"FFFFF", "E0000", "0", true},
        {"", "FFFFF", "Address out of range (C0000 - FFFFF)", false},
        {"E0000", "100000", "Address out of range (C0000 - FFFFF)", false},
        {"E0000 ", "FFFFF", "Start address is not a hexadecimal number", false},
        {"E0000", "FFFFFx", "Stop address is not a hexadecimal number", false},
        {"FFFFF", "FFFFF", "FF", true}, // still usable after the failures
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " .. " + c.stop);
        window->txtCsStt->setText(c.start);
        window->txtCsStp->setText(c.stop);
        window->cmdCheckSum->click();
        if (c.sum)
            ExpectBox(c.text, "CHECK SUM", BoxIcon::None);
        else
            ExpectBox(c.text, "Error", BoxIcon::Exclamation);
    }
}

TEST_F(ServicePanelTest, DroppedFileReplacesTheImage) {
    ASSERT_GT(test::FlaggedLines(window->image), 1) << "the built-in image holds data";
    // One S2 record: address 0x0E0410, data A1 A2 A3 A4, framed by S0 and S8 records.
    const QString path =
        Write("drop.mot", "S0030000FC\r\nS2080E0410A1A2A3A44B\r\nS804000000FB\r\n");
    DropFile(path);
    EXPECT_EQ(window->Text3->text(), path);
    EXPECT_TRUE(log->boxes.empty());
    EXPECT_EQ(test::FlaggedLines(window->image), 1) << "only the file's line holds data";
    EXPECT_TRUE(window->image.blnLinePresent[0xE041]);
    EXPECT_EQ(window->image.ByteAt(0xE0410), 0xA1);
    EXPECT_EQ(window->image.ByteAt(0xE0413), 0xA4);
    EXPECT_NE(window->cursor().shape(), Qt::WaitCursor) << "the hourglass is gone";
}

TEST_F(ServicePanelTest, DropWithoutAFileDoesNothing) {
    QMimeData text;
    text.setText(dir.filePath("drop.mot"));
    Drop(text);
    // Calling the handler directly with no URLs must be just as harmless as the text-only drop.
    window->Text3_OLEDragDrop({});
    EXPECT_EQ(window->Text3->text(), "");
    EXPECT_TRUE(test::SameImage(window->image, test::BuiltInImage()));
    EXPECT_TRUE(log->boxes.empty());
}

TEST_F(ServicePanelTest, BadFilesAreReportedInTheirBoxes) {
    const std::string good = HexRecord(0x0000, {0x11});
    bool hourglassWhileOpen = false;
    // Runs while the box is open, so it sees the cursor before the box is closed.
    log->whileOpen = [&](const Box&) {
        hourglassWhileOpen = window->cursor().shape() == Qt::WaitCursor;
    };

    const MemoryImage before = window->image;
    // The blank second line fails the load, and the good first line must not stay loaded.
    DropFile(Write("bad.hex", good + "\r\n\r\n" + good));
    ExpectBox("Error Code = 9 ; line number = 2", "Error", BoxIcon::Exclamation);
    EXPECT_TRUE(hourglassWhileOpen) << "the hourglass stays until the box is closed";
    EXPECT_NE(window->cursor().shape(), Qt::WaitCursor);
    EXPECT_TRUE(test::SameImage(window->image, before))
        << "the image is as it was, without the line before";

    // A marker byte: if the failed open cleared or replaced the image, 0xD0000 would no longer
    // read 0x42.
    window->image.StoreByte(0xD000, 0, 0x42);
    DropFile(dir.filePath("missing.hex"));
    ExpectBox("File Open Error", "ERROR", BoxIcon::Critical);
    EXPECT_EQ(window->image.ByteAt(0xD0000), 0x42) << "the image is unchanged";
    // The field shows the dropped path even though that file could not be opened.
    EXPECT_EQ(window->Text3->text(), dir.filePath("missing.hex"));

    // LoadFile returns 0 with a box for a name that cannot be opened, and 1 with no box for a
    // readable file.
    EXPECT_EQ(window->LoadFile(QString()), 0);
    ExpectBox("File Open Error", "ERROR", BoxIcon::Critical);
    EXPECT_EQ(window->LoadFile(Write("ok.hex", good)), 1);
    EXPECT_TRUE(log->boxes.empty());
}

TEST_F(ServicePanelTest, DroppedFileChangesWhatTheNextStartRunWrites) {
    // Bytes at 0xC0000 and at 0xC2010: the blocks at 0xC0000 and 0xC2000 hold data.
    DropFile(Write("two-blocks.hex", HexRecord(0x0000, {0x01, 0x02}) + "\r\n" +
                                         HexRecord(0x2010, {0x5A}) + "\r\n:00000001FF\r\n"));
    ASSERT_TRUE(log->boxes.empty());
    window->cmdOrvek->click();
    ExpectBox("Completed.", "OK", BoxIcon::None);
    const auto blocks = device.Frames("PG");
    ASSERT_EQ(blocks.size(), 2u);
    // Bytes 4..6 hold the block address 0C 00 00 and data begins at byte 7; byte 9 follows the two
    // loaded bytes and holds 0xFF, a byte the file never set.
    EXPECT_EQ(Bytes(blocks[0].begin() + 4, blocks[0].begin() + 10),
              (Bytes{0x0C, 0x00, 0x00, 0x01, 0x02, 0xFF}));
    EXPECT_EQ(Bytes(blocks[1].begin() + 4, blocks[1].begin() + 7), (Bytes{0x0C, 0x20, 0x00}));
    // Offset 0x10 into the block at 0xC2000 is 0xC2010.
    EXPECT_EQ(blocks[1][7 + 0x10], 0x5A);
}

TEST_F(ServicePanelTest, FileLoadingIsRefusedWhileADeviceOperationRuns) {
    const QString path = Write("late.hex", HexRecord(0x0000, {0x01}));
    bool dropped = false;
    // On the first erase unit seen, the drop is posted with a zero timer so it arrives from the
    // event loop while the run is still going, not from inside the device callback.
    device.onUnit = [&](const test::SimulatedKrv9::Unit& unit) {
        if (unit.log.startsWith("LONG 57600 BE") && !dropped) {
            dropped = true;
            QTimer::singleShot(0, [&] { DropFile(path); });
        }
    };
    window->cmdOrvek->click();
    ASSERT_TRUE(dropped);
    ExpectBox("Completed.", "OK", BoxIcon::None);
    const MemoryImage builtIn = test::BuiltInImage();
    EXPECT_EQ(device.Frames("PG").size(), test::BlocksWithData(builtIn).size())
        << "the run wrote the built-in image";
    EXPECT_EQ(window->Text3->text(), "");
    EXPECT_TRUE(test::SameImage(window->image, builtIn));

    DropFile(path); // once the run is over the same drop loads
    EXPECT_EQ(window->Text3->text(), path);
    EXPECT_EQ(test::FlaggedLines(window->image), 1);
    EXPECT_EQ(window->image.ByteAt(0xC0000), 0x01);
}

// Runs `answer` on the open-file dialog once it is up, again until it returns true; after
// about five seconds the dialog is cancelled and the test fails instead of hanging.
void AnswerDialog(std::function<bool(QFileDialog*)> answer, int triesLeft = 500) {
    // Polls every 10 ms, at most 500 more times, about five seconds. Each retry is a new timer,
    // not a deeper call stack. It must be scheduled before the blocking dialog call, whose own
    // modal event loop is what fires these timers.
    QTimer::singleShot(10, [answer, triesLeft] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog && answer(dialog)) return;
        if (triesLeft > 0) return AnswerDialog(answer, triesLeft - 1);
        ADD_FAILURE() << "the open dialog could not be answered";
        if (dialog) dialog->reject();
    });
}

TEST_F(ServicePanelTest, OpenDialogLoadsTheChosenFileAndACancelLoadsTheLastName) {
    const auto cancel = [](QFileDialog* dialog) {
        dialog->reject();
        return true;
    };
    // A cancel before any file was chosen loads the empty name: nothing opened or cleared.
    window->image.StoreByte(0xD000, 0, 0x42);
    AnswerDialog(cancel);
    window->OpenFileByDialog();
    ExpectBox("File Open Error", "ERROR", BoxIcon::Critical);
    EXPECT_EQ(window->Text3->text(), "");
    EXPECT_EQ(window->image.ByteAt(0xD0000), 0x42);

    const QString path = Write("chosen.hex", HexRecord(0x0030, {0x77}));
    QStringList filters;
    AnswerDialog([&](QFileDialog* dialog) {
        filters = dialog->nameFilters();
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
        // Typed into the file name box, as a user would.
        auto* fileName = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        // The name box may not exist yet when the dialog first appears; returning false tries
        // again on the next poll.
        if (!fileName) return false;
        fileName->setText(path);
        // Accepts only once the dialog reports the typed path as its selection, so the accept
        // returns that file.
        if (dialog->selectedFiles() != QStringList{path}) return false;
        static_cast<QDialog*>(dialog)->accept(); // through QDialog: public there
        return true;
    });
    window->OpenFileByDialog();
    EXPECT_EQ(filters, (QStringList{"MOT & HEX (*.mot *.hex)", "Mot Files (*.mot)",
                                    "Hex Files (*.hex)", "All Files (*)"}));
    EXPECT_EQ(window->Text3->text(), path);
    EXPECT_TRUE(log->boxes.empty());
    EXPECT_EQ(window->image.ByteAt(0xC0030), 0x77);
    // The image was cleared before loading: the marker at 0xD0000 reads 0xFF again, and only
    // 0xC0030 holds data.
    EXPECT_EQ(window->image.ByteAt(0xD0000), 0xFF) << "the file replaced the image";

    // A later cancel loads the name chosen last once more.
    window->image.StoreByte(0xD000, 0, 0x42);
    AnswerDialog(cancel);
    window->OpenFileByDialog();
    EXPECT_TRUE(log->boxes.empty());
    EXPECT_EQ(window->Text3->text(), path);
    EXPECT_EQ(window->image.ByteAt(0xD0000), 0xFF);
    EXPECT_EQ(window->image.ByteAt(0xC0030), 0x77);
}

} // namespace
} // namespace krv9
