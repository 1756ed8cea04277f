// The practice kit: the pager under both sliders, the phrase card's menu and
// details, the "I forgot" button and the deferred disabled look.

#include "ui/practice/deferred_disable_style.h"
#include "ui/practice/i_forgot_button.h"
#include "ui/practice/practice_pager.h"
#include "ui/practice/practice_phrase_card.h"
#include "ui/practice/practice_phrase_card_slider.h"
#include "ui/practice/practice_task_slider.h"

#include "core/app_logger.h"
#include "ui/common/fitted_text.h"
#include "ui/common/phrase_metrics_section.h"

#include "../common/manual_ui_timers.h"
#include "../support/screen_world.h"
#include "../support/settle.h"
#include "../support/window_manager.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPointingDevice>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace mivor::ui {
namespace {

using namespace std::chrono_literals;

// Built once and kept for the process, so every call returns the same pointer. Its device type is
// Mouse, and it has one touch point and three buttons.
const QPointingDevice* mouse() {
    static const QPointingDevice device(QStringLiteral("test mouse"), 9001, QInputDevice::DeviceType::Mouse,
                                        QPointingDevice::PointerType::Generic,
                                        QInputDevice::Capability::Position | QInputDevice::Capability::Scroll, 1, 3);
    return &device;
}

// Same shape as the mouse but with type TouchPad and a finger pointer; the wheel tests expect the
// pager to page only for the mouse.
const QPointingDevice* touchpad() {
    static const QPointingDevice device(QStringLiteral("test touchpad"), 9002, QInputDevice::DeviceType::TouchPad,
                                        QPointingDevice::PointerType::Finger,
                                        QInputDevice::Capability::Position | QInputDevice::Capability::Scroll, 2, 0);
    return &device;
}

// One notch downwards on `target`'s middle; true when it was accepted.
bool turnWheel(QWidget* target, Qt::KeyboardModifiers modifiers, const QPointingDevice* device, int y = -120) {
    // The event sits at the target's centre in local coordinates, with the global point mapped
    // from it. pixelDelta is empty and angleDelta holds y, where -120 is one standard notch down
    // and 120 one notch up.
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, y), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false, Qt::MouseEventNotSynthesized, device);
    QApplication::sendEvent(target, &event);
    // Reads acceptance after delivery, so false means the receiver ignored the turn.
    return event.isAccepted();
}

// Page 0 holds the loading AI plaque and page p, for p from 1 to 10, holds HardCodedTaskPlaque{p -
// 1}; this is why the fill test reads kPracticeTaskTexts at page - 1.
std::vector<TaskPlaque> elevenPlaques() {
    std::vector<TaskPlaque> plaques{AiTaskPlaque::loading()};
    for (int index = 0; index < 10; ++index) {
        plaques.emplace_back(HardCodedTaskPlaque{index});
    }
    return plaques;
}

// A task slider of eleven plaques over a tall area that scrolls.
class PracticeWheelTest : public testing::Test {
protected:
    // The slider sits above a 2000 px widget inside a 300 px high area, so the outer area has room
    // to scroll and the wheel tests can see whether a turn reached it.
    PracticeWheelTest() {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        m_slider = new PracticeTaskSlider;
        column->addWidget(m_slider);
        auto* tall = new QWidget;
        tall->setFixedHeight(2000);
        column->addWidget(tall);
        m_outer.setWidget(content);
        m_outer.setWidgetResizable(true);
        m_outer.resize(400, 300);
        m_slider->setPlaques(elevenPlaques());
        m_slider->setController(m_controller);
        m_outer.show();
        test::settle(5);
    }

    PracticePager& pager() const { return *m_slider->pager(); }

    // Owns the content widget through setWidget; m_slider points into that tree and stays valid as
    // long as the fixture does.
    QScrollArea m_outer;
    PracticeTaskSlider* m_slider = nullptr;
    // A default controller starts on page 0, the page every wheel test begins from.
    std::shared_ptr<PracticePageController> m_controller = std::make_shared<PracticePageController>();
};

// New plaques build the page in sight and its two neighbours in the call,
// the rest a turn of the event loop each; once settled every page shows
// what a build of all at once would.
struct PlaqueFillCase {
    const char* name;
    int shownPage;
    // Pages for which pageBuilt is already true when setController returns, before the event loop
    // has turned.
    std::vector<int> builtInTheCall;
};

class PracticeTaskFillTest : public testing::TestWithParam<PlaqueFillCase> {};

// setPlaques runs while the pager is still on page 0, building pages 0 and 1; setController then
// builds the shown page and its neighbours. Trace for Middle: 0 and 1, then 3, 4 and 5. For Last,
// page 10 has only 9 as a neighbour, giving 0, 1, 9, 10.
TEST_P(PracticeTaskFillTest, ThePageInSightAndItsNeighboursComeFirstTheRestFollow) {
    QWidget window;
    auto* slider = new PracticeTaskSlider(nullptr, &window);
    slider->setGeometry(0, 0, 400, PracticeTaskSlider::kHeight);
    window.resize(400, 200);
    window.show();
    test::settle(5);

    slider->setPlaques(elevenPlaques());
    // The controller carries the page to show, so the slider moves there as it takes the
    // controller.
    slider->setController(std::make_shared<PracticePageController>(GetParam().shownPage));
    std::vector<int> built;
    for (int page = 0; page < 11; ++page) {
        if (slider->pageBuilt(page)) {
            built.push_back(page);
        }
    }
    EXPECT_EQ(built, GetParam().builtInTheCall);
    // The page in sight draws its plaque in the next frame already.
    const QList<QWidget*> inSight = slider->pager()->pageAt(GetParam().shownPage)->findChildren<QWidget*>();
    EXPECT_TRUE(std::any_of(inSight.begin(), inSight.end(), [](const QWidget* child) { return child->isVisible(); }));

    // At most nine pages are left after the call, one per turn, so twenty turns are enough for all
    // of them.
    test::settle(20);
    for (int page = 0; page < 11; ++page) {
        SCOPED_TRACE(page);
        EXPECT_TRUE(slider->pageBuilt(page));
        const QWidget* host = slider->pager()->pageAt(page);
        // Page 0 is the AI plaque while it loads, so it has the loading widget and no task text.
        if (page == 0) {
            EXPECT_NE(host->findChild<QWidget*>(QStringLiteral("practiceAiLoading")), nullptr);
            continue;
        }
        const auto* text = host->findChild<FittedText*>(QStringLiteral("practiceTaskText"));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text(), QString::fromUtf8(kPracticeTaskTexts[static_cast<std::size_t>(page - 1)]));
        EXPECT_TRUE(text->isVisible());
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, PracticeTaskFillTest,
                         testing::Values(PlaqueFillCase{"First", 0, {0, 1}},
                                         PlaqueFillCase{"Middle", 4, {0, 1, 3, 4, 5}},
                                         PlaqueFillCase{"Last", 10, {0, 1, 9, 10}}),
                         [](const testing::TestParamInfo<PlaqueFillCase>& row) { return std::string(row.param.name); });

// Notches that come before the animation ends add up: after three of them the pending page is
// already 3, not 1. finishAnimation lands on it and clears the pending page, and the outer area
// never moves because the pager accepted every turn.
TEST_F(PracticeWheelTest, ThreeQuickShiftNotchesFromAMouseEndThreePagesOn) {
    for (int notch = 0; notch < 3; ++notch) {
        EXPECT_TRUE(turnWheel(&pager(), Qt::ShiftModifier, mouse()));
    }
    EXPECT_EQ(pager().pendingPage(), 3);
    pager().finishAnimation();
    EXPECT_EQ(pager().currentPage(), 3);
    EXPECT_FALSE(pager().pendingPage());
    EXPECT_EQ(m_outer.verticalScrollBar()->value(), 0);
    // Upwards goes back.
    EXPECT_TRUE(turnWheel(&pager(), Qt::ShiftModifier, mouse(), 120));
    pager().finishAnimation();
    EXPECT_EQ(pager().currentPage(), 2);
}

// On the last page a further notch sets no pending page and changes nothing. A replaced controller
// drops a pending page and puts the pager on the controller's page straight away, without an
// animation.
TEST_F(PracticeWheelTest, TheLastPageStaysAndANewControllerForgetsThePendingPage) {
    pager().jumpToPage(10);
    turnWheel(&pager(), Qt::ShiftModifier, mouse());
    EXPECT_FALSE(pager().pendingPage());
    EXPECT_EQ(pager().currentPage(), 10);
    pager().jumpToPage(0);
    turnWheel(&pager(), Qt::ShiftModifier, mouse());
    ASSERT_TRUE(pager().pendingPage());
    m_slider->setController(std::make_shared<PracticePageController>(4));
    EXPECT_FALSE(pager().pendingPage());
    EXPECT_EQ(pager().currentPage(), 4);
}

TEST_F(PracticeWheelTest, WithoutShiftTheWheelIsLeftToTheOuterAreaAndATouchpadNeverPages) {
    // Ignored by the pager and by its own bar, a turn goes up to the
    // enclosing scroll view (Qt passes only spontaneous wheel events on, so
    // the test hands it over itself).
    EXPECT_FALSE(turnWheel(&pager(), Qt::NoModifier, mouse()));
    EXPECT_FALSE(turnWheel(pager().scrollBar(), Qt::NoModifier, mouse()));
    // Handed straight to the viewport, the same turn scrolls the outer area down while the pager
    // stays on page 0.
    turnWheel(m_outer.viewport(), Qt::NoModifier, mouse());
    EXPECT_GT(m_outer.verticalScrollBar()->value(), 0);
    EXPECT_EQ(pager().currentPage(), 0);
    EXPECT_FALSE(pager().pendingPage());
    // A touchpad is refused even with Shift held, and no page is queued.
    EXPECT_FALSE(turnWheel(&pager(), Qt::ShiftModifier, touchpad()));
    EXPECT_FALSE(pager().pendingPage());
    EXPECT_EQ(pager().currentPage(), 0);
}

// Bar rule as checked: the task slider shows its bar for one plaque, two plaques and the loading
// plaque alone; the phrase slider shows it only once a second phrase arrives.
TEST(PracticeSliderTest, TheTaskSliderAlwaysShowsItsBarThePhraseSliderOnlyWithTwoPhrases) {
    PracticeTaskSlider tasks;
    tasks.setPlaques({HardCodedTaskPlaque{0}});
    EXPECT_TRUE(tasks.pager()->scrollBarShown());
    tasks.setPlaques({HardCodedTaskPlaque{0}, HardCodedTaskPlaque{1}});
    EXPECT_TRUE(tasks.pager()->scrollBarShown());

    PracticePhraseCardSlider phrases;
    PracticePhraseCardSliderFields fields;
    fields.phrases = {test::ScreenWorld::makePhrase("p1", "d1", "Guten Morgen", "Good morning")};
    tasks.setPlaques({AiTaskPlaque::loading()});
    EXPECT_TRUE(tasks.pager()->scrollBarShown());
    fields.pageController = std::make_shared<PracticePageController>();
    phrases.setFields(fields);
    EXPECT_FALSE(phrases.pager()->scrollBarShown());
    fields.phrases.push_back(test::ScreenWorld::makePhrase("p2", "d1", "Danke", "Thanks"));
    phrases.setFields(fields);
    EXPECT_TRUE(phrases.pager()->scrollBarShown());
    ASSERT_EQ(phrases.cards().size(), 2u);
    // The quick view shows only the phrase at the page, expanded.
    fields.quickView = true;
    fields.page = 1;
    phrases.setFields(fields);
    EXPECT_EQ(phrases.pager(), nullptr);
    ASSERT_EQ(phrases.cards().size(), 1u);
    EXPECT_EQ(phrases.cards().front()->phrase().phraseUuid, "p2");
}

// Tab walks the phrase cards page by page: a stop on a page out of view
// would show nothing, so the focus turns the pager to its page (and the
// host hears of it), forwards and back; a Tab within the page shown turns
// nothing.
TEST(PracticeSliderTest, TheKeyboardFocusBringsItsPageIntoView) {
    PracticePhraseCardSlider slider;
    PracticePhraseCardSliderFields fields;
    fields.phrases = {test::ScreenWorld::makePhrase("p1", "d1", "Guten Morgen", "Good morning"),
                      test::ScreenWorld::makePhrase("p2", "d1", "Danke", "Thanks"),
                      test::ScreenWorld::makePhrase("p3", "d1", "Bitte", "Please")};
    fields.pageController = std::make_shared<PracticePageController>();
    std::vector<int> reported;
    fields.onPageChanged = [&reported](int page) { reported.push_back(page); };
    slider.setFields(fields);
    slider.resize(400, 300);
    slider.show();
    slider.activateWindow();
    // Keyboard focus needs an active window, so nothing is checked until the slider's window is
    // active.
    ASSERT_TRUE(test::waitUntilActive(slider));
    PracticePager& pager = *slider.pager();
    ASSERT_EQ(pager.pageCount(), 3);

    // Maps the focused widget to the page that holds it, or -1 when no page does.
    const auto pageOfFocus = [&pager] {
        const QWidget* focused = QApplication::focusWidget();
        for (int index = 0; index < pager.pageCount(); ++index) {
            if (pager.pageAt(index) == focused || pager.pageAt(index)->isAncestorOf(focused)) {
                return index;
            }
        }
        return -1;
    };
    const auto pressUntilOn = [&pageOfFocus](int page, bool backwards) {
        // Capped at ten presses, so a Tab chain that never reaches the page ends at the assert
        // below instead of looping.
        for (int tab = 0; tab < 10 && pageOfFocus() != page; ++tab) {
            QTest::keyClick(QApplication::focusWidget(), backwards ? Qt::Key_Backtab : Qt::Key_Tab,
                            backwards ? Qt::ShiftModifier : Qt::NoModifier);
            test::settle();
        }
    };
    pager.pageAt(0)->setFocus(Qt::TabFocusReason);
    test::settle();
    ASSERT_EQ(pageOfFocus(), 0);
    for (const auto& [page, backwards] :
         {std::pair{1, false}, std::pair{2, false}, std::pair{1, true}}) {
        pressUntilOn(page, backwards);
        ASSERT_EQ(pageOfFocus(), page);
        EXPECT_EQ(pager.currentPage(), page);
        const QWidget* focused = QApplication::focusWidget();
        // The focused widget's rectangle, mapped into the pager, must lie wholly inside it, i.e.
        // the page was turned rather than leaving the focus off screen.
        EXPECT_TRUE(
            pager.rect().contains(QRect(focused->mapTo(&pager, QPoint(0, 0)), focused->size())))
            << focused->objectName().toStdString() << " has the focus out of view";
    }
    // Only changes are reported: the start on page 0 sends nothing, then 1, 2 and back to 1.
    EXPECT_EQ(reported, (std::vector<int>{1, 2, 1}));
}

// A card is one Tab stop, its frame: no second stop round the same card
// shows the same ring, and Down on the frame still scrolls a long card.
TEST(PracticeSliderTest, ACardIsOneStopWhoseArrowKeysScrollIt) {
    // Forty cue lines in a 160 px high window make the card's scroll area scrollable (maximum
    // above 0), which the Down key check needs.
    PracticePhraseCardSlider slider;
    PracticePhraseCardSliderFields fields;
    QStringList lines;
    for (int line = 0; line < 40; ++line) {
        lines << QStringLiteral("line %1").arg(line);
    }
    fields.phrases = {
        test::ScreenWorld::makePhrase("p1", "d1", "Guten Morgen", lines.join(QLatin1Char('\n')).toStdString())};
    fields.pageController = std::make_shared<PracticePageController>();
    slider.setFields(fields);
    slider.resize(400, 160);
    slider.show();
    slider.activateWindow();
    ASSERT_TRUE(test::waitUntilActive(slider));
    auto* area = slider.findChild<QScrollArea*>(QStringLiteral("practiceCardScroll"));
    ASSERT_NE(area, nullptr);
    ASSERT_GT(area->verticalScrollBar()->maximum(), 0);

    // From the card's last control round to it again.
    std::vector<QString> stops;
    QWidget* options = slider.findChild<QWidget*>(QStringLiteral("practiceCardOptions"));
    ASSERT_NE(options, nullptr);
    options->setFocus(Qt::TabFocusReason);
    test::settle();
    // Stops early if focus is lost, and records an empty name for such a stop.
    for (int tab = 0; tab < 3 && QApplication::focusWidget() != nullptr; ++tab) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        test::settle();
        stops.push_back(QApplication::focusWidget() != nullptr ? QApplication::focusWidget()->objectName() : QString());
    }
    // Three stops bring the focus back to the options button, so the card body adds only its frame
    // as a stop.
    EXPECT_EQ(stops, (std::vector<QString>{QStringLiteral("phraseCardFrame"), QStringLiteral("practiceQuickViewButton"),
                                           QStringLiteral("practiceCardOptions")}));

    QWidget* frame = slider.findChild<QWidget*>(QStringLiteral("phraseCardFrame"));
    ASSERT_NE(frame, nullptr);
    frame->setFocus(Qt::TabFocusReason);
    test::settle();
    ASSERT_TRUE(frame->hasFocus());
    // Down on the frame scrolls the card's area while the focus stays on the frame.
    QTest::keyClick(frame, Qt::Key_Down);
    test::settle();
    EXPECT_GT(area->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(frame->hasFocus());
}

// --- Card --------------------------------------------------------------------------

struct KitMenuCase {
    // values is the list of entry ids buildMenu returns; withSearch sets onOpenSearch and
    // withForgot sets onIForgot.
    const char* name;
    std::string cue;
    bool withSearch;
    bool withForgot;
    QStringList values;
    friend void PrintTo(const KitMenuCase& row, std::ostream* os) { *os << row.name; }
};

class PracticeCardMenuTest : public testing::TestWithParam<KitMenuCase> {};

// i_forgot is always listed first but is enabled only with a handler. The search entries appear
// only with a search handler, and a cue of spaces counts as blank, dropping both copy_cue and
// search_cue.
TEST_P(PracticeCardMenuTest, EntriesFollowTheTextsAndTheHandlers) {
    PracticePhraseCardActions actions;
    if (GetParam().withSearch) {
        actions.onOpenSearch = [](AppNavigator*, const std::string&) {};
    }
    if (GetParam().withForgot) {
        actions.onIForgot = [] {};
    }
    PracticePhraseCard card(test::ScreenWorld::makePhrase("p1", "d1", "Guten Morgen", GetParam().cue), false,
                            actions);
    QMenu menu;
    EXPECT_EQ(card.buildMenu(menu), GetParam().values);
    EXPECT_EQ(menu.actions().front()->isEnabled(), GetParam().withForgot);
}

// Each row's name becomes the test name's suffix, as in the dialogs file.
INSTANTIATE_TEST_SUITE_P(
    Phrases, PracticeCardMenuTest,
    testing::Values(KitMenuCase{"blankCue", "  ", true, true, {"i_forgot", "copy_content", "search_content"}},
                    KitMenuCase{"both", "Good morning", true, true,
                             {"i_forgot", "copy_content", "copy_cue", "search_content", "search_cue"}},
                    KitMenuCase{"inTheDialog", "Good morning", false, true, {"i_forgot", "copy_content", "copy_cue"}},
                    KitMenuCase{"forgotDisabled", "Good morning", false, false, {"i_forgot", "copy_content", "copy_cue"}}),
    [](const testing::TestParamInfo<KitMenuCase>& row) { return std::string(row.param.name); });

// The answers bytes cannot be read as a history. The quick-view card (second argument true) then
// shows the grey line with its fixed prefix instead of the metrics section and logs a warning that
// names the phrase id.
TEST(PracticeCardTest, AnUnreadableHistoryInTheQuickViewShowsTheGreyLineAndWarns) {
    std::vector<std::string> warnings;
    core::AppLogger::instance("main");
    const core::ScopedLogRecordHook hook([&warnings](const core::LogRecord& record) {
        if (record.level == core::LogLevel::warning) {
            warnings.push_back(record.message);
        }
    });
    db::Phrase phrase = test::ScreenWorld::makePhrase("p1", "d1", "Guten Morgen", "Good morning");
    phrase.answers = {0x01, 0x02, 0x03};
    phrase.lastAnsweredAt = 1'700'000'000'000'000;
    PracticePhraseCard card(phrase, true, {});
    auto* line = card.findChild<QLabel*>(QStringLiteral("unreadable_answer_history"));
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->text().startsWith(QStringLiteral("Answer history could not be read: ")));
    EXPECT_EQ(card.findChild<PhraseMetricsSection*>(), nullptr);
    ASSERT_FALSE(warnings.empty());
    EXPECT_NE(warnings.back().find("p1"), std::string::npos);
}

// The colour follows whether a tap handler is set: grey without one, red once one is given; one
// click calls it once.
TEST(PracticeCardTest, TheForgotButtonIsGreyWithoutAHandlerAndRedWithOne) {
    IForgotButton button;
    EXPECT_EQ(button.colour(), QColor(0x9E, 0x9E, 0x9E));
    int taps = 0;
    button.setOnTap([&taps] { ++taps; });
    EXPECT_EQ(button.colour(), QColor(0xF4, 0x43, 0x36));
    button.click();
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(button.toolTip(), QStringLiteral("I forgot this phrase"));
}

// --- Deferred disabled look ----------------------------------------------------------

TEST(DeferredDisableStyleTest, GreysOnlyAfterTwoSecondsAndUngreysAtOnce) {
    // ManualUiTimers moves time only in advance, so each step below is exact.
    test::ManualUiTimers timers;
    std::vector<bool> looks;
    DeferredDisableStyle style(2s, [&looks](bool greyed) { looks.push_back(greyed); }, &timers);
    // Trace: disabled, then enabled again after 1900 ms, under the 2 s delay, so even after 5 s
    // more the look never changes.
    style.setEnabled(false);
    timers.advance(1900ms);
    style.setEnabled(true);
    timers.advance(5s);
    EXPECT_TRUE(looks.empty()) << "a short busy phase never greys";

    // Disabled again: at 1999 ms it is not yet grey, and the last 1 ms reaches 2 s and greys it.
    // Enabling ungreys at once, and the callback hears only the two changes, true then false.
    style.setEnabled(false);
    timers.advance(1999ms);
    EXPECT_FALSE(style.greyed());
    timers.advance(1ms);
    EXPECT_TRUE(style.greyed());
    style.setEnabled(true);
    EXPECT_FALSE(style.greyed());
    EXPECT_EQ(looks, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace mivor::ui
