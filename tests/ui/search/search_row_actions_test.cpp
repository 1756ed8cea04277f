// The row actions over the real phrases controller and a scripted worker,
// with the rows kept by the test in the screen's place: the selection and
// its bulk panel, one "I forgot" at a time, and a phrase that left the deck
// while its editor was open.

#include "ui/search/search_row_actions.h"

#include "application/workers/dto/deck_phrase_dto.h"
#include "core/app_logger.h"
#include "ui/common/bulk_actions_panel.h"
#include "ui/controllers/phrases_controller.h"

#include "../app/shell_fakes.h"
#include "../common/manual_ui_timers.h"
#include "../common/scripted_backend_client.h"
#include "../common/task_probe.h"
#include "../support/screen_world.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QWidget>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

using test::ScriptedBackendClient;
using Model = test::ScreenWorld;

const std::string kD1 = "0190a000-0000-7000-8000-0000000000d1";
const std::string kD2 = "0190a000-0000-7000-8000-0000000000d2";
const std::string kD3 = "0190a000-0000-7000-8000-0000000000d3";

// Three deck ids; kD1 is the deck the actions treat as shown (m_deckUuid starts there), so kD2 and
// kD3 are the other decks.
class SearchRowActionsTest : public testing::Test {
protected:
    SearchRowActionsTest() {
        // Asks for the "main" logger up front; the forgot-read test looks for its records under
        // that name.
        core::AppLogger::instance("main");
        // The decks are given unsorted: Deutsch, Spanisch, Englisch. The other-decks test relies
        // on this to see kD1 dropped and the rest sorted by name.
        m_decks = std::vector<db::Deck>{Model::makeDeck(kD1, "Deutsch"), Model::makeDeck(kD2, "Spanisch"),
                                        Model::makeDeck(kD3, "Englisch")};
        // The screen's two rows, both in kD1: p1 "cat" and p2 "dog". The actions read them through
        // host().rows.
        m_rows = {Model::makePhrase("p1", kD1, "cat", ""), Model::makePhrase("p2", kD1, "dog", "")};
        // Gives m_row a layout owned by m_row. The bulk panel is shown into this widget, and the
        // first test expects it as the panel's parent.
        new QHBoxLayout(&m_row);
        // Each request gets its generic success at once, unless m_hold picks it. Returning nullopt
        // leaves the request pending until the test releases it.
        m_client.answerWith([this](const app::ToWorker& request) -> std::optional<ScriptedBackendClient::Outcome> {
            if (m_hold && m_hold(request)) {
                return std::nullopt;
            }
            app::FromWorker response = ScriptedBackendClient::successFor(request);
            // A by-uuid read answers with whatever m_stored holds. This lets each test choose what
            // the worker now says of the phrase: moved, unchanged or gone.
            if (auto* found = response.getIf<app::PhraseGetByUuidResponse>()) {
                found->phrase = m_stored;
            }
            return ScriptedBackendClient::Outcome(response);
        });
    }
    // Runs pending events before the members are destroyed, so work queued by the actions finishes
    // against live objects.
    ~SearchRowActionsTest() override { test::pumpEvents(); }

    // Stands in for the screen. The lambdas return references to the fixture's fields, so later
    // changes such as m_decks.reset() are seen by the actions.
    SearchRowActionsHost host() {
        SearchRowActionsHost made;
        made.rows = [this]() -> const std::vector<db::Phrase>& { return m_rows; };
        made.deckUuid = [this]() -> const std::optional<std::string>& { return m_deckUuid; };
        made.decks = [this]() -> const std::optional<std::vector<db::Deck>>& { return m_decks; };
        made.replaceRow = [this](const db::Phrase& phrase) { m_replaced.push_back(phrase); };
        // Removals pile up in one set. m_countedDown stays true once any removal has asked for the
        // total to be counted down.
        made.removeRows = [this](const std::set<std::string>& uuids, bool countDown) {
            m_removed.insert(uuids.begin(), uuids.end());
            m_countedDown = m_countedDown || countDown;
        };
        // Each change re-shows the bulk panel into m_row, as the screen would. The first test's
        // checks that the panel comes and goes with the selection rest on this call.
        made.changed = [this] { m_actions.showBulkPanel(m_row, nullptr); };
        return made;
    }
    // Counts the sent requests of one message type, held ones included.
    template <typename Request>
    std::size_t count() const {
        return static_cast<std::size_t>(std::count_if(m_client.sent.begin(), m_client.sent.end(), [](const auto& item) {
            return item.message.template holds<Request>();
        }));
    }

    test::ManualUiTimers m_timers;
    // A fixed clock, so anything the actions time-stamp is the same on every run.
    test::FakeClock m_clock{1'717'171'717'123'457};
    // Declared after m_timers, whose address it takes: the timers are built first and destroyed
    // last.
    ScriptedBackendClient m_client{&m_timers};
    PhrasesController m_phrases{m_client};
    QWidget m_owner;
    QWidget m_row;
    std::vector<db::Phrase> m_rows;
    // The shown deck. A phrase read back with another deck is removed rather than replaced.
    std::optional<std::string> m_deckUuid = kD1;
    std::optional<std::vector<db::Deck>> m_decks;
    std::optional<db::Phrase> m_stored;
    // When set, picks the requests the client leaves unanswered.
    std::function<bool(const app::ToWorker&)> m_hold;
    std::vector<db::Phrase> m_replaced;
    std::set<std::string> m_removed;
    bool m_countedDown = false;
    // Uuids passed to the open-phrase callback, in order.
    std::vector<std::string> m_opened;
    // Declared last because members are built in declaration order, so every field that host() and
    // the callback use already exists. The callback records the uuid and returns at once, like an
    // editor closed straight away.
    SearchRowActions m_actions{m_phrases,
                               [this](QWidget*, db::Phrase phrase) -> QCoro::Task<void> {
                                   m_opened.push_back(phrase.phraseUuid);
                                   co_return;
                               },
                               m_clock, m_owner, host()};
};

// With a row selected, the panel sits under m_row. Toggling p2 on gives {p1, p2}; toggling both
// off empties the selection and drops the panel.
TEST_F(SearchRowActionsTest, TheBulkPanelLivesExactlyWhileARowIsSelected) {
    EXPECT_EQ(m_actions.bulkPanel(), nullptr);
    m_actions.onSelectPhrase(m_rows[0]);
    ASSERT_NE(m_actions.bulkPanel(), nullptr);
    EXPECT_EQ(m_actions.bulkPanel()->parentWidget(), &m_row);
    m_actions.onTogglePhraseSelection(m_rows[1]);
    EXPECT_EQ(m_actions.selectedUuids(), (std::set<std::string>{"p1", "p2"}));
    m_actions.onTogglePhraseSelection(m_rows[0]);
    m_actions.onTogglePhraseSelection(m_rows[1]);
    EXPECT_TRUE(m_actions.selectedUuids().empty());
    EXPECT_EQ(m_actions.bulkPanel(), nullptr);

    // clearMarks must clear both the selection and the quick-view set.
    m_actions.onSelectPhrase(m_rows[1]);
    m_actions.onQuickViewToggle(m_rows[0]);
    m_actions.clearMarks();
    EXPECT_TRUE(m_actions.selectedUuids().empty());
    EXPECT_TRUE(m_actions.quickViewUuids().empty());
}

TEST_F(SearchRowActionsTest, OnlyOneIForgotIsRecordedAtATime) {
    m_hold = [](const app::ToWorker& request) { return request.holds<app::PhraseRecordAnswerRequest>(); };
    m_stored = m_rows[0];
    m_actions.onIForgot(m_rows[0]);
    m_actions.onIForgot(m_rows[0]);
    test::pumpEvents();
    EXPECT_EQ(count<app::PhraseRecordAnswerRequest>(), 1U);
    // Releases the held record with success. The row read that follows is not held and returns p1,
    // so one row is replaced.
    for (const auto& item : m_client.sent) {
        if (item.message.holds<app::PhraseRecordAnswerRequest>()) {
            m_client.release(item.requestId,
                             ScriptedBackendClient::Outcome(ScriptedBackendClient::successFor(item.message)));
        }
    }
    test::pumpEvents();
    ASSERT_EQ(m_replaced.size(), 1U);
    EXPECT_EQ(m_replaced[0].phraseUuid, "p1");
    m_hold = nullptr;
    m_actions.onIForgot(m_rows[0]);
    test::pumpEvents();
    EXPECT_EQ(count<app::PhraseRecordAnswerRequest>(), 2U);
}

// The row's read after "I forgot" waits behind the worker's other work: the
// answer is said, and a second "I forgot" chosen then is recorded too. A
// failure of that read says the refresh failed, not the answer.
class SearchRowActionsForgotReadTest : public SearchRowActionsTest, public testing::WithParamInterface<bool> {};

TEST_P(SearchRowActionsForgotReadTest, ASecondIForgotAfterTheFirstWasSaidIsRecordedWhileTheReadWaits) {
    const bool readFails = GetParam();
    const test::LogSink log;
    m_stored = m_rows[0];
    m_hold = [](const app::ToWorker& request) { return request.holds<app::PhraseGetByUuidRequest>(); };
    m_actions.onIForgot(m_rows[0]);
    test::pumpEvents();
    ASSERT_TRUE(log.contains("main", core::LogLevel::info, "Submitted a wrong answer: cat"));
    m_actions.onIForgot(m_rows[0]);
    test::pumpEvents();
    EXPECT_EQ(count<app::PhraseRecordAnswerRequest>(), 2U);

    // Releases every held read, either with m_stored or with a "database is locked" failure,
    // depending on the parameter.
    for (const auto& item : m_client.sent) {
        if (item.message.holds<app::PhraseGetByUuidRequest>()) {
            app::FromWorker response = ScriptedBackendClient::successFor(item.message);
            response.get<app::PhraseGetByUuidResponse>().phrase = m_stored;
            m_client.release(item.requestId,
                             ScriptedBackendClient::Outcome(
                                 readFails ? ScriptedBackendClient::failureFor(item.message, "database is locked")
                                           : response));
        }
    }
    test::pumpEvents();
    // A failed read logs only the refresh error, never an answer error. With reads answered, both
    // rows are replaced; with reads failing, none are.
    EXPECT_EQ(log.containsStartingWith("main", core::LogLevel::severe, "Failed to refresh phrase: "), readFails);
    EXPECT_FALSE(log.containsStartingWith("main", core::LogLevel::severe, "Error recording answer"));
    EXPECT_EQ(m_replaced.size(), readFails ? 0U : 2U);
}

// Runs the test once with reads answered and once with them failing, naming the cases "Answered"
// and "Failed".
INSTANTIATE_TEST_SUITE_P(Reads, SearchRowActionsForgotReadTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& row) {
                             return std::string(row.param ? "Failed" : "Answered");
                         });

// p2 comes back in kD2 after its editor closes. It leaves the rows and counts the total down, and
// it is not replaced.
TEST_F(SearchRowActionsTest, APhraseThatLeftTheDeckWhileOpenLeavesTheRowsAndTheTotal) {
    db::Phrase moved = m_rows[1];
    moved.deckUuid = kD2;
    m_stored = moved;
    m_actions.onItemTap(m_rows[1]);
    test::pumpEvents();
    EXPECT_EQ(m_opened, (std::vector<std::string>{"p2"}));
    EXPECT_EQ(m_removed, (std::set<std::string>{"p2"}));
    EXPECT_TRUE(m_countedDown);
    EXPECT_TRUE(m_replaced.empty());

    // Still in the deck: its row is replaced.
    m_stored = m_rows[0];
    m_actions.onItemTap(m_rows[0]);
    test::pumpEvents();
    ASSERT_EQ(m_replaced.size(), 1U);
    EXPECT_EQ(m_replaced[0].phraseUuid, "p1");
}

TEST_F(SearchRowActionsTest, APhraseNoLongerShownIsLeftAlone) {
    // p9 is not among the rows, and its read finds nothing (m_stored is nullopt). The rows are
    // then neither removed nor replaced.
    const db::Phrase gone = Model::makePhrase("p9", kD1, "bird", "");
    m_stored = std::nullopt;
    m_actions.onItemTap(gone);
    test::pumpEvents();
    EXPECT_TRUE(m_removed.empty());
    EXPECT_TRUE(m_replaced.empty());
}

TEST_F(SearchRowActionsTest, TheOtherDecksAreByNameWithoutTheShownOne) {
    std::vector<std::string> names;
    // kD1 is dropped and the rest are sorted by name: Englisch, Spanisch. When the decks are
    // unknown (reset), the list is empty.
    for (const db::Deck& deck : m_actions.otherDecks()) {
        names.push_back(deck.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Englisch", "Spanisch"}));
    m_decks.reset();
    EXPECT_TRUE(m_actions.otherDecks().empty());
}

}  // namespace
}  // namespace mivor::ui
