// The full sequences of the service links 0 and 1 (cmdMacro(0) and cmdMacro(1)) against the
// simulated KR-V9 on a pseudo-terminal. An image that the short data frame cannot address
// must not cost the device its flash: the sequence refuses before anything is sent. An
// image the line writer can send keeps the order connect, ERASE, write, END.
#include "BoxChecks.h"
#include "SimWindow.h"

#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

namespace krv9 {
namespace {

constexpr int kWindowMs = 300;

struct SequenceCase {
    std::int16_t index; // the link mode of the sequence
    int baudButton;     // links 0 and 1 run at 9600 or 38400 only
    const char* baud;   // as the device logs it
    const char* entry;  // the link's entry command
};
const SequenceCase kSequences[] = {{0, 0, "9600", "QX~E"}, {1, 1, "38400", "FL"}};

class ServiceSequenceTest : public test::SimWindowTest {
protected:
    void Start() {
        StartDevice();
        NewWindow(kWindowMs);
    }

    void Press(const SequenceCase& c) {
        window->optBPS[static_cast<std::size_t>(c.baudButton)]->setChecked(true);
        window->cmdMacro[static_cast<std::size_t>(c.index)]->click();
    }
};

// Every line of the built-in image lies above what the short data frame can address.
TEST_F(ServiceSequenceTest, BuiltInImageEndsInWriteFailedWithTheDeviceUntouched) {
    for (const SequenceCase& c : kSequences) {
        SCOPED_TRACE(testing::Message() << "cmdMacro(" << c.index << ")");
        Start();
        std::vector<std::string> lines;
        window->link.SetFailureSink([&](const std::string& line) { lines.push_back(line); });
        Press(c);

        test::ExpectOneResultBox(*window, *log, "Write failed.", false);
        // The box comes with the line that says which image line cannot go out, and why.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(": line C"), std::string::npos) << lines[0];
        EXPECT_TRUE(lines[0].ends_with("cannot be addressed by a 20-byte data frame")) << lines[0];
        EXPECT_TRUE(window->cmdMacro[static_cast<std::size_t>(c.index)]->isEnabled());
        sim->Stop();
        EXPECT_EQ(sim->LogLines(), QStringList{}) << "no connect, no ERASE: nothing was sent";
    }
}

// Lines 0xFF00..0xFFFF are never written by the line writer, so an image holding data
// only there runs the whole sequence without a data frame.
TEST_F(ServiceSequenceTest, ImageWithDataOnlyInTheTopLinesRunsTheWholeSequence) {
    const QString zeros(32, '0'); // bytes 4..19 of a frame built first after start-up
    for (const SequenceCase& c : kSequences) {
        SCOPED_TRACE(testing::Message() << "cmdMacro(" << c.index << ")");
        Start();
        window->image.ClearMemoryImage();
        for (std::int32_t line : {0xFF00, 0xFF41, kLastLine})
            window->image.StoreByte(line, 3, 0x5A);
        Press(c);

        test::ExpectOneResultBox(*window, *log, "FLASH Memory writing completed.", true);
        EXPECT_EQ(window->Text1->text(), "FEFF0") << "the writer ran over its whole range";
        sim->Stop();
        const QString mode = QString::number(c.index);
        const QString baud = c.baud;
        EXPECT_EQ(sim->LogLines(),
                  (QStringList{"CMD " + baud + " " + c.entry + " OK",
                               "SHORT " + baud + " " + mode + " 01010D0A" + zeros + " ERASE OK",
                               "SHORT " + baud + " " + mode + " 00000D0A" + zeros + " END OK"}));
    }
}

} // namespace
} // namespace krv9
