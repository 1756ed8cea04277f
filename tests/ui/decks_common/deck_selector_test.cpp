/*
 * Tests a deck selector that loads the deck list and the last used deck together, picks a deck,
 * and may save the first deck by name as last used. A scripted backend client answers each request
 * from the fixture's fields, manual timers drive client timeouts, and a snack bar host installed
 * as the error notifier lets tests read any failure text shown. Each test calls select with a
 * callback that returns the host's current deck, pumps events until the task probe ends, then
 * checks the result, the saves sent, how often the current deck was read and whether the selector
 * is still in flight. Parameter rows cover the choice order, the ways a detached save can end, and
 * load failures.
 */
#include "ui/decks_common/deck_selector.h"

#include "ui/common/manual_ui_timers.h"
#include "ui/common/scripted_backend_client.h"
#include "ui/common/task_probe.h"
#include "ui/controllers/decks_controller.h"
#include "ui/controllers/settings_controller.h"
#include "ui/foundation/notifiers.h"
#include "ui/foundation/snack_bar_host.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

// Builds a deck with only its uuid and name set; every other field keeps its default.
db::Deck deck(std::string uuid, std::string name) {
    db::Deck result;
    result.deckUuid = std::move(uuid);
    result.name = std::move(name);
    return result;
}

// Keeps the order of the input, so comparing the names checks the order a result came back in.
std::vector<std::string> namesOf(const std::vector<db::Deck>& decks) {
    std::vector<std::string> names;
    for (const db::Deck& each : decks) {
        names.push_back(each.name);
    }
    return names;
}

// A worker that knows some decks and a last used deck, a selector over the
// real controllers, and a window whose red bar the test reads.
class DeckSelectorTest : public testing::Test {
protected:
    // Every request goes through answer unless a test swaps the handler. The key is attached to
    // m_host and installed as the error notifier, so errors reported during a test land in the red
    // bar that redBar reads.
    DeckSelectorTest() {
        m_client.answerWith([this](const app::ToWorker& request) { return answer(request); });
        m_window.resize(400, 300);
        m_key->attach(m_host);
        ErrorNotifier::install(m_key);
    }

    // Uninstalls the notifier so a later test cannot reach this fixture's host after it is
    // destroyed.
    ~DeckSelectorTest() override { ErrorNotifier::install(nullptr); }

    // Starts from the default success for the request and only adjusts it. A deck list answer gets
    // m_decks or fails with m_decksError, and a last used answer gets m_lastUsed or fails with
    // m_lastUsedError. A save fails only when m_saveError is set, and any other request succeeds
    // unchanged.
    std::optional<test::ScriptedBackendClient::Outcome> answer(const app::ToWorker& request) {
        app::FromWorker response = test::ScriptedBackendClient::successFor(request);
        if (auto* all = response.getIf<app::DeckGetAllResponse>()) {
            if (m_decksError) {
                return test::ScriptedBackendClient::failureFor(request, *m_decksError);
            }
            all->decks = m_decks;
        } else if (auto* lastUsed = response.getIf<app::SettingsGetLastUsedDeckUuidResponse>()) {
            if (m_lastUsedError) {
                return test::ScriptedBackendClient::failureFor(request, *m_lastUsedError);
            }
            lastUsed->deckUuid = m_lastUsed;
        } else if (response.holds<app::SettingsSaveLastUsedDeckUuidResponse>() && m_saveError) {
            return test::ScriptedBackendClient::failureFor(request, *m_saveError);
        }
        return response;
    }

    // Runs a selection that reads m_current, which the test may change while
    // the loads run.
    std::optional<DeckSelectorResult> run(DeckSelector& selector,
                                          const std::optional<std::string>& duringLoad = std::nullopt) {
        // The callback counts each read, so tests can prove when the selector asks the host for
        // its deck and how often.
        test::TaskProbe<std::optional<DeckSelectorResult>> probe(selector.select([this] {
            ++m_currentReads;
            return m_current;
        }));
        // Set after select has returned but before any events are pumped, so the host's deck
        // changes while both loads are still unanswered.
        if (duringLoad) {
            m_current = duringLoad;
        }
        return finish(probe);
    }

    // Pumps at most 20 rounds, so a task that never ends fails the test instead of hanging. A
    // probe that is not done or that failed yields nullopt, so callers' ASSERTs stop cleanly.
    static std::optional<DeckSelectorResult> finish(test::TaskProbe<std::optional<DeckSelectorResult>>& probe) {
        for (int round = 0; round < 20 && !probe.done(); ++round) {
            test::pumpEvents();
        }
        EXPECT_TRUE(probe.done());
        EXPECT_FALSE(probe.failed());
        return probe.done() && !probe.failed() ? probe.value() : std::nullopt;
    }

    // Lists the uuid of every save request sent, in send order, whether or not it was answered.
    std::vector<std::string> saved() const {
        std::vector<std::string> uuids;
        for (const auto& sent : m_client.sent) {
            if (const auto* save = sent.message.getIf<app::SettingsSaveLastUsedDeckUuidRequest>()) {
                uuids.push_back(save->deckUuid);
            }
        }
        return uuids;
    }

    // Tests compare this to an empty string to check that no failure was shown.
    std::string redBar() const { return m_host->currentText().toStdString(); }

    // Declared first because the client and the host take its address, and members are built in
    // declaration order.
    test::ManualUiTimers m_timers;
    test::ScriptedBackendClient m_client{&m_timers};
    SettingsControllerImpl m_settings{m_client};
    DecksController m_decksController{m_client};
    // Feeds the selector's mounted check; tests clear it to act as a host that went away, and
    // m_mountedChecks counts the calls.
    bool m_mounted = true;
    int m_mountedChecks = 0;
    DeckSelector m_selector{m_decksController, m_settings, [this] {
                                ++m_mountedChecks;
                                return m_mounted;
                            }};

    // Out of name order and in mixed case on purpose. Sorted by code unit they come out as Apes,
    // bats, cats, because 'A' is below every lowercase letter.
    std::vector<db::Deck> m_decks{deck("uc", "cats"), deck("ua", "Apes"), deck("ub", "bats")};
    std::optional<std::string> m_lastUsed;
    std::optional<std::string> m_decksError;
    std::optional<std::string> m_lastUsedError;
    std::optional<std::string> m_saveError;
    std::optional<std::string> m_current;
    int m_currentReads = 0;

    QWidget m_window;
    // The host is a child of m_window, which deletes it, so the fixture holds only a raw pointer.
    SnackBarHost* m_host = new SnackBarHost(&m_window, &m_timers);
    std::shared_ptr<SnackBarHostKey> m_key = std::make_shared<SnackBarHostKey>();
};

// --- The choice -----------------------------------------------------------

struct ChoiceRow {
    const char* name;
    std::optional<std::string> lastUsed;
    // The host's deck when select starts, and the one it changed to while
    // the loads ran (absent: unchanged).
    std::optional<std::string> before;
    std::optional<std::string> duringLoad;
    // The uuid the result must select.
    std::optional<std::string> expected;
    // Compared with the deck read after the loads, not with before. For example, before ua and
    // during load uc yield uc with changed false.
    bool changed;
    // Uuids the selector must send as last used; only the fallback to the first deck by name saves
    // one.
    std::vector<std::string> saved;

    friend void PrintTo(const ChoiceRow& row, std::ostream* os) { *os << row.name; }
};

class DeckSelectorChoiceTest : public DeckSelectorTest, public testing::WithParamInterface<ChoiceRow> {};

TEST_P(DeckSelectorChoiceTest, PrefersPickedThenLastUsedThenCurrentThenFirst) {
    const ChoiceRow& row = GetParam();
    m_lastUsed = row.lastUsed;
    m_current = row.before;
    const auto result = run(m_selector, row.duringLoad);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->selectedUuid, row.expected);
    EXPECT_EQ(result->changed, row.changed);
    EXPECT_EQ(namesOf(result->decks), (std::vector<std::string>{"Apes", "bats", "cats"}));
    EXPECT_EQ(saved(), row.saved);
    // Exactly two reads: one as select starts and one once both loads have answered, which is why
    // a change made during the load is seen.
    EXPECT_EQ(m_currentReads, 2);
    EXPECT_FALSE(m_selector.inFlight());
}

// Traced example, PickedDeckDeletedFallsBackToLastUsed: the host moves to "gone", which is not
// listed, so the last used ub wins. Since ub differs from gone, changed is true, and nothing is
// saved because ub is already last used. When no candidate exists, the first by name, Apes with
// uuid ua, is chosen and saved.
INSTANTIATE_TEST_SUITE_P(
    Choices, DeckSelectorChoiceTest,
    testing::Values(
        ChoiceRow{"LastUsedOverCurrent", "ub", "uc", std::nullopt, "ub", true, {}},
        ChoiceRow{"LastUsedIsCurrent", "ub", "ub", std::nullopt, "ub", false, {}},
        ChoiceRow{"PickedDuringLoadWinsOverLastUsed", "ub", "ua", "uc", "uc", false, {}},
        ChoiceRow{"PickedFromNoDeckDuringLoadWins", "ub", std::nullopt, "uc", "uc", false, {}},
        ChoiceRow{"PickedDeckDeletedFallsBackToLastUsed", "ub", "ua", "gone", "ub", true, {}},
        ChoiceRow{"DeletedLastUsedKeepsCurrent", "gone", "uc", std::nullopt, "uc", false, {}},
        ChoiceRow{
            "DeletedLastUsedWithoutCurrentTakesFirstByName", "gone", std::nullopt, std::nullopt, "ua", true, {"ua"}},
        ChoiceRow{"NothingKnownTakesFirstByName", std::nullopt, "gone", std::nullopt, "ua", true, {"ua"}}),
    [](const testing::TestParamInfo<ChoiceRow>& row) { return std::string(row.param.name); });

// With an empty list nothing is selected or saved, even though both last used and current name ua.
TEST_F(DeckSelectorTest, WithoutDecksChoosesNothing) {
    m_decks.clear();
    m_lastUsed = "ua";
    m_current = "ua";
    const auto result = run(m_selector);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, (DeckSelectorResult{{}, std::nullopt, false}));
    EXPECT_TRUE(saved().empty());
}

TEST_F(DeckSelectorTest, LoadsBothBeforeAwaitingEither) {
    // No events are pumped before the checks, so both requests go out synchronously inside select:
    // the deck list first, then the last used deck.
    test::TaskProbe<std::optional<DeckSelectorResult>> probe(m_selector.select([] { return std::nullopt; }));
    ASSERT_EQ(m_client.sent.size(), 2U);
    EXPECT_TRUE(m_client.sent[0].message.holds<app::DeckGetAllRequest>());
    EXPECT_TRUE(m_client.sent[1].message.holds<app::SettingsGetLastUsedDeckUuidRequest>());
    EXPECT_TRUE(finish(probe).has_value());
}

// A failing save of the first deck neither undoes the choice nor shows anything in the red bar.
TEST_F(DeckSelectorTest, FirstDeckIsChosenEvenWhenSavingItFails) {
    m_saveError = "disk full";
    const auto result = run(m_selector);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->selectedUuid, "ua");
    EXPECT_EQ(saved(), (std::vector<std::string>{"ua"}));
    EXPECT_EQ(redBar(), "");
}

// --- The first deck's save runs on its own ----------------------------------

// How the save of the first deck as last used ends, after the choice.
enum class SaveEnd { stored, fails, timesOut };

struct FirstSaveRow {
    const char* name;
    SaveEnd end;

    friend void PrintTo(const FirstSaveRow& row, std::ostream* os) { *os << row.name; }
};

class DeckSelectorFirstSaveTest : public DeckSelectorTest, public testing::WithParamInterface<FirstSaveRow> {};

// A busy worker answers the save late (a write waits its turn): the screen
// shows the first deck at once, and however the save ends it says nothing.
TEST_P(DeckSelectorFirstSaveTest, TheFirstDeckIsChosenWithoutWaitingForItsSave) {
    // Returning nullopt holds the save unanswered, so the choice must finish without it; every
    // other request goes through answer.
    m_client.answerWith([this](const app::ToWorker& request) -> std::optional<test::ScriptedBackendClient::Outcome> {
        if (request.holds<app::SettingsSaveLastUsedDeckUuidRequest>()) {
            return std::nullopt;  // held until the test ends it
        }
        return answer(request);
    });
    const auto result = run(m_selector);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->selectedUuid, "ua");
    EXPECT_TRUE(result->changed);
    // Already free while the save is still pending, so the save runs detached from the selection.
    EXPECT_FALSE(m_selector.inFlight());
    ASSERT_EQ(saved(), (std::vector<std::string>{"ua"}));

    // The save is the last request sent, after both loads.
    const auto& save = m_client.sent.back();
    switch (GetParam().end) {
        case SaveEnd::stored:
            EXPECT_TRUE(m_client.release(save.requestId, test::ScriptedBackendClient::successFor(save.message)));
            break;
        case SaveEnd::fails:
            EXPECT_TRUE(m_client.release(save.requestId,
                                         test::ScriptedBackendClient::failureFor(save.message, "disk full")));
            break;
        case SaveEnd::timesOut:
            // Advancing by the request's own limit makes the client time it out.
            m_timers.advance(save.limit);
            break;
    }
    // A fixed 20 rounds, since there is no probe to wait on for the detached save.
    for (int round = 0; round < 20; ++round) {
        test::pumpEvents();
    }
    EXPECT_EQ(redBar(), "");
    // The selector is free for the next choice, which finds nothing to save.
    m_lastUsed = "ub";
    const auto next = run(m_selector);
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->selectedUuid, "ub");
    EXPECT_EQ(saved().size(), 1U);
}

INSTANTIATE_TEST_SUITE_P(
    SaveEnds, DeckSelectorFirstSaveTest,
    testing::Values(FirstSaveRow{"StoredLater", SaveEnd::stored}, FirstSaveRow{"FailsLater", SaveEnd::fails},
                    FirstSaveRow{"TimesOutLater", SaveEnd::timesOut}),
    [](const testing::TestParamInfo<FirstSaveRow>& row) { return std::string(row.param.name); });

// --- Ordering -------------------------------------------------------------

TEST(SortDecksByNameTest, ComparesUtf16CodeUnitsWithoutCollation) {
    // Code units compare directly with no case folding: "A" (0x41) sorts before "a" (0x61), which
    // sorts before "b".
    EXPECT_EQ(namesOf(sortDecksByName({deck("1", "b"), deck("2", "A"), deck("3", "a")})),
              (std::vector<std::string>{"A", "a", "b"}));
    // U+1F600 is the surrogate pair D83D DE00, below U+FF21 in code units
    // although above it as a code point (and in UTF-8 bytes).
    EXPECT_EQ(namesOf(sortDecksByName({deck("1", "\uFF21"), deck("2", "\U0001F600"), deck("3", "\u00E9")})),
              (std::vector<std::string>{"\u00E9", "\U0001F600", "\uFF21"}));
}

// --- One at a time, and a host that went away -----------------------------

TEST_F(DeckSelectorTest, OverlappingCallGetsNothingAtOnce) {
    // Left unfinished because no events are pumped, so the selector stays in flight.
    test::TaskProbe<std::optional<DeckSelectorResult>> first(m_selector.select([] { return std::nullopt; }));
    EXPECT_TRUE(m_selector.inFlight());
    // Ends synchronously with nullopt while the first is still running.
    test::TaskProbe<std::optional<DeckSelectorResult>> second(m_selector.select([] { return std::nullopt; }));
    ASSERT_TRUE(second.done());
    EXPECT_FALSE(second.value().has_value());
    EXPECT_EQ(m_client.sent.size(), 2U);  // the second sent nothing

    EXPECT_TRUE(finish(first).has_value());
    EXPECT_FALSE(m_selector.inFlight());
    EXPECT_TRUE(run(m_selector).has_value());  // free again
}

TEST_F(DeckSelectorTest, HostGoneAfterTheLoadsGetsNothingAndIsNotAskedForItsDeck) {
    test::TaskProbe<std::optional<DeckSelectorResult>> probe(m_selector.select([this] {
        ++m_currentReads;
        return m_current;
    }));
    // Cleared before pumping, so the check after the loads already sees the host gone. The current
    // deck is then read only once, at the start, and nothing is saved.
    m_mounted = false;
    EXPECT_FALSE(finish(probe).has_value());
    EXPECT_EQ(m_currentReads, 1);
    EXPECT_TRUE(saved().empty());
    EXPECT_FALSE(m_selector.inFlight());
}

TEST_F(DeckSelectorTest, HostGoneWhileTheFirstDeckIsSavedGetsNothing) {
    // The host goes away while the first deck's save is being answered, so the selection ends with
    // nothing although the save was sent.
    m_client.answerWith([this](const app::ToWorker& request) {
        if (request.holds<app::SettingsSaveLastUsedDeckUuidRequest>()) {
            m_mounted = false;
        }
        return answer(request);
    });
    const auto result = run(m_selector);
    EXPECT_FALSE(result.has_value());
    EXPECT_EQ(saved(), (std::vector<std::string>{"ua"}));
}

TEST_F(DeckSelectorTest, SelectorDestroyedWhileLoadingEndsWithoutTouchingTheHost) {
    // A separate selector, so destroying it leaves the fixture's selector alone; its mounted check
    // counts into m_mountedChecks.
    auto selector = std::make_unique<DeckSelector>(m_decksController, m_settings, [this] {
        ++m_mountedChecks;
        return true;
    });
    test::TaskProbe<std::optional<DeckSelectorResult>> probe(selector->select([this] {
        ++m_currentReads;
        return m_current;
    }));
    selector.reset();
    // Set so that any report of a deck load failure would show in the red bar; the checks below
    // show that neither the host nor the mounted check is touched.
    m_decksError = "db locked";
    EXPECT_FALSE(finish(probe).has_value());
    EXPECT_EQ(m_currentReads, 1);
    EXPECT_EQ(m_mountedChecks, 0);
    EXPECT_EQ(redBar(), "");
}

// --- Failures -------------------------------------------------------------

struct FailureRow {
    const char* name;
    std::optional<std::string> decksError;
    std::optional<std::string> lastUsedError;
    bool mounted;
    // The expected red bar text; an empty string means nothing may be shown.
    const char* redBar;

    friend void PrintTo(const FailureRow& row, std::ostream* os) { *os << row.name; }
};

class DeckSelectorFailureTest : public DeckSelectorTest, public testing::WithParamInterface<FailureRow> {};

// A failed load yields nothing, frees the selector and saves nothing; the message appears only
// when the host is still mounted.
TEST_P(DeckSelectorFailureTest, ShowsTheFailureOnlyWhileTheHostIsShown) {
    const FailureRow& row = GetParam();
    m_decksError = row.decksError;
    m_lastUsedError = row.lastUsedError;
    m_mounted = row.mounted;
    EXPECT_FALSE(run(m_selector).has_value());
    EXPECT_EQ(redBar(), row.redBar);
    EXPECT_FALSE(m_selector.inFlight());
    EXPECT_TRUE(saved().empty());
}

// With both loads failing, the deck list's error is the one shown. A last used failure is shown
// with the getLastUsedDeckUuid prefix ahead of its own message.
INSTANTIATE_TEST_SUITE_P(
    Failures, DeckSelectorFailureTest,
    testing::Values(
        FailureRow{"DecksFailWhileShown", "db locked", std::nullopt, true,
                   "Failed to load decks: db locked"},
        FailureRow{"DecksFailAfterTheHostWentAway", "db locked", std::nullopt, false, ""},
        FailureRow{"LastUsedFails", std::nullopt, "boom", true,
                   "Failed to load decks: getLastUsedDeckUuid failed: boom"},
        FailureRow{"BothFailTheDeckListFirst", "db locked", "boom", true,
                   "Failed to load decks: db locked"}),
    [](const testing::TestParamInfo<FailureRow>& row) { return std::string(row.param.name); });

TEST_F(DeckSelectorTest, ClientTimeOutIsShownWithItsKind) {
    // Only the deck list request goes unanswered; the last used load answers as usual.
    m_client.answerWith([this](const app::ToWorker& request) -> std::optional<test::ScriptedBackendClient::Outcome> {
        if (request.holds<app::DeckGetAllRequest>()) {
            return std::nullopt;  // never answered
        }
        return answer(request);
    });
    test::TaskProbe<std::optional<DeckSelectorResult>> probe(m_selector.select([] { return std::nullopt; }));
    // One pump shows the task does not finish on its own before the timeout.
    test::pumpEvents();
    EXPECT_FALSE(probe.done());
    // Ten virtual seconds trip the client's timeout. The message shows the exception kind, the
    // elapsed time and the request id of the first request sent.
    m_timers.advance(std::chrono::seconds(10));
    EXPECT_FALSE(finish(probe).has_value());
    const std::string requestId = m_client.sent.at(0).requestId;
    EXPECT_EQ(redBar(), "Failed to load decks: TimeoutException after 0:00:10.000000: Request " + requestId +
                            " timed out after 10s");
}

}  // namespace
}  // namespace mivor::ui
