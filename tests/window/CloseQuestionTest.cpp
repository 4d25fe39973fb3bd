// Closing the window: at once when nothing runs; during a device operation only after a
// question, whose answer either lets the operation go on untouched or ends it through
// its error path with the port closed and no result box. Also the real question box:
// its default and Escape answer is to go on.
#include "BoxChecks.h"
#include "ScriptedWindow.h"

#include "app/MessageBoxes.h"
#include "frames/LongFrames.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace krv9 {
namespace {

using test::Bytes;

constexpr int kWindowMs = 100;
// The close request comes as this block is about to be written, well inside the run.
constexpr std::int32_t kCloseAtLine = kFirstLine + 3 * kLinesPerBlock;

class CloseQuestionTest : public test::ScriptedWindowTest {
protected:
    CloseQuestionTest() : ScriptedWindowTest(kWindowMs) {}

    // What an uninterrupted Start run sends, byte for byte.
    std::vector<Bytes> UninterruptedRun() {
        Reset();
        window->cmdOrvek->click();
        EXPECT_EQ(log->boxes.size(), 1u);
        std::vector<Bytes> writes = port->writes;
        Reset();
        return writes;
    }

    // Asks the window to close, through the event loop as a window manager would, once
    // the bar reaches kCloseAtLine.
    void RequestCloseMidRun() {
        QObject::connect(window->bar, &QProgressBar::valueChanged, window.get(), [this](int v) {
            if (v == kCloseAtLine) QTimer::singleShot(0, window.get(), [this] { window->close(); });
        });
    }

    void ExpectTheCloseQuestion() {
        ASSERT_EQ(log->questions.size(), 1u);
        const Question& question = log->questions[0];
        EXPECT_EQ(question.title, "KR-V9");
        EXPECT_TRUE(question.text.contains("device operation is running"));
        EXPECT_TRUE(question.text.contains("flash incomplete"));
        EXPECT_NE(question.goAhead, question.holdBack);
    }
};

TEST_F(CloseQuestionTest, WithNothingRunningTheWindowClosesAtOnce) {
    // As the window opens, and again after a run has ended.
    for (const bool afterRun : {false, true}) {
        SCOPED_TRACE(afterRun ? "after a run" : "as opened");
        Reset();
        if (afterRun) window->cmdOrvek->click();
        EXPECT_TRUE(window->close());
        EXPECT_FALSE(window->isVisible());
        EXPECT_TRUE(log->questions.empty());
        EXPECT_EQ(log->boxes.size(), afterRun ? 1u : 0u);
        EXPECT_FALSE(port->PortOpen());
    }
}

TEST_F(CloseQuestionTest, ACloseRequestMidRunAsksOnceAndTheAnswerDecides) {
    const std::vector<Bytes> uninterrupted = UninterruptedRun();
    struct Case {
        const char* name;
        Answer answer;
        bool runGoesOn;
        int answeredAfterMs; // how long the question stays open, events running
    };
    const Case cases[] = {
        {"go on", Answer::HoldBack, true, 0},
        // Longer than a whole reply window: the wait must not lose a try to the question.
        {"go on after a long look", Answer::HoldBack, true, 3 * kWindowMs},
        {"close anyway", Answer::GoAhead, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        log->answer = c.answer;
        RequestCloseMidRun();
        bool asked = false;
        log->whileAsking = [&](const Question&) {
            // The operation waits for the answer with its port open, the window stays,
            // and another request meanwhile adds no second question.
            EXPECT_TRUE(port->PortOpen());
            EXPECT_TRUE(window->isVisible());
            QCloseEvent again;
            QCoreApplication::sendEvent(window.get(), &again);
            EXPECT_FALSE(again.isAccepted());
            QElapsedTimer open;
            open.start();
            while (open.elapsed() < c.answeredAfterMs)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            asked = true;
        };
        window->cmdOrvek->click();
        EXPECT_TRUE(asked);
        ExpectTheCloseQuestion();
        EXPECT_FALSE(port->PortOpen());
        EXPECT_EQ(port->opens, port->closes);
        if (c.runGoesOn) {
            // Nothing of the run changed: the same bytes, the one result box.
            EXPECT_EQ(port->writes, uninterrupted);
            EXPECT_TRUE(test::OneResultBox(*log, "Completed.", true));
            EXPECT_TRUE(window->isVisible());
            EXPECT_TRUE(window->cmdOrvek->isEnabled());
            EXPECT_FALSE(window->bar->isVisible());
        } else {
            // The run stopped where it was asked to: no further frame, no end frame,
            // nobody left to read a box.
            ASSERT_LT(port->writes.size(), uninterrupted.size());
            EXPECT_TRUE(
                std::equal(port->writes.begin(), port->writes.end(), uninterrupted.begin()));
            EXPECT_TRUE(log->boxes.empty());
            EXPECT_FALSE(window->isVisible());
        }
    }
}

// Closing anyway while a 1032-byte frame is on its way: the frame goes out whole, so the
// device is never left holding half a frame that would swallow the next Start's model
// check, and no further frame follows.
TEST_F(CloseQuestionTest, ClosingAnywayMidFrameLeavesOnlyWholeFramesOnTheLine) {
    const std::size_t firstHalf = kLongFirstWrite;
    const std::size_t secondHalf = kLongFrameSize - kLongFirstWrite;
    struct Case {
        const char* name;
        std::size_t closeAtWriteOf; // the close comes as a write of this size goes out
        int nth;                    // ... for the nth time: the nth long frame
    };
    const Case cases[] = {
        {"between the erase frame's two writes", firstHalf, 1},
        {"between a block's two writes", firstHalf, 5},
        {"while a block's reply is awaited", secondHalf, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        log->answer = Answer::GoAhead;
        int seen = 0;
        port->responder = [this, &c, &seen, device = port->responder](const Bytes& written,
                                                                      int index) {
            if (written.size() == c.closeAtWriteOf && ++seen == c.nth)
                QTimer::singleShot(0, window.get(), [this] { window->close(); });
            return device(written, index);
        };
        window->cmdOrvek->click();

        ExpectTheCloseQuestion();
        EXPECT_FALSE(window->isVisible());
        EXPECT_FALSE(port->PortOpen());
        EXPECT_TRUE(log->boxes.empty());
        // Every byte written belongs to a unit the device completed, and the frame that was
        // on its way when the window closed is the last one.
        std::size_t written = 0;
        for (const Bytes& w : port->writes)
            written += w.size();
        std::size_t whole = 0;
        for (const test::SimulatedKrv9::Unit& unit : device.Received())
            whole += unit.bytes.size();
        EXPECT_EQ(written, whole);
        EXPECT_EQ(device.LongFrames().size(), static_cast<std::size_t>(c.nth));
        EXPECT_TRUE(device.LogLines().last().startsWith("LONG")) << device.LogLines().last().toStdString();
    }
}

// The real question box: the buttons, and which answer each key gives.
TEST(QtQuestionBox, GoingOnIsTheDefaultAndTheEscapeAnswer) {
    const Question question{"Text of the question", "KR-V9", "&Close anyway", "&Go on"};
    struct Case {
        const char* name;
        Qt::Key key;
        Answer answer;
    };
    const Case cases[] = {
        {"Escape", Qt::Key_Escape, Answer::HoldBack},
        {"Return", Qt::Key_Return, Answer::HoldBack},
        {"the mnemonic of closing", Qt::Key_C, Answer::GoAhead},
    };
    QWidget parent;
    QtMessageBoxes boxes(&parent);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Should the key not answer, the box is closed rather than left waiting.
        QTimer rescue;
        rescue.setSingleShot(true);
        QObject::connect(&rescue, &QTimer::timeout, [] {
            if (QWidget* box = QApplication::activeModalWidget()) box->close();
        });
        rescue.start(2000);
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            seen = true;
            EXPECT_EQ(box->windowTitle(), "KR-V9");
            EXPECT_EQ(box->text(), "Text of the question");
            ASSERT_EQ(box->buttons().size(), 2);
            EXPECT_EQ(box->defaultButton()->text(), "&Go on");
            EXPECT_EQ(box->escapeButton()->text(), "&Go on");
            QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
            QCoreApplication::sendEvent(box, &press);
        });
        EXPECT_EQ(boxes.Ask(question), c.answer);
        EXPECT_TRUE(seen);
    }
}

} // namespace
} // namespace krv9
