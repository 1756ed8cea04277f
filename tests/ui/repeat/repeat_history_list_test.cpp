// The answer-history list alone: what each row and the action card read,
// which menu entries they offer, that rows change in place, and that a full
// list made over several turns ends as one made at once.

#include "ui/repeat/repeat_history_list.h"

#include "support/fake_clock.h"
#include "ui/common/history_card_trailing.h"
#include "ui/common/phrase_card.h"
#include "ui/common/phrase_metrics_section.h"
#include "ui/common/tap_target.h"
#include "ui/common/selectable_text.h"

#include "../app/shell_fakes.h"
#include "../common/scoped_time_zone.h"
#include "../support/settle.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <map>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

const std::string kP1 = "0190a000-0000-7000-8000-0000000000a1";
const std::string kP2 = "0190a000-0000-7000-8000-0000000000a2";
const std::string kP3 = "0190a000-0000-7000-8000-0000000000a3";
const std::string kP4 = "0190a000-0000-7000-8000-0000000000a4";
const std::string kGone = "0190a000-0000-7000-8000-00000000dead";
constexpr core::UtcMicros kListNow = 1'717'171'717'123'457;
constexpr std::int64_t kListMinute = 60'000'000;

db::Phrase listPhrase(const std::string& uuid, const std::string& content, const std::string& cue) {
    db::Phrase result;
    result.phraseUuid = uuid;
    result.content = content;
    result.cue = cue;
    return result;
}

std::vector<std::string> menuKeysOf(QMenu& menu) {
    std::vector<std::string> keys;
    for (const QAction* action : menu.actions()) {
        keys.push_back(action->objectName().toStdString());
    }
    return keys;
}

QString textOf(const SelectableText* text) {
    return text == nullptr ? QString() : text->text();
}

// P1 "Guten Morgen"/"Good morning", P2 "Danke schön"/"Thank you very much",
// P3 "Bis später"/"See you later", P4 ""/"Only a cue"; answers A1 (P3,
// newest), A2 (P2, wrong), A3 (a deleted phrase), A4 (no phrase uuid), A5
// (P4).
class RepeatHistoryListTest : public testing::Test {
protected:
    RepeatHistoryListTest() {
        m_fields.answers = {m_a1, m_a2, m_a3, m_a4, m_a5};
        for (const db::Phrase& each :
             {listPhrase(kP1, "Guten Morgen", "Good morning"),
              listPhrase(kP2, "Danke schön", "Thank you very much"),
              listPhrase(kP3, "Bis später", "See you later"), listPhrase(kP4, "", "Only a cue")}) {
            m_fields.phrasesByUuid[each.phraseUuid] = each;
        }
        m_fields.onRowTap = [this](const core::Answer& answer) { m_taps.push_back(answer); };
        m_fields.onToggleAnswerSelection = nullptr;
    }

    RepeatHistoryList& list() {
        m_list.setFields(m_fields);
        return m_list;
    }

    test::ScopedTimeZone m_zone{"UTC"};
    core::Answer m_a1{kListNow - 1 * kListMinute, true, kP3};
    core::Answer m_a2{kListNow - 2 * kListMinute, false, kP2};
    core::Answer m_a3{kListNow - 3 * kListMinute, true, kGone};
    core::Answer m_a4{kListNow - 4 * kListMinute, true, std::nullopt};
    core::Answer m_a5{kListNow - 5 * kListMinute, true, kP4};
    test::FakeClock m_clock{kListNow};
    RepeatHistoryListFields m_fields;
    std::vector<core::Answer> m_taps;
    RepeatHistoryList m_list{m_clock};
};

TEST_F(RepeatHistoryListTest, EachRowReadsItsPhraseOrWhatIsLeftOfIt) {
    RepeatHistoryList& shown = list();
    ASSERT_EQ(shown.rowCount(), 5);
    EXPECT_EQ(textOf(shown.rowCard(0)->contentText()), "Bis später");
    EXPECT_EQ(textOf(shown.rowCard(0)->cueText()), "See you later");
    EXPECT_EQ(textOf(shown.rowCard(0)->subtitleText()), "2024-05-31 (today) 16:07");
    // Only a cue: the cue alone, in normal weight.
    EXPECT_EQ(shown.rowCard(4)->contentText(), nullptr);
    EXPECT_EQ(textOf(shown.rowCard(4)->cueText()), "Only a cue");
    EXPECT_LT(shown.rowCard(4)->cueText()->font().weight(), QFont::DemiBold);
    // A deleted phrase: its uuid; no phrase uuid at all: no text line.
    EXPECT_EQ(textOf(shown.rowCard(2)->cueText()), QString::fromStdString(kGone));
    EXPECT_EQ(shown.rowCard(3)->cueText(), nullptr);
    EXPECT_EQ(shown.rowCard(3)->contentText(), nullptr);

    EXPECT_EQ(menuKeysOf(*shown.rowTrailing(2)->menu()),
              (std::vector<std::string>{"select", "cancel", "unpostpone", "toggle_correct"}));
    EXPECT_EQ(
        menuKeysOf(*shown.rowTrailing(1)->menu()),
        (std::vector<std::string>{"select", "cancel", "unpostpone", "i_forgot", "toggle_correct",
                                  "copy_content", "copy_cue", "search_content", "search_cue"}));
    EXPECT_EQ(shown.rowTrailing(1)->correctnessButton()->toolTip(), "Wrong");
}

TEST_F(RepeatHistoryListTest, RowsWithoutAKeyAreNamedByTheirIndex) {
    m_fields.rowKeys = {QStringLiteral("k0"), QStringLiteral("k1"), QStringLiteral("k2")};
    RepeatHistoryList& shown = list();
    EXPECT_EQ(shown.rowCard(2)->objectName(), "k2");
    EXPECT_EQ(shown.rowCard(3)->objectName(), "history_card_3");
    EXPECT_EQ(shown.rowCard(4)->objectName(), "history_card_4");
}

TEST_F(RepeatHistoryListTest, NothingAtAllWithoutAnswersOrCardAndTheHeadingWithACardAlone) {
    m_fields.answers.clear();
    EXPECT_FALSE(list().isVisibleTo(nullptr) && list().isVisible());
    EXPECT_TRUE(list().isHidden());

    m_fields.actionCard = UndoneCard{m_fields.phrasesByUuid.at(kP4)};
    RepeatHistoryList& shown = list();
    EXPECT_FALSE(shown.isHidden());
    EXPECT_EQ(shown.rowCount(), 0);
    ASSERT_NE(shown.actionCardWidget(), nullptr);
    EXPECT_FALSE(shown.actionCardWidget()->isHidden());
}

struct ActionCardCase {
    const char* name;
    RepeatActionCard card;
    const char* plaque;
    std::vector<std::string> keys;
    friend void PrintTo(const ActionCardCase& row, std::ostream* os) { *os << row.name; }
};

class RepeatHistoryListCardTest : public RepeatHistoryListTest,
                                  public testing::WithParamInterface<ActionCardCase> {};

TEST_P(RepeatHistoryListCardTest, ThePlaqueAndTheMenuFollowTheCard) {
    m_fields.actionCard = GetParam().card;
    RepeatHistoryList& shown = list();
    auto* plaque = shown.actionCardWidget()->findChild<QLabel*>(QStringLiteral("actionCardPlaque"));
    ASSERT_NE(plaque, nullptr);
    EXPECT_EQ(plaque->text().toStdString(), GetParam().plaque);
    EXPECT_EQ(menuKeysOf(*shown.actionCardMenu()), GetParam().keys);
}

db::Phrase namedPhrase(const std::string& uuid) {
    if (uuid == kP1) {
        return listPhrase(kP1, "Guten Morgen", "Good morning");
    }
    if (uuid == kP2) {
        return listPhrase(kP2, "Danke schön", "Thank you very much");
    }
    return listPhrase(kP4, "", "Only a cue");
}

INSTANTIATE_TEST_SUITE_P(
    Cards, RepeatHistoryListCardTest,
    testing::Values(ActionCardCase{"Skipped",
                                   SkippedCard{24, namedPhrase(kP1)},
                                   "SKIPPED\n1 d",
                                   {"unpostpone", "i_forgot", "copy_content", "copy_cue",
                                    "search_content", "search_cue"}},
                    ActionCardCase{"Undone",
                                   UndoneCard{namedPhrase(kP4)},
                                   "UNDONE",
                                   {"i_forgot", "copy_cue", "search_cue"}},
                    ActionCardCase{"UndoneAndSkipped",
                                   UndoneAndSkippedCard{360, namedPhrase(kP2)},
                                   "UNDONE\nSKIPPED\n15 d",
                                   {"unpostpone", "i_forgot", "copy_content", "copy_cue",
                                    "search_content", "search_cue"}}),
    [](const testing::TestParamInfo<ActionCardCase>& row) { return std::string(row.param.name); });

TEST_F(RepeatHistoryListTest, ActionCardEntriesRunTheHostsCallbacksWithTheCardsPhrase) {
    std::vector<std::string> calls;
    m_fields.actionCard = SkippedCard{24, namedPhrase(kP1)};
    m_fields.onUnpostponePhrase = [&calls](const db::Phrase& p) {
        calls.push_back("unpostpone " + p.content);
    };
    m_fields.onActionCardIForgot = [&calls](const db::Phrase& p) {
        calls.push_back("forgot " + p.content);
    };
    m_fields.onOpenSearch = [&calls](QWidget*, const QString& query) {
        calls.push_back("search " + query.toStdString());
    };
    RepeatHistoryList& shown = list();
    for (const char* key : {"unpostpone", "i_forgot", "search_cue", "nope"}) {
        shown.selectActionCardKey(QString::fromLatin1(key));
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"unpostpone Guten Morgen", "forgot Guten Morgen",
                                               "search Good morning"}));
}

TEST_F(RepeatHistoryListTest, RowsChangeInPlaceAndSelectionModeAddsCheckboxesAndDisablesMenus) {
    RepeatHistoryList& shown = list();
    std::vector<QPointer<QWidget>> before = shown.rowWidgets();

    // A grade: a new answer on top, every other one a row down.
    const core::Answer newest(kListNow, false, kP1);
    m_fields.answers.insert(m_fields.answers.begin(), newest);
    m_fields.onToggleAnswerSelection = [](const core::Answer&) {};
    m_fields.selectedAnswers = {m_a2};
    list();
    ASSERT_EQ(shown.rowCount(), 6);
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(shown.rowWidgets()[i], before[i]);
    }
    EXPECT_EQ(textOf(shown.rowCard(0)->contentText()), "Guten Morgen");
    EXPECT_EQ(textOf(shown.rowCard(1)->contentText()), "Bis später");
    EXPECT_EQ(textOf(shown.rowCard(5)->cueText()), "Only a cue");
    EXPECT_FALSE(shown.rowTrailing(0)->optionsButton()->isEnabled());
    auto* checked = shown.rowCard(2)->findChild<QCheckBox*>(QStringLiteral("selectionCheckbox"));
    ASSERT_NE(checked, nullptr);
    EXPECT_TRUE(checked->isChecked());
    auto* unchecked = shown.rowCard(1)->findChild<QCheckBox*>(QStringLiteral("selectionCheckbox"));
    ASSERT_NE(unchecked, nullptr);
    EXPECT_FALSE(unchecked->isChecked());

    // Out of selection mode, and back to five rows.
    m_fields.answers.erase(m_fields.answers.begin());
    m_fields.onToggleAnswerSelection = nullptr;
    m_fields.selectedAnswers.clear();
    list();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(shown.rowCount(), 5);
    EXPECT_EQ(shown.rowCard(2)->findChild<QCheckBox*>(QStringLiteral("selectionCheckbox")),
              nullptr);
    EXPECT_TRUE(shown.rowTrailing(0)->optionsButton()->isEnabled());
}

TEST_F(RepeatHistoryListTest, AnOpenRowShowsTheMetricsOfItsPhraseOnly) {
    m_fields.expandedAnswers = {m_a2, m_a3};
    RepeatHistoryList& shown = list();
    EXPECT_NE(shown.rowCard(1)->findChild<PhraseMetricsSection*>(), nullptr);
    // A phrase that is not listed shows nothing.
    EXPECT_EQ(shown.rowCard(2)->findChild<PhraseMetricsSection*>(), nullptr);
    EXPECT_EQ(shown.rowCard(0)->findChild<PhraseMetricsSection*>(), nullptr);
    EXPECT_EQ(shown.rowTrailing(1)->detailsButton()->toolTip(), "Hide phrase details");
}

TEST_F(RepeatHistoryListTest, AnOpenRowWhoseHistoryCannotBeReadSaysSoAndWarns) {
    test::LogSink log;
    core::AppLogger::instance("main");
    // Three bytes: an odd length.
    m_fields.phrasesByUuid.at(kP2).answers = {0x3C, 0x00, 0x01};
    m_fields.phrasesByUuid.at(kP2).lastAnsweredAt = kListNow;
    m_fields.expandedAnswers = {m_a2};
    RepeatHistoryList& shown = list();

    auto* line = shown.rowCard(1)->findChild<QLabel*>(QStringLiteral("unreadable_answer_history"));
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->text().startsWith("Answer history could not be read: "));
    EXPECT_EQ(shown.rowCard(1)->findChild<PhraseMetricsSection*>(), nullptr);
    bool warned = false;
    for (const core::LogRecord& record : log.records()) {
        warned = warned || (record.level == core::LogLevel::warning &&
                            record.message.find(kP2) != std::string::npos);
    }
    EXPECT_TRUE(warned);
}

// --- A full list, made over several turns --------------------------------------

// A window holding the list under a text field, with a full history: answer
// i (newest first) is of phrase i, "Inhalt i" / "Hinweis i".
class RepeatHistoryListFullTest : public testing::Test {
protected:
    static constexpr int kFull = 100;

    RepeatHistoryListFullTest() {
        auto* column = new QVBoxLayout(&m_window);
        m_field = new QLineEdit(&m_window);
        m_field->setObjectName(QStringLiteral("field"));
        column->addWidget(m_field);
        m_list = new RepeatHistoryList(m_clock, &m_window);
        column->addWidget(m_list);
        m_window.resize(480, 640);
        m_window.show();
        for (int i = 0; i < kFull + 1; ++i) {
            const std::string uuid = fmt(i);
            m_phrases[uuid] =
                listPhrase(uuid, "Inhalt " + std::to_string(i), "Hinweis " + std::to_string(i));
        }
    }

    static std::string fmt(int i) {
        const std::string digits = std::to_string(1000 + i);
        return "0190a000-0000-7000-8000-00000000" + digits;
    }

    // `count` answers, newest first, of phrases `first`, `first` + 1, ...;
    // phrase k's answer was given k + 1 minutes ago.
    RepeatHistoryListFields fieldsOf(int count, int first = 0) const {
        RepeatHistoryListFields fields;
        for (int i = 0; i < count; ++i) {
            fields.answers.emplace_back(kListNow - (first + i + 1) * kListMinute, i % 3 != 0,
                                        fmt(first + i));
        }
        fields.phrasesByUuid = m_phrases;
        return fields;
    }

    // Turns of the event loop until every answer has its row.
    void finish() {
        for (int turn = 0; turn < 1000 && !m_list->allRowsBuilt(); ++turn) {
            QCoreApplication::processEvents();
        }
        ASSERT_TRUE(m_list->allRowsBuilt());
    }

    // The content of each row, top to bottom.
    std::vector<std::string> rowContents() const {
        std::vector<std::string> contents;
        for (int i = 0; i < m_list->rowCount(); ++i) {
            contents.push_back(textOf(m_list->rowCard(i)->contentText()).toStdString());
        }
        return contents;
    }

    static std::vector<std::string> contentsFrom(int first, int count) {
        std::vector<std::string> contents;
        for (int i = first; i < first + count; ++i) {
            contents.push_back("Inhalt " + std::to_string(i));
        }
        return contents;
    }

    test::ScopedTimeZone m_zone{"UTC"};
    test::FakeClock m_clock{kListNow};
    std::map<std::string, db::Phrase> m_phrases;
    QWidget m_window;
    QLineEdit* m_field = nullptr;
    RepeatHistoryList* m_list = nullptr;
};

// The first screenful shows at once; the rest follows in later turns and
// shows the fields given last, even when they changed (a grade shifted every
// answer down) before those rows were made.
TEST_F(RepeatHistoryListFullTest, RowsBeyondTheFirstScreenfulFollowWithTheLatestFields) {
    m_list->setFields(fieldsOf(kFull, 1));
    EXPECT_EQ(m_list->rowCount(), RepeatHistoryList::kRowsAtOnce);
    EXPECT_FALSE(m_list->allRowsBuilt());
    EXPECT_EQ(rowContents(), contentsFrom(1, RepeatHistoryList::kRowsAtOnce));

    // A grade: the newest answer is phrase 0's, every other one a row down.
    m_list->setFields(fieldsOf(kFull, 0));
    EXPECT_EQ(rowContents(), contentsFrom(0, RepeatHistoryList::kRowsAtOnce));
    finish();
    ASSERT_EQ(m_list->rowCount(), kFull);
    EXPECT_EQ(rowContents(), contentsFrom(0, kFull));
    const RepeatHistoryListFields shown = fieldsOf(kFull, 0);
    for (int i = 0; i < kFull; ++i) {
        HistoryCardTrailing* trailing = m_list->rowTrailing(i);
        EXPECT_EQ(trailing->fields().correct, shown.answers[static_cast<std::size_t>(i)].correct)
            << i;
        EXPECT_EQ(m_list->rowCard(i)->objectName(), QStringLiteral("history_card_%1").arg(i));
        EXPECT_TRUE(m_list->rowCard(i)->isVisible()) << i;
    }
}

// Each slice's rows are laid out in the turn that made them (the list's
// column, switched off while they show, is laid out once after): stacked
// top to bottom, each below the one before, before any later turn runs.
TEST_F(RepeatHistoryListFullTest, EachSlicesRowsAreStackedInTheTurnThatMadeThem) {
    const auto expectStacked = [this](int rows) {
        ASSERT_EQ(m_list->rowCount(), rows);
        for (int i = 0; i < rows; ++i) {
            const QRect place = m_list->rowCard(i)->geometry();
            EXPECT_GT(place.height(), 0) << i;
            EXPECT_GT(place.width(), 0) << i;
            if (i > 0) {
                EXPECT_GE(place.top(), m_list->rowCard(i - 1)->geometry().bottom()) << i;
            }
        }
    };
    m_list->setFields(fieldsOf(kFull));
    expectStacked(RepeatHistoryList::kRowsAtOnce);
    // One slice at a time: only the zero timer of the next slice is due.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    ASSERT_GT(m_list->rowCount(), RepeatHistoryList::kRowsAtOnce);
    expectStacked(m_list->rowCount());
    finish();
    expectStacked(kFull);
}

// A list that shrinks while its rows are still being made stops at the new
// length, and one emptied shows nothing.
TEST_F(RepeatHistoryListFullTest, RowsStillToComeStopWhenTheAnswersShrink) {
    m_list->setFields(fieldsOf(kFull));
    m_list->setFields(fieldsOf(5));
    finish();
    EXPECT_EQ(rowContents(), contentsFrom(0, 5));

    m_list->setFields(fieldsOf(kFull));
    m_list->setFields({});
    finish();
    EXPECT_EQ(m_list->rowCount(), 0);
    EXPECT_FALSE(m_list->isVisible());
}

// Tab from the field walks every row's card (when it has a tap) and its
// three buttons in list order down to
// the last row, although a button was made in the window while the rows
// were still coming (it would join the Tab order between two rows).
TEST_F(RepeatHistoryListFullTest, TabReachesTheLastRowThroughEveryRowInOrder) {
    m_window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
    m_list->setFields(fieldsOf(kFull));
    QCoreApplication::processEvents();
    auto* later = new QToolButton(&m_window);
    later->setObjectName(QStringLiteral("madeLater"));
    later->show();
    finish();

    m_field->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), m_field);
    const char* const buttons[] = {"toggleCorrect", "toggleDetails", "options"};
    for (int row = 0; row < kFull; ++row) {
        for (const char* button : buttons) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* focused = QApplication::focusWidget();
            if (focused != nullptr && button == buttons[0] && isTapTarget(*focused)) {
                // A card with a tap is a stop of its own before its buttons.
                ASSERT_TRUE(m_list->rowCard(row)->isAncestorOf(focused)) << "row " << row;
                QTest::keyClick(focused, Qt::Key_Tab);
                focused = QApplication::focusWidget();
            }
            ASSERT_NE(focused, nullptr);
            ASSERT_EQ(focused->objectName().toStdString(), button) << "row " << row;
            ASSERT_TRUE(m_list->rowCard(row)->isAncestorOf(focused))
                << "row " << row << " " << button;
        }
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), later)
        << (QApplication::focusWidget() != nullptr ? QApplication::focusWidget()->objectName().toStdString()
                                                  : std::string("nothing"));
}

}  // namespace
}  // namespace mivor::ui
