// The review screen's dictionary lookup over the scripted worker: the word
// recorded, the lookup in the deck's first dictionary, the dialog's states,
// failures kept in the dialog, phrase mode, dropped late answers, the cache
// across visits and the dictionary context's failures.

#include "repeat_screen_fixture.h"

#include "core/white_space.h"
#include "core/word_tokenizer.h"
#include "ui/common/selectable_phrase_text.h"
#include "ui/dictionary/dict_dialog.h"

#include <QPushButton>

namespace mivor::ui::repeat_test {
namespace {

// The three dictionary ids; the tests tell dictionaries apart only by these strings, and d3 is the
// one the deck's saved order names.
const std::string kDict1 = "0190a000-0000-7000-8000-0000000000e1";
const std::string kDict2 = "0190a000-0000-7000-8000-0000000000e2";
const std::string kDict3 = "0190a000-0000-7000-8000-0000000000e3";
// The phrase every hover passes along; restPointerOn counts characters of it from zero, so index 6
// is the "ä" of "später" and index 1 the "i" of "Bis".
const std::string kPhraseText = "Bis später";

// The three dictionaries differ only in uuid, name and target language; the tests expect d2, the
// one with target "fra", to be left out of the deck's list.
dict::v1::Dictionary lookupDictionary(const std::string& uuid, const std::string& name, const std::string& target) {
    dict::v1::Dictionary result;
    result.set_dictionary_uuid(uuid);
    result.set_name(name);
    result.set_source_language("deu");
    result.set_target_language(target);
    return result;
}

// A one-article list whose title is the given key; the article uuid is the same in every list, so
// tests compare only the keys the lookup state holds.
dict::v1::ArticleList articles(const std::string& title) {
    dict::v1::ArticleList list;
    dict::v1::Article* article = list.add_articles();
    article->set_article_uuid("0190a000-0000-7000-8000-0000000000f1");
    article->set_title(title);
    article->set_body(title + " — body");
    return list;
}

// What the dialog shows, in short: (keys of the articles or none, awaiting,
// failed).
struct Shown {
    // Empty while nothing has come back (loading, failed or awaiting the user); otherwise the keys
    // of the state's articles in their iteration order.
    std::optional<std::vector<std::string>> keys;
    bool awaiting = false;
    bool failed = false;

    // Defaulted equality over all three fields, so a single EXPECT_EQ checks the whole dialog
    // state.
    friend bool operator==(const Shown&, const Shown&) = default;
};

// Lets gtest print a mismatch readably: articles for "später", not awaiting, not failed print as
// "([später;], 0, 0)".
std::ostream& operator<<(std::ostream& out, const Shown& shown) {
    out << "(";
    if (shown.keys) {
        out << "[";
        for (const auto& key : *shown.keys) {
            out << key << ";";
        }
        out << "]";
    } else {
        out << "none";
    }
    return out << ", " << shown.awaiting << ", " << shown.failed << ")";
}

// Dictionaries d1 "Alpha" (deu → eng), d2 (deu → fra) and d3 "Zeta" (deu →
// eng); D1's saved order [d3]; d3 holds an article for "später". The last
// answer's phrase is "Bis später".
class RepeatScreenLookupTest : public RepeatScreenTest {
protected:
    // The world is set before any test opens the screen; with d3 alone in the saved order the
    // deck's list comes out [d3, d1], and only d3 can answer "später".
    RepeatScreenLookupTest() {
        m_world.dictionaries = {lookupDictionary(kDict1, "Alpha", "eng"), lookupDictionary(kDict2, "Beta", "fra"),
                                lookupDictionary(kDict3, "Zeta", "eng")};
        m_world.dictionaryOrders[kD1] = {kDict3};
        m_world.articles[kDict3]["später"] = articles("später");
    }

    // Runs before the fixture's base is torn down, so the window still exists; closeDialog checks
    // m_window and does nothing without one.
    ~RepeatScreenLookupTest() override {
        closeDialog();
    }

    // The screen stays reachable while the dialog's route is on top.
    RepeatScreen& openScreen() {
        m_shown = &open();
        return *m_shown;
    }

    // The pointer is replaced so shown() and the other helpers read the screen now on the route,
    // not the one left.
    RepeatScreen& reenterScreen() {
        m_shown = &reenter();
        return *m_shown;
    }

    RepeatScreen& shownScreen() const { return *m_shown; }

    // A screen with no lookup state fails the test through ADD_FAILURE; the default Shown it
    // returns equals loading(), so that report is what makes the case fail.
    Shown shown() const {
        const auto& state = shownScreen().lookupState();
        if (!state) {
            ADD_FAILURE() << "no lookup state";
            return {};
        }
        Shown result;
        result.awaiting = state->value().awaitingExplicitRequest;
        result.failed = state->value().lookupFailed;
        if (state->value().articles) {
            result.keys.emplace();
            for (const auto& [key, list] : *state->value().articles) {
                result.keys->push_back(key);
            }
        }
        return result;
    }

    // The three states the tests expect: fetching, failed, or showing the given keys; the awaiting
    // state is built inline where needed.
    static Shown loading() { return Shown{std::nullopt, false, false}; }
    static Shown failedState() { return Shown{std::nullopt, false, true}; }
    static Shown with(std::vector<std::string> keys) { return Shown{std::move(keys), false, false}; }

    // Rests the pointer on the character at `index` of the last answer's
    // text for half a second, as a user would.
    void restPointerOn(int index) {
        // The last answer's text widget is found by object name; without it the case stops.
        auto* text = shownScreen().reviewPanel()->findChild<SelectablePhraseText*>(QStringLiteral("lastAnswerText"));
        ASSERT_NE(text, nullptr);
        // Mouse moves are sent to the window's handle, so the window must be exposed before they
        // count.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window->scope()));
        std::optional<QPoint> over;
        // Scans the middle row left to right and keeps the first column whose character offset is
        // `index`.
        for (int x = 0; x < text->width() && !over; ++x) {
            const QPoint point(x, text->height() / 2);
            if (text->characterOffsetAt(point) == index) {
                // Two pixels right of the first matching column, so the point sits inside that
                // character.
                over = point + QPoint(2, 0);
            }
        }
        // An index no column maps to, such as one past the text, stops the case here.
        ASSERT_TRUE(over);
        // From outside the text first: a pointer already resting there
        // (left by an earlier case) would not move.
        QTest::mouseMove(m_window->scope()->windowHandle(), QPoint(0, 0));
        // The point is mapped into the scope's coordinates, since the move is sent to the scope's
        // window.
        QTest::mouseMove(m_window->scope()->windowHandle(), text->mapTo(m_window->scope(), *over));
        // The half-second rest is made by advancing the test's timers, and settle then runs
        // whatever that timer started.
        m_timers.advance(std::chrono::milliseconds(500));
        settle();
    }

    // Skips the pointer and calls the panel's lookup callback with the phrase and a word; the gap
    // case passes an empty word this way.
    void hover(const std::string& word) {
        const auto& fields = shownScreen().reviewPanel()->fields();
        ASSERT_TRUE(fields.onLookupWord);
        fields.onLookupWord(QString::fromStdString(kPhraseText), QString::fromStdString(word));
        settle();
    }

    // The first dialog under the scope, or null when none is open.
    DictDialog* dialog() const { return m_window->scope()->findChild<DictDialog*>(); }

    // Rejects every open dialog, not just the first, then settles so their closing is handled
    // before the next step.
    void closeDialog() {
        if (m_window) {
            for (DictDialog* open : m_window->scope()->findChildren<DictDialog*>()) {
                open->reject();
            }
            settle();
        }
    }

    // Ids of the screen's deck dictionaries in the order the screen keeps them.
    std::vector<std::string> deckDictionaryUuids() const {
        std::vector<std::string> uuids;
        for (const auto& each : shownScreen().deckDictionaries()) {
            uuids.push_back(each.dictionary_uuid());
        }
        return uuids;
    }

    // True if a warning on the "main" log contains `text`.
    bool warned(const std::string& text) const { return m_log.contains("main", core::LogLevel::warning, text); }

    // Null until openScreen or reenterScreen; shownScreen dereferences it, so helpers need a
    // screen opened first.
    RepeatScreen* m_shown = nullptr;
};

TEST_F(RepeatScreenLookupTest, AHoveredWordIsRecordedLookedUpInTheFirstDictionaryAndShown) {
    openScreen();
    // Earlier traffic is dropped so the counts below cover only this hover; holding the lookup
    // keeps the dialog in its loading state to be checked.
    m_client.sent.clear();
    m_hold = is<app::DictLookupRequest>;

    // "Bis später": the "ä" of "später".
    restPointerOn(6);

    // The press records one search-query item with the word and no cue, and syncs the history
    // once.
    const auto items = sent<app::RecordHistoryItemRequest>();
    ASSERT_EQ(items.size(), 1U);
    EXPECT_EQ(items[0].deckUuid, kD1);
    EXPECT_EQ(items[0].historyType, input_history::v1::HISTORY_TYPE_SEARCH_QUERY);
    EXPECT_EQ(items[0].content, "später");
    EXPECT_EQ(items[0].cue.value_or(""), "");
    EXPECT_EQ(count<app::SyncInputHistoryRequest>(), 1U);
    const auto lookups = sent<app::DictLookupRequest>();
    ASSERT_EQ(lookups.size(), 1U);
    // The lookup goes to d3, first in the deck's list, with the whole phrase to be split into
    // words.
    EXPECT_EQ(lookups[0].dictionaryUuid, kDict3);
    EXPECT_EQ(lookups[0].content, kPhraseText);
    EXPECT_TRUE(lookups[0].splitIntoWords);
    // Every lookup is sent with a 70000 ms (70 s) limit.
    for (const auto& item : m_client.sent) {
        if (item.message.holds<app::DictLookupRequest>()) {
            EXPECT_EQ(item.limit, std::chrono::milliseconds(70000));
        }
    }
    // The saved order comes first, then the other English dictionary; d2 is absent.
    EXPECT_EQ(deckDictionaryUuids(), (std::vector<std::string>{kDict3, kDict1}));
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(dialog()->selectedKey(), "später");
    EXPECT_EQ(dialog()->selectedDictionaryUuid(), kDict3);
    // While the lookup is held: no articles, not awaiting, not failed.
    EXPECT_EQ(shown(), loading());

    // Once released, the articles show under "später" and the screen's cache holds them for d3.
    release(is<app::DictLookupRequest>);
    EXPECT_EQ(shown(), with({"später"}));
    ASSERT_NE(shownScreen().lookupCache(), nullptr);
    EXPECT_TRUE(shownScreen().lookupCache()->holds(kDict3, "später"));
}

TEST_F(RepeatScreenLookupTest, AFailedLookupStaysInTheDialogAndOnlyRetryFetchesAgain) {
    openScreen();
    // Only lookups fail, with "boom".
    m_world.fail = [](const app::ToWorker& request) -> std::optional<std::string> {
        return is<app::DictLookupRequest>(request) ? std::optional<std::string>("boom") : std::nullopt;
    };
    hover("später");
    EXPECT_EQ(shown(), failedState());
    EXPECT_EQ(count<app::DictLookupRequest>(), 1U);
    // The failure shows in the dialog and is not logged as severe.
    EXPECT_FALSE(m_log.contains("main", core::LogLevel::severe, "boom"));
    closeDialog();

    // A second press after closing sends nothing new and shows the same failure again.
    hover("später");
    EXPECT_EQ(count<app::DictLookupRequest>(), 1U);
    EXPECT_EQ(shown(), failedState());

    // With failures off, only the dialog's retry button sends a second lookup, which then
    // succeeds.
    m_world.fail = nullptr;
    ASSERT_NE(dialog(), nullptr);
    ASSERT_NE(dialog()->retryButton(), nullptr);
    dialog()->retryButton()->click();
    settle();
    EXPECT_EQ(count<app::DictLookupRequest>(), 2U);
    EXPECT_EQ(shown(), with({"später"}));
}

TEST_F(RepeatScreenLookupTest, PhraseModeShowsALocallyCachedPhraseAndOtherwiseWaitsForTheUser) {
    // d3 gets an article for the whole phrase; marking the phrase locally cached comes after the
    // first hover.
    m_world.articles[kDict3][kPhraseText] = articles(kPhraseText);
    openScreen();
    hover("später");
    m_world.locallyCachedPhrases.insert({kDict3, kPhraseText});
    m_client.sent.clear();

    // Switching to phrase mode records the normalized phrase as one history item and fetches
    // nothing, showing the phrase beside the word.
    dialog()->chooseMode(true);
    settle();
    const auto items = sent<app::RecordHistoryItemRequest>();
    ASSERT_EQ(items.size(), 1U);
    EXPECT_EQ(items[0].content, core::normalizeSearchQuery(kPhraseText));
    EXPECT_EQ(count<app::DictLookupRequest>(), 0U);
    EXPECT_EQ(shown(), with({"später", kPhraseText}));
    closeDialog();

    // Not in the local cache: nothing is fetched until asked.
    RepeatScreenStore::reset();
    m_world.locallyCachedPhrases.clear();
    reenterScreen();
    hover("später");
    dialog()->chooseMode(true);
    settle();
    // Not cached locally: no articles, awaiting the user, not failed.
    EXPECT_EQ(shown(), (Shown{std::nullopt, true, false}));
    m_client.sent.clear();

    // Choosing a dictionary is the user's request: one lookup of the whole phrase, not split, and
    // the cache then holds it under d3.
    dialog()->chooseDictionary(lookupDictionary(kDict3, "Zeta", "eng"));
    settle();
    const auto lookups = sent<app::DictLookupRequest>();
    ASSERT_EQ(lookups.size(), 1U);
    EXPECT_FALSE(lookups[0].splitIntoWords);
    EXPECT_EQ(lookups[0].content, kPhraseText);
    EXPECT_TRUE(shownScreen().lookupCache()->holds(kDict3, kPhraseText));
}

TEST_F(RepeatScreenLookupTest, ALookupHeldOverAGradeIsDropped) {
    openScreen();
    // The lookup is held while the dialog is closed and the card graded.
    m_hold = is<app::DictLookupRequest>;
    hover("später");
    closeDialog();
    m_hold = [](const app::ToWorker& request) { return is<app::DictLookupRequest>(request); };

    // The grade moves the last answer on to "Guten Morgen".
    clickCorrect();
    settle();
    ASSERT_EQ(shownScreen().reviewPanel()->fields().lastAnswerContent, QStringLiteral("Guten Morgen"));
    // The lookup released after the grade is not applied: the state stays as loading and no cache
    // exists.
    release(is<app::DictLookupRequest>);

    EXPECT_EQ(shown(), loading());
    EXPECT_EQ(shownScreen().lookupCache(), nullptr);
}

// The first visit's articles are fetched once; after re-entering, the same press shows them with
// no further lookup.
TEST_F(RepeatScreenLookupTest, LookedUpArticlesComeBackOnReentryWithTheSavedOrder) {
    openScreen();
    hover("später");
    ASSERT_EQ(shown(), with({"später"}));
    closeDialog();

    reenterScreen();
    hover("später");
    EXPECT_EQ(shown(), with({"später"}));
    EXPECT_EQ(count<app::DictLookupRequest>(), 0U);
}

TEST_F(RepeatScreenLookupTest, AGapRecordsNothingAndStillOpensTheDialog) {
    openScreen();
    m_client.sent.clear();
    // An empty word records no history item.
    hover("");
    EXPECT_EQ(count<app::RecordHistoryItemRequest>(), 0U);
    // The dialog opens all the same (choosing its own first word).
    EXPECT_NE(dialog(), nullptr);
    // One lookup is still sent for the dialog's own first word.
    EXPECT_EQ(count<app::DictLookupRequest>(), 1U);
}

TEST_F(RepeatScreenLookupTest, AFailedDictionaryListOnRefreshKeepsTheListItHad) {
    // The deck's list starts as [d3, d1]; the refresh then has the cached-dictionaries request
    // fail.
    RepeatScreen& screenShown = openScreen();
    ASSERT_EQ(deckDictionaryUuids(), (std::vector<std::string>{kDict3, kDict1}));
    m_world.fail = [](const app::ToWorker& request) -> std::optional<std::string> {
        return is<app::GetCachedDictionariesRequest>(request) ? std::optional<std::string>("boom") : std::nullopt;
    };
    // The probe holds the refresh task while settle runs it.
    test::TaskProbe refreshing(screenShown.refresh());
    settle();
    // The list is kept, the failure logged as a warning, and no refresh-and-get request is sent.
    EXPECT_EQ(deckDictionaryUuids(), (std::vector<std::string>{kDict3, kDict1}));
    EXPECT_TRUE(warned("Failed to load cached dictionaries: boom"));
    EXPECT_EQ(count<app::RefreshAndGetDictionariesRequest>(), 0U);
}

TEST_F(RepeatScreenLookupTest, WithoutAServingDictionaryTheRefreshFetchesTheListAndWarnsOnFailure) {
    // Only the French dictionary exists, so none serves the deck and the refresh asks the worker
    // to refresh and list, which fails.
    m_world.dictionaries = {lookupDictionary(kDict2, "Beta", "fra")};
    RepeatScreen& screenShown = openScreen();
    m_world.fail = [](const app::ToWorker& request) -> std::optional<std::string> {
        return is<app::RefreshAndGetDictionariesRequest>(request) ? std::optional<std::string>("boom")
                                                                  : std::nullopt;
    };
    test::TaskProbe refreshing(screenShown.refresh());
    settle();
    // Keeps the limit of the last refresh-and-get request sent: 70000 ms.
    bool seventySeconds = false;
    for (const auto& item : m_client.sent) {
        if (item.message.holds<app::RefreshAndGetDictionariesRequest>()) {
            seventySeconds = item.limit == std::chrono::milliseconds(70000);
        }
    }
    EXPECT_TRUE(seventySeconds);
    // The failure is warned and the deck's list stays empty.
    EXPECT_TRUE(warned("Dict cache refresh returned success=false: boom"));
    EXPECT_TRUE(deckDictionaryUuids().empty());
}

// A word looked up while the deck's dictionary list has not answered yet
// (the worker busy behind a long write): the press waits for the list and
// opens the dialog once, never claiming first that the deck has none.
struct KeptLookupCase {
    // Used as the instance's name and, by the printer below, in failure output.
    const char* name;
    // How the list comes to be unknown while an answer shows: its first load
    // failed (a busy worker's time-out) and the next is held; another deck
    // chosen with its load held; or not at all (loaded: the control).
    enum class Unknown { firstLoadFailed, deckChanged, no } unknown;
    // What the user does before the list answers: besides pressing, leave,
    // choose another deck, open the editor over the screen by a click on
    // the cue (left open, or closed again before the list answers).
    enum class Meanwhile { onePress, twoPresses, leave, otherDeck, editorOpen, editorClosedAgain } meanwhile;
    // What the list answers.
    enum class Answer { dictionaries, noneServing, failure } answer;
    // What then shows.
    enum class Opens { dictionaries, noDictionaries, nothing, failureBar } opens;
};

// Prints only the case's name in gtest output.
std::ostream& operator<<(std::ostream& out, const KeptLookupCase& row) {
    return out << row.name;
}

class RepeatScreenKeptLookupTest : public RepeatScreenLookupTest,
                                   public testing::WithParamInterface<KeptLookupCase> {
protected:
    // The two requests that load the deck's dictionary context; holding them keeps the list
    // unknown.
    static bool contextLoad(const app::ToWorker& request) {
        return is<app::GetCachedDictionariesRequest>(request) || is<app::GetDictionaryOrderRequest>(request);
    }

    // Counts every open dialog, so a second one opened by two presses would show.
    std::size_t dialogCount() const { return m_window->scope()->findChildren<DictDialog*>().size(); }
};

TEST_P(RepeatScreenKeptLookupTest, OpensTheDialogOnceTheDictionariesAnswer) {
    using Case = KeptLookupCase;
    const Case& row = GetParam();
    // The first cached-dictionaries load fails with "timed out" as the screen opens; later context
    // loads are held.
    if (row.unknown == Case::Unknown::firstLoadFailed) {
        m_world.fail = [](const app::ToWorker& request) -> std::optional<std::string> {
            return is<app::GetCachedDictionariesRequest>(request) ? std::optional<std::string>("timed out")
                                                                  : std::nullopt;
        };
        openScreen();
        m_world.fail = nullptr;
        m_hold = contextLoad;
    } else if (row.unknown == Case::Unknown::deckChanged) {
        m_world.lastUsedDeck = kD2;
        openScreen();
        m_hold = contextLoad;
        shownScreen().deckDropdown()->choose(kD1);
        settle();
    } else {
        openScreen();
    }
    ASSERT_NE(shownScreen().reviewPanel(), nullptr);
    ASSERT_EQ(shownScreen().reviewPanel()->fields().lastAnswerContent, QString::fromStdString(kPhraseText));
    // History items sent so far, to tell whether the held press records one later.
    const std::size_t itemsBefore = count<app::RecordHistoryItemRequest>();

    // "Bis später": the "ä" of "später", then the "i" of "Bis".
    restPointerOn(6);
    std::string lastWord = "später";
    // A second press, on "Bis", while the first still waits; one dialog for "Bis" is expected.
    if (row.meanwhile == Case::Meanwhile::twoPresses) {
        restPointerOn(1);
        lastWord = "Bis";
    }
    // While the list is unknown the press opens nothing, sends no lookup and records no item.
    if (row.unknown != Case::Unknown::no) {
        EXPECT_EQ(dialogCount(), 0U);
        EXPECT_EQ(count<app::DictLookupRequest>(), 0U);
        EXPECT_EQ(count<app::RecordHistoryItemRequest>(), itemsBefore);
    }
    if (row.meanwhile == Case::Meanwhile::leave) {
        m_navigator->pushReplacement(m_navigator->generateRoute({"/other", {}}));
        m_navigator->finishTransition();
        settle();
    } else if (row.meanwhile == Case::Meanwhile::otherDeck) {
        shownScreen().deckDropdown()->choose(kD2);
        settle();
    } else if (row.meanwhile == Case::Meanwhile::editorOpen || row.meanwhile == Case::Meanwhile::editorClosedAgain) {
        // Clicking the cue area opens the editor as a page over the screen.
        m_editorAsPage = true;
        QWidget* cueArea = shownScreen().reviewPanel()->findChild<QWidget*>(QStringLiteral("cueArea"));
        ASSERT_NE(cueArea, nullptr);
        QTest::mouseClick(cueArea, Qt::LeftButton, {}, QPoint(4, 4));
        settle();
        m_navigator->finishTransition();
        settle();
        ASSERT_EQ(m_navigator->currentRouteName(), "/editor");
        if (row.meanwhile == Case::Meanwhile::editorClosedAgain) {
            m_navigator->pop();
            m_navigator->finishTransition();
            settle();
            ASSERT_EQ(m_navigator->currentRoute()->page(), &shownScreen());
        }
    }
    // What the held load will find: only the French dictionary, or a failing cached-dictionaries
    // request.
    if (row.answer == Case::Answer::noneServing) {
        m_world.dictionaries = {lookupDictionary(kDict2, "Beta", "fra")};
    } else if (row.answer == Case::Answer::failure) {
        m_world.fail = [](const app::ToWorker& request) -> std::optional<std::string> {
            return is<app::GetCachedDictionariesRequest>(request) ? std::optional<std::string>("timed out")
                                                                  : std::nullopt;
        };
    }
    // The hold is cleared first so the released loads and anything they send go through.
    m_hold = nullptr;
    release(contextLoad);

    switch (row.opens) {
    case Case::Opens::dictionaries:
        // One dialog on d3, keyed by the normalized last word, showing the "später" article; the
        // press is recorded once.
        ASSERT_EQ(dialogCount(), 1U);
        EXPECT_EQ(dialog()->selectedDictionaryUuid(), kDict3);
        EXPECT_EQ(dialog()->selectedKey(), core::normalizeWordLookupKey(lastWord));
        EXPECT_NE(dialog()->areaFace(), DictDialog::AreaFace::noDictionaries);
        EXPECT_EQ(shown(), with({"später"}));
        EXPECT_EQ(count<app::RecordHistoryItemRequest>(), itemsBefore + 1);
        break;
    case Case::Opens::noDictionaries:
        // One dialog saying the deck has no dictionaries, with no lookup sent.
        ASSERT_EQ(dialogCount(), 1U);
        EXPECT_EQ(dialog()->areaText(), QStringLiteral("No dictionaries available for this deck."));
        EXPECT_EQ(count<app::DictLookupRequest>(), 0U);
        break;
    case Case::Opens::nothing:
        // The press is dropped: no dialog, no lookup, and no failure bar either.
        EXPECT_EQ(dialogCount(), 0U);
        EXPECT_EQ(count<app::DictLookupRequest>(), 0U);
        EXPECT_FALSE(shownError("Failed to load cached dictionaries: timed out"));
        break;
    case Case::Opens::failureBar:
        // No dialog; the load's failure shows in the screen's error bar.
        EXPECT_EQ(dialogCount(), 0U);
        EXPECT_TRUE(shownError("Failed to load cached dictionaries: timed out"));
        break;
    }
    if (row.meanwhile == Case::Meanwhile::editorOpen) {
        // Nor when the editor closes: the press was dropped.
        m_navigator->pop();
        m_navigator->finishTransition();
        settle();
        ASSERT_EQ(m_navigator->currentRoute()->page(), &shownScreen());
        EXPECT_EQ(dialogCount(), 0U);
        EXPECT_EQ(count<app::DictLookupRequest>(), 0U);
    }
}

using Kept = KeptLookupCase;
// Empty prefix; each instance is named by its row's name.
INSTANTIATE_TEST_SUITE_P(
    , RepeatScreenKeptLookupTest,
    testing::Values(
        Kept{"AfterAFailedFirstLoad", Kept::Unknown::firstLoadFailed, Kept::Meanwhile::onePress,
             Kept::Answer::dictionaries, Kept::Opens::dictionaries},
        Kept{"OverADeckChange", Kept::Unknown::deckChanged, Kept::Meanwhile::onePress, Kept::Answer::dictionaries,
             Kept::Opens::dictionaries},
        Kept{"TwoPressesOpenOneDialogForTheLastWord", Kept::Unknown::firstLoadFailed, Kept::Meanwhile::twoPresses,
             Kept::Answer::dictionaries, Kept::Opens::dictionaries},
        Kept{"NoneServingSaysSo", Kept::Unknown::firstLoadFailed, Kept::Meanwhile::onePress,
             Kept::Answer::noneServing, Kept::Opens::noDictionaries},
        Kept{"AFailedLoadIsSaid", Kept::Unknown::firstLoadFailed, Kept::Meanwhile::onePress, Kept::Answer::failure,
             Kept::Opens::failureBar},
        Kept{"LeftMeanwhile", Kept::Unknown::firstLoadFailed, Kept::Meanwhile::leave, Kept::Answer::dictionaries,
             Kept::Opens::nothing},
        Kept{"AnotherDeckMeanwhile", Kept::Unknown::firstLoadFailed, Kept::Meanwhile::otherDeck,
             Kept::Answer::dictionaries, Kept::Opens::nothing},
        Kept{"LoadedAlreadyOpensAtOnce", Kept::Unknown::no, Kept::Meanwhile::onePress, Kept::Answer::dictionaries,
             Kept::Opens::dictionaries},
        Kept{"UnderTheEditor", Kept::Unknown::firstLoadFailed, Kept::Meanwhile::editorOpen,
             Kept::Answer::dictionaries, Kept::Opens::nothing},
        Kept{"AFailureUnderTheEditor", Kept::Unknown::firstLoadFailed, Kept::Meanwhile::editorOpen,
             Kept::Answer::failure, Kept::Opens::nothing},
        Kept{"TheEditorOpenedAndClosedMeanwhile", Kept::Unknown::firstLoadFailed, Kept::Meanwhile::editorClosedAgain,
             Kept::Answer::dictionaries, Kept::Opens::nothing}),
    [](const testing::TestParamInfo<KeptLookupCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mivor::ui::repeat_test
