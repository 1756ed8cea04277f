// A single add that waits for the worker (busy behind another write): the
// form says so, a further press of the same texts for the same deck adds
// nothing, other texts or another deck make their own add, the add's end
// empties only a field that still holds what was added, and a failure is
// said once with the texts left in the fields for the next press, also by a
// screen opened again whose press joined the add.

#include "add_phrase_test_world.h"

#include "ui/common/busy_indicator.h"

#include "../support/timed_input.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace mivor::ui::add_phrase_test {
namespace {

using namespace std::chrono_literals;
using Field = AddPhraseForm::Field;

constexpr const char* kAddingText = "Adding phrase...";
constexpr ulong kPressedAt = 7'000'000;

bool isCreate(const app::ToWorker& message) {
    return message.holds<app::PhraseCreateRequest>();
}

// Picks the create of the phrase with `content`.
std::function<bool(const app::ToWorker&)> createOf(std::string content) {
    return [content = std::move(content)](const app::ToWorker& message) {
        const auto* create = message.getIf<app::PhraseCreateRequest>();
        return create != nullptr && create->content == content;
    };
}

class AddPhraseAddWaitWorld : public AddPhraseWorld {
public:
    // Opens the screen on its deck, with every create held until released.
    AddPhraseScreen& openWithCreatesHeld() {
        AddPhraseScreen& shown = open();
        world.hold = isCreate;
        QApplication::setActiveWindow(window());
        return shown;
    }

    // Types the texts into the fields as a user does and leaves the focus
    // in the cue field.
    void type(const QString& content, const QString& cue) {
        QLineEdit* contentField = screen().form()->contentField();
        QLineEdit* cueField = screen().form()->cueField();
        contentField->setFocus(Qt::OtherFocusReason);
        QTest::keyClicks(contentField, content);
        cueField->setFocus(Qt::OtherFocusReason);
        QTest::keyClicks(cueField, cue);
    }

    // Answers every held create from the model.
    void answerTheCreates() {
        world.hold = nullptr;
        release(isCreate);
    }

    // The form's line under the buttons while it shows, else empty.
    QString waitingLine() const {
        const QWidget* row = screen().form()->waitingRow();
        if (!row->isVisibleTo(window())) {
            return {};
        }
        const auto* spinner = row->findChild<BusyIndicator*>();
        EXPECT_TRUE(spinner != nullptr && spinner->isVisibleTo(window()));
        return screen().form()->waitingText()->text();
    }

    QString text(Field field) const { return screen().form()->field(field)->text(); }

    std::size_t errorsShown(const std::string& message) const {
        std::size_t found = 0;
        for (const auto& record : log.records()) {
            found += record.loggerName == "main" && record.level == core::LogLevel::severe && record.message == message;
        }
        return found;
    }
};

class AddPhraseAddWaitTest : public testing::Test, public AddPhraseAddWaitWorld {};

// --- A second press of the same texts -------------------------------------------

struct SamePressCase {
    const char* name;
    // Made while the first add (a click on "Add" with "Haus" / "house")
    // waits; the focus is in the cue field.
    std::function<void(AddPhraseAddWaitWorld&)> press;
    friend void PrintTo(const SamePressCase& row, std::ostream* os) { *os << row.name; }
};

class AddPhraseSamePressTest : public testing::TestWithParam<SamePressCase>, public AddPhraseAddWaitWorld {};

TEST_P(AddPhraseSamePressTest, APressWhileTheSameAddWaitsAddsNothingMore) {
    const test::ScopedHeldControlKeys heldKeys;
    const test::ScopedDoubleClickInterval doubleClick(400ms);
    addPhrases(kD1, 2);
    AddPhraseScreen& shown = openWithCreatesHeld();
    type(QStringLiteral("Haus"), QStringLiteral("house"));
    EXPECT_EQ(waitingLine(), QString());
    QTest::mouseClick(shown.form()->addButton(), Qt::LeftButton);
    test::settle();
    ASSERT_EQ(count<app::PhraseCreateRequest>(), 1U);
    EXPECT_EQ(waitingLine(), QString::fromUtf8(kAddingText));

    shown.form()->cueField()->setFocus(Qt::OtherFocusReason);
    GetParam().press(*this);
    test::settle();
    EXPECT_EQ(count<app::PhraseCreateRequest>(), 1U);
    EXPECT_EQ(waitingLine(), QString::fromUtf8(kAddingText));
    EXPECT_FALSE(anyError());

    answerTheCreates();
    EXPECT_EQ(count<app::PhraseCreateRequest>(), 1U);
    EXPECT_EQ(waitingLine(), QString());
    EXPECT_EQ(rowContents(), (std::vector<std::string>{"Haus", "p1", "p0"}));
    EXPECT_EQ(text(Field::content), QString());
    EXPECT_EQ(text(Field::cue), QString());
    EXPECT_TRUE(shown.form()->contentField()->hasFocus());
    EXPECT_TRUE(shown.form()->errorLabel(Field::content)->isHidden());
}

INSTANTIATE_TEST_SUITE_P(
    Presses, AddPhraseSamePressTest,
    testing::Values(
        SamePressCase{"AddClickedAgain",
                      [](AddPhraseAddWaitWorld& at) {
                          QTest::mouseClick(at.screen().form()->addButton(), Qt::LeftButton);
                      }},
        SamePressCase{"EnterInTheCue",
                      [](AddPhraseAddWaitWorld&) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }},
        SamePressCase{"EnterHeldInTheCue",
                      [](AddPhraseAddWaitWorld&) {
                          test::holdKeyAt(Qt::Key_Return, kPressedAt, 1500ms, [](ulong) { test::settle(); },
                                          test::Repeats::unmarkedAsOnX11);
                      }},
        SamePressCase{"AddDoubleClicked",
                      [](AddPhraseAddWaitWorld& at) {
                          test::clickAt(at.screen().form()->addButton(), kPressedAt);
                          test::clickAt(at.screen().form()->addButton(), kPressedAt + 150);
                      }},
        SamePressCase{"EnterThenAddClicked",
                      [](AddPhraseAddWaitWorld& at) {
                          QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                          QTest::mouseClick(at.screen().form()->addButton(), Qt::LeftButton);
                      }},
        // The same phrase once its white space is made one: the worker
        // would store the same texts again.
        SamePressCase{"AddClickedAfterSpacesTypedAround",
                      [](AddPhraseAddWaitWorld& at) {
                          QTest::keyClicks(at.screen().form()->cueField(), QStringLiteral("  "));
                          QTest::mouseClick(at.screen().form()->addButton(), Qt::LeftButton);
                      }},
        SamePressCase{"AddClickedAfterTheCueWasRetypedTheSame",
                      [](AddPhraseAddWaitWorld& at) {
                          QLineEdit* cue = at.screen().form()->cueField();
                          cue->selectAll();
                          QTest::keyClicks(cue, QStringLiteral("house"));
                          QTest::mouseClick(at.screen().form()->addButton(), Qt::LeftButton);
                      }}),
    [](const testing::TestParamInfo<SamePressCase>& row) { return std::string(row.param.name); });

// --- Other texts, or another deck, make their own add ----------------------------

struct OtherAddCase {
    const char* name;
    // Changes the form (or the deck) while the first add waits.
    std::function<void(AddPhraseAddWaitWorld&)> change;
    // What the second add stores: content, cue and deck.
    std::string content;
    std::string cue;
    std::string deck;
    friend void PrintTo(const OtherAddCase& row, std::ostream* os) { *os << row.name; }
};

class AddPhraseOtherAddTest : public testing::TestWithParam<OtherAddCase>, public AddPhraseAddWaitWorld {};

TEST_P(AddPhraseOtherAddTest, APressWithOtherTextsOrAnotherDeckAddsItsOwnPhrase) {
    const OtherAddCase& given = GetParam();
    AddPhraseScreen& shown = openWithCreatesHeld();
    type(QStringLiteral("Haus"), QStringLiteral("house"));
    QTest::keyClick(shown.form()->cueField(), Qt::Key_Return);
    test::settle();

    given.change(*this);
    QTest::mouseClick(shown.form()->addButton(), Qt::LeftButton);
    test::settle();
    const auto creates = sent<app::PhraseCreateRequest>();
    ASSERT_EQ(creates.size(), 2U);
    EXPECT_EQ(creates[1].content, given.content);
    EXPECT_EQ(creates[1].cue, given.cue);
    EXPECT_EQ(creates[1].deckUuid, given.deck);
    EXPECT_EQ(waitingLine(), QString::fromUtf8(kAddingText));

    answerTheCreates();
    EXPECT_EQ(count<app::PhraseCreateRequest>(), 2U);
    EXPECT_EQ(world.phrases.size(), 2U);
    EXPECT_EQ(waitingLine(), QString());
    EXPECT_EQ(text(Field::content), QString());
    EXPECT_EQ(text(Field::cue), QString());
}

INSTANTIATE_TEST_SUITE_P(
    Changes, AddPhraseOtherAddTest,
    testing::Values(
        OtherAddCase{"OtherContent",
                     [](AddPhraseAddWaitWorld& at) {
                         at.screen().form()->contentField()->setText(QStringLiteral("Hund"));
                     },
                     "Hund", "house", kD1},
        OtherAddCase{"OtherCue",
                     [](AddPhraseAddWaitWorld& at) { QTest::keyClicks(at.screen().form()->cueField(), "s"); },
                     "Haus", "houses", kD1},
        OtherAddCase{"AnotherDeck", [](AddPhraseAddWaitWorld& at) { at.screen().changeDeck(kD2); }, "Haus",
                     "house", kD2}),
    [](const testing::TestParamInfo<OtherAddCase>& row) { return std::string(row.param.name); });

// While two adds wait, the line stays until the last one has answered.
TEST_F(AddPhraseAddWaitTest, TheLineStaysWhileAnyAddWaits) {
    AddPhraseScreen& shown = openWithCreatesHeld();
    type(QStringLiteral("Haus"), QStringLiteral("house"));
    QTest::mouseClick(shown.form()->addButton(), Qt::LeftButton);
    shown.form()->contentField()->setText(QStringLiteral("Hund"));
    QTest::mouseClick(shown.form()->addButton(), Qt::LeftButton);
    test::settle();
    ASSERT_EQ(count<app::PhraseCreateRequest>(), 2U);

    world.hold = nullptr;
    release(createOf("Haus"));
    EXPECT_EQ(waitingLine(), QString::fromUtf8(kAddingText));
    // "Haus" was added; the field holds "Hund", which still waits.
    EXPECT_EQ(text(Field::content), QStringLiteral("Hund"));

    release(createOf("Hund"));
    EXPECT_EQ(waitingLine(), QString());
    EXPECT_EQ(text(Field::content), QString());
    EXPECT_EQ(rowContents(), (std::vector<std::string>{"Hund", "Haus"}));
}

// --- What the add's end empties ---------------------------------------------------

struct TypedMeanwhileCase {
    const char* name;
    // Typing done while the add of "Haus" / "house" waits.
    std::function<void(AddPhraseAddWaitWorld&)> typing;
    // The fields once the add has answered.
    QString content;
    QString cue;
    // Whether the content field then has the focus (both emptied).
    bool contentFocused;
    friend void PrintTo(const TypedMeanwhileCase& row, std::ostream* os) { *os << row.name; }
};

class AddPhraseTypedMeanwhileTest : public testing::TestWithParam<TypedMeanwhileCase>,
                                    public AddPhraseAddWaitWorld {};

TEST_P(AddPhraseTypedMeanwhileTest, TheAddsEndEmptiesOnlyAFieldThatStillHoldsWhatWasAdded) {
    const TypedMeanwhileCase& given = GetParam();
    AddPhraseScreen& shown = openWithCreatesHeld();
    type(QStringLiteral("Haus"), QStringLiteral("house"));
    QTest::keyClick(shown.form()->cueField(), Qt::Key_Return);
    test::settle();
    given.typing(*this);
    QWidget* typingIn = QApplication::focusWidget();

    answerTheCreates();
    EXPECT_EQ(count<app::PhraseCreateRequest>(), 1U);
    EXPECT_EQ(rowContents(), std::vector<std::string>{"Haus"});
    EXPECT_EQ(text(Field::content), given.content);
    EXPECT_EQ(text(Field::cue), given.cue);
    EXPECT_EQ(AddPhraseDrafts::instance().content, given.content);
    EXPECT_EQ(AddPhraseDrafts::instance().cue, given.cue);
    if (given.contentFocused) {
        EXPECT_TRUE(shown.form()->contentField()->hasFocus());
    } else {
        // The focus stays where the user types.
        EXPECT_EQ(QApplication::focusWidget(), typingIn);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Typing, AddPhraseTypedMeanwhileTest,
    testing::Values(
        TypedMeanwhileCase{"NothingTyped", [](AddPhraseAddWaitWorld&) {}, QString(), QString(), true},
        TypedMeanwhileCase{"CueTypedOver",
                           [](AddPhraseAddWaitWorld& at) {
                               QLineEdit* cue = at.screen().form()->cueField();
                               cue->selectAll();
                               QTest::keyClicks(cue, QStringLiteral("home"));
                           },
                           QString(), QStringLiteral("home"), false},
        TypedMeanwhileCase{"ContentExtended",
                           [](AddPhraseAddWaitWorld& at) {
                               QLineEdit* content = at.screen().form()->contentField();
                               content->setFocus(Qt::OtherFocusReason);
                               content->end(false);
                               QTest::keyClicks(content, QStringLiteral("boot"));
                           },
                           QStringLiteral("Hausboot"), QString(), false},
        TypedMeanwhileCase{"SpaceTypedAfterTheCue",
                           [](AddPhraseAddWaitWorld& at) {
                               QTest::keyClicks(at.screen().form()->cueField(), QStringLiteral(" "));
                           },
                           QString(), QStringLiteral("house "), false},
        TypedMeanwhileCase{"ContentRetypedTheSame",
                           [](AddPhraseAddWaitWorld& at) {
                               QLineEdit* content = at.screen().form()->contentField();
                               content->setFocus(Qt::OtherFocusReason);
                               content->selectAll();
                               QTest::keyClicks(content, QStringLiteral("Haus"));
                           },
                           QString(), QString(), true}),
    [](const testing::TestParamInfo<TypedMeanwhileCase>& row) { return std::string(row.param.name); });

// --- A failed add -----------------------------------------------------------------

TEST_F(AddPhraseAddWaitTest, AFailedAddIsSaidOnceAndTheNextPressAddsAgain) {
    AddPhraseScreen& shown = openWithCreatesHeld();
    type(QStringLiteral("Haus"), QStringLiteral("house"));
    for (int press = 0; press < 3; ++press) {
        QTest::mouseClick(shown.form()->addButton(), Qt::LeftButton);
        test::settle();
    }
    world.fail = [](const app::ToWorker& message) -> std::optional<std::string> {
        return isCreate(message) ? std::optional<std::string>("Exception: disk full") : std::nullopt;
    };
    answerTheCreates();

    const std::string failure = "Error adding phrase: Exception: disk full";
    EXPECT_EQ(errorsShown(failure), 1U);
    EXPECT_EQ(waitingLine(), QString());
    EXPECT_EQ(text(Field::content), QStringLiteral("Haus"));
    EXPECT_EQ(text(Field::cue), QStringLiteral("house"));
    EXPECT_TRUE(world.phrases.empty());

    world.fail = nullptr;
    QTest::mouseClick(shown.form()->addButton(), Qt::LeftButton);
    test::settle();
    EXPECT_EQ(count<app::PhraseCreateRequest>(), 2U);
    EXPECT_EQ(errorsShown(failure), 1U);
    EXPECT_EQ(rowContents(), std::vector<std::string>{"Haus"});
    EXPECT_EQ(text(Field::content), QString());
}

// A screen left while its add waits, and opened again: the add still
// waits, so the new screen says so, and a press of the texts the drafts
// brought back joins it. Once stored, the phrase is listed and the fields
// and drafts are empty.
TEST_F(AddPhraseAddWaitTest, AnAddStillWaitingWhenTheScreenIsOpenedAgainIsShownAndJoined) {
    AddPhraseScreen& shown = openWithCreatesHeld();
    type(QStringLiteral("Haus"), QStringLiteral("house"));
    QTest::mouseClick(shown.form()->addButton(), Qt::LeftButton);
    test::settle();
    ASSERT_EQ(count<app::PhraseCreateRequest>(), 1U);

    for (const char* route : {"/other", "/add"}) {
        navigator->pushReplacement(navigator->generateRoute({route, {}}));
        navigator->finishTransition();
        test::settle();
    }
    AddPhraseScreen& again = screen();
    ASSERT_NE(&again, &shown);
    EXPECT_EQ(text(Field::content), QStringLiteral("Haus"));
    EXPECT_EQ(text(Field::cue), QStringLiteral("house"));
    EXPECT_EQ(waitingLine(), QString::fromUtf8(kAddingText));
    QTest::mouseClick(again.form()->addButton(), Qt::LeftButton);
    test::settle();
    EXPECT_EQ(count<app::PhraseCreateRequest>(), 1U);

    answerTheCreates();
    EXPECT_EQ(world.phrases.size(), 1U);
    EXPECT_EQ(waitingLine(), QString());
    EXPECT_EQ(text(Field::content), QString());
    EXPECT_EQ(text(Field::cue), QString());
    EXPECT_EQ(AddPhraseDrafts::instance().content, QString());
    EXPECT_EQ(rowContents(), std::vector<std::string>{"Haus"});
}

// --- A failed add that a screen opened again joined ---------------------------------

struct JoinedFailureCase {
    const char* name;
    // Leave the second screen, too, before the add fails.
    bool leaveAgain;
    std::size_t errorsShown;
    friend void PrintTo(const JoinedFailureCase& row, std::ostream* os) { *os << row.name; }
};

class AddPhraseJoinedFailureTest : public testing::TestWithParam<JoinedFailureCase>, public AddPhraseAddWaitWorld {
protected:
    // Replaces the shown page by `route`, then lets the application's loop
    // delete the page that went, as it does once control comes back to it.
    void replaceBy(const char* route) {
        navigator->pushReplacement(navigator->generateRoute({route, {}}));
        navigator->finishTransition();
        test::settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        test::settle();
    }
};

// The screen that sent the add is gone when the add fails: the screen whose
// press joined it says the failure once, and keeps the texts; with that one
// gone too, nobody says anything.
TEST_P(AddPhraseJoinedFailureTest, TheFailureIsSaidOnceByAScreenStillThere) {
    const JoinedFailureCase& row = GetParam();
    QPointer<AddPhraseScreen> sender = &openWithCreatesHeld();
    type(QStringLiteral("Haus"), QStringLiteral("house"));
    QTest::mouseClick(sender->form()->addButton(), Qt::LeftButton);
    test::settle();
    ASSERT_EQ(count<app::PhraseCreateRequest>(), 1U);

    replaceBy("/other");
    replaceBy("/add");
    ASSERT_TRUE(sender.isNull()) << "the screen that sent the add is deleted";
    QPointer<AddPhraseScreen> joining = &screen();
    QTest::mouseClick(joining->form()->addButton(), Qt::LeftButton);
    test::settle();
    EXPECT_EQ(count<app::PhraseCreateRequest>(), 1U);
    if (row.leaveAgain) {
        replaceBy("/other");
        ASSERT_TRUE(joining.isNull());
    }

    world.fail = [](const app::ToWorker& message) -> std::optional<std::string> {
        return isCreate(message) ? std::optional<std::string>("Exception: database is locked") : std::nullopt;
    };
    answerTheCreates();

    EXPECT_EQ(errorsShown("Error adding phrase: Exception: database is locked"), row.errorsShown);
    EXPECT_TRUE(world.phrases.empty());
    if (!row.leaveAgain) {
        EXPECT_EQ(waitingLine(), QString());
        EXPECT_EQ(text(Field::content), QStringLiteral("Haus"));
        EXPECT_EQ(text(Field::cue), QStringLiteral("house"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Screens, AddPhraseJoinedFailureTest,
    testing::Values(JoinedFailureCase{"TheJoiningScreenIsShown", false, 1},
                    JoinedFailureCase{"NoScreenThatPressedIsLeft", true, 0}),
    [](const testing::TestParamInfo<JoinedFailureCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mivor::ui::add_phrase_test
