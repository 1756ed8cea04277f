// Which key events are a held key's repeats: those Qt marks, a press of a
// key that is still down, marked or not, and the unmarked release and press
// of one instant that X11 sends for a repeat Qt failed to mark. A key is
// down until its release, until the keyboard leaves the program, or once
// the window that had its press is hidden with no window opened since; a
// press after any of them is fresh. A window opened over the one that had
// the press, or in its place, lets no key go.

#include "ui/common/held_keys.h"

#include <gtest/gtest.h>

#include <QEvent>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

enum class Happens { press, release, keyboardLeft, windowHidden, windowShown };

struct HeldKeyEvent {
    Happens what;
    int key;
    bool marked;
    std::uint64_t timestamp;
    // The window the event came to.
    HeldKeyRepeats::Window window = 0;
};

HeldKeyEvent heldPress(std::uint64_t at, int key = Qt::Key_Space, bool marked = false) {
    return {Happens::press, key, marked, at};
}

HeldKeyEvent heldRelease(std::uint64_t at, int key = Qt::Key_Space, bool marked = false) {
    return {Happens::release, key, marked, at};
}

// The same, coming to the window `window`.
HeldKeyEvent in(HeldKeyRepeats::Window window, HeldKeyEvent event) {
    event.window = window;
    return event;
}

// No window of the program has the keyboard any more; no key event, so
// the row expects false for it.
HeldKeyEvent keyboardLeft() {
    return {Happens::keyboardLeft, 0, false, 0};
}

// The window `window` is hidden or closed; no key event either.
HeldKeyEvent windowHidden(HeldKeyRepeats::Window window) {
    return {Happens::windowHidden, 0, false, 0, window};
}

// A window of the program opens.
HeldKeyEvent windowShown() {
    return {Happens::windowShown, 0, false, 0};
}

// The windows of the rows: the program's main window, and a dialog or list
// opened over it.
constexpr HeldKeyRepeats::Window kMain = 1;
constexpr HeldKeyRepeats::Window kOver = 2;

struct HeldKeysRow {
    const char* name;
    std::vector<HeldKeyEvent> events;
    std::vector<bool> repeats;
    friend void PrintTo(const HeldKeysRow& row, std::ostream* os) { *os << row.name; }
};

class HeldKeyRepeatsTest : public testing::TestWithParam<HeldKeysRow> {};

TEST_P(HeldKeyRepeatsTest, TellsRepeatsFromFreshPresses) {
    const HeldKeysRow& row = GetParam();
    HeldKeyRepeats repeats;
    std::vector<bool> found;
    for (const HeldKeyEvent& event : row.events) {
        if (event.what == Happens::keyboardLeft) {
            repeats.keyboardLeft();
            found.push_back(false);
            continue;
        }
        if (event.what == Happens::windowHidden) {
            repeats.windowHidden(event.window);
            found.push_back(false);
            continue;
        }
        if (event.what == Happens::windowShown) {
            repeats.windowShown();
            found.push_back(false);
            continue;
        }
        found.push_back(repeats.isRepeat(event.what == Happens::press ? QEvent::KeyPress : QEvent::KeyRelease,
                                         event.key, event.marked, event.timestamp, event.window));
    }
    EXPECT_EQ(found, row.repeats);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, HeldKeyRepeatsTest,
    testing::Values(
        HeldKeysRow{"MarkedByQt",
                    {heldPress(1000), heldRelease(1660, Qt::Key_Space, true), heldPress(1660, Qt::Key_Space, true),
                     heldRelease(2000)},
                    {false, true, true, false}},
        HeldKeysRow{"UnmarkedPairsOfOneInstant",
                    {heldPress(1000), heldRelease(1660), heldPress(1660), heldRelease(1700), heldPress(1700),
                     heldRelease(2000)},
                    {false, false, true, false, true, false}},
        HeldKeysRow{"PressAMillisecondAfterTheRelease", {heldRelease(1660), heldPress(1661)}, {false, true}},
        HeldKeysRow{"PressTwoMillisecondsAfterTheRelease", {heldRelease(1660), heldPress(1662)}, {false, false}},
        HeldKeysRow{"ATapAfterATap", {heldPress(1000), heldRelease(1080), heldPress(1200)}, {false, false, false}},
        HeldKeysRow{"AnotherKeyAtTheSameInstant",
                    {heldRelease(1660, Qt::Key_Space), heldPress(1660, Qt::Key_Return)},
                    {false, false}},
        HeldKeysRow{"AnotherKeyReleasedBetween",
                    {heldRelease(1660, Qt::Key_Space), heldRelease(1660, Qt::Key_Shift), heldPress(1660)},
                    {false, false, false}},
        HeldKeysRow{"PressBeforeTheRelease", {heldRelease(1660), heldPress(1659)}, {false, false}},
        HeldKeysRow{"UnmarkedPressesWithNoReleaseBetween",
                    {heldPress(1000), heldPress(1660), heldPress(1700), heldPress(1740), heldRelease(2000),
                     heldPress(2200)},
                    {false, true, true, true, false, false}},
        HeldKeysRow{"MarkedPressesWithNoReleaseBetween",
                    {heldPress(1000), heldPress(1660, Qt::Key_Space, true), heldPress(1700, Qt::Key_Space, true),
                     heldRelease(2000), heldPress(2200)},
                    {false, true, true, false, false}},
        HeldKeysRow{"AMarkedReleaseKeepsTheKeyDown",
                    {heldPress(1000), heldRelease(1660, Qt::Key_Space, true), heldPress(1660, Qt::Key_Space, true),
                     heldPress(1700)},
                    {false, true, true, true}},
        HeldKeysRow{"AnotherKeyDownMeanwhile",
                    {heldPress(1000, Qt::Key_Space), heldPress(1100, Qt::Key_Return), heldPress(1200, Qt::Key_Space),
                     heldRelease(1300, Qt::Key_Return), heldPress(1400, Qt::Key_Return)},
                    {false, false, true, false, false}},
        HeldKeysRow{"APressAfterTheKeyboardLeftAndCameBack",
                    {heldPress(1000), keyboardLeft(), heldPress(5000), heldPress(5660)},
                    {false, false, false, true}},
        HeldKeysRow{"ProgramsPressesWithNoReleaseBetween",
                    {heldPress(0, Qt::Key_Return), heldPress(0, Qt::Key_Return), heldRelease(0, Qt::Key_Return),
                     heldPress(0, Qt::Key_Return)},
                    {false, true, false, false}},
        // Return closed the dialog at its press, and its release went to
        // no window of the program: the next press, after a pause no
        // repeat makes, is fresh.
        HeldKeysRow{"APressAfterTheWindowOfThePressWasHidden",
                    {in(kOver, heldPress(1000, Qt::Key_Return)), windowHidden(kOver),
                     in(kMain, heldPress(2100, Qt::Key_Return)), in(kMain, heldRelease(2180, Qt::Key_Return)),
                     in(kMain, heldPress(2400, Qt::Key_Return))},
                    {false, false, false, false, false}},
        // Still held: its repeats come as presses alone, the first within
        // the wait before repeating, the rest close after.
        HeldKeysRow{"PressesAloneAfterTheWindowOfThePressWasHidden",
                    {in(kOver, heldPress(1000, Qt::Key_Return)), windowHidden(kOver),
                     in(kMain, heldPress(1660, Qt::Key_Return)), in(kMain, heldPress(1700, Qt::Key_Return)),
                     in(kMain, heldRelease(2000, Qt::Key_Return)), in(kMain, heldPress(2200, Qt::Key_Return))},
                    {false, false, true, true, false, false}},
        // Still held after its window closed: the repeats the window system
        // marks, or sends as a release and a press of one instant, stay
        // repeats.
        HeldKeysRow{"MarkedRepeatsAfterTheWindowOfThePressWasHidden",
                    {in(kOver, heldPress(1000, Qt::Key_Return)), windowHidden(kOver),
                     in(kMain, heldPress(1660, Qt::Key_Return, true)), in(kMain, heldRelease(2000, Qt::Key_Return))},
                    {false, false, true, false}},
        HeldKeysRow{"UnmarkedPairsAfterTheWindowOfThePressWasHidden",
                    {in(kOver, heldPress(1000, Qt::Key_Return)), windowHidden(kOver),
                     in(kMain, heldRelease(1660, Qt::Key_Return)), in(kMain, heldPress(1660, Qt::Key_Return))},
                    {false, false, false, true}},
        // A dialog or list the press opened takes the repeats; it closes
        // (by another key, or the pointer), and the key is still down.
        HeldKeysRow{"AWindowOpenedOverThePressLetsNoKeyGo",
                    {in(kMain, heldPress(1000)), in(kOver, heldPress(1660)), in(kOver, heldPress(1700)),
                     windowHidden(kOver), in(kMain, heldPress(1740)), in(kMain, heldRelease(2000)),
                     in(kMain, heldPress(2200))},
                    {false, true, true, false, true, false, false}},
        // A list's entry chosen at the press closes the list and opens a
        // dialog in its place: the dialog takes the held key's repeats.
        HeldKeysRow{"AWindowOpenedInPlaceOfTheHiddenOneKeepsTheKey",
                    {in(kOver, heldPress(1000)), windowHidden(kOver), windowShown(), in(kMain, heldPress(1660)),
                     in(kMain, heldPress(1700)), in(kMain, heldRelease(2000)), in(kMain, heldPress(2200))},
                    {false, false, false, true, true, false, false}},
        HeldKeysRow{"AnotherWindowHiddenLetsNoKeyGo",
                    {in(kMain, heldPress(1000, Qt::Key_Return)), in(kMain, heldPress(1200, Qt::Key_Space)),
                     windowHidden(kOver), in(kMain, heldPress(1660, Qt::Key_Return)),
                     in(kMain, heldPress(1660, Qt::Key_Space))},
                    {false, false, false, true, true}},
        // Only the keys the hidden window had: one pressed on the window
        // below stays down.
        HeldKeysRow{"OnlyTheKeysOfTheHiddenWindowGo",
                    {in(kMain, heldPress(1000, Qt::Key_Shift)), in(kOver, heldPress(1100, Qt::Key_Return)),
                     windowHidden(kOver), in(kMain, heldPress(2400, Qt::Key_Return)),
                     in(kMain, heldPress(2400, Qt::Key_Shift))},
                    {false, false, false, false, true}},
        // QTest::keyClick twice: every event at 0.
        HeldKeysRow{"WithoutTimestamps",
                    {heldPress(0, Qt::Key_Return), heldRelease(0, Qt::Key_Return), heldPress(0, Qt::Key_Return),
                     heldRelease(0, Qt::Key_Return)},
                    {false, false, false, false}}),
    [](const testing::TestParamInfo<HeldKeysRow>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mivor::ui
