// The dictionaries the search screen offers, over the real dictionary
// controller and a scripted worker: the deck's languages, the saved order,
// which reload wins, and what a failed read keeps.

#include "ui/search/search_dictionary_order.h"

#include "application/workers/dto/dict_dto.h"
#include "core/app_logger.h"
#include "ui/controllers/dict_controller.h"

#include "../common/manual_ui_timers.h"
#include "../common/scripted_backend_client.h"
#include "../app/shell_fakes.h"
#include "../common/task_probe.h"
#include "../support/screen_world.h"

#include <gtest/gtest.h>

#include <QObject>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

using test::ScriptedBackendClient;
using Reload = SearchDictionaryOrder::Reload;

// This one deck UUID serves both the fixture's only deck and every reload, so setDeck and reload
// always refer to the same deck.
const std::string kDeck = "0190a000-0000-7000-8000-0000000000d1";

// Builds a dictionary through the shared world factory and then sets its languages. With the
// default pair deu to eng, the dictionary is offered for the deck made here. A fra source or a rus
// target leaves it out, as the first test shows.
dict::v1::Dictionary dictionary(const std::string& uuid, const std::string& name, const std::string& from = "deu",
                                const std::string& to = "eng") {
    dict::v1::Dictionary made = test::ScreenWorld::makeDictionary(uuid, name);
    made.set_source_language(from);
    made.set_target_language(to);
    return made;
}

// Reduces a list to its UUIDs in order, so order checks ignore every other field.
std::vector<std::string> uuidsOf(const std::vector<dict::v1::Dictionary>& list) {
    std::vector<std::string> uuids;
    for (const auto& item : list) {
        uuids.push_back(item.dictionary_uuid());
    }
    return uuids;
}

class SearchDictionaryOrderTest : public testing::Test {
protected:
    SearchDictionaryOrderTest() {
        // The logger is first touched under the name that the unreadable-languages test later
        // matches on warning records.
        core::AppLogger::instance("mivor_search");
        m_decks = std::vector<db::Deck>{test::ScreenWorld::makeDeck(kDeck, "Deutsch")};
        // The scripted worker builds every answer from fixture fields read at answer time, so a
        // test can change what comes back between reloads. While m_hold is set, it returns nullopt
        // and leaves the request pending. Held requests can then be answered by hand from
        // m_client.sent.
        m_client.answerWith([this](const app::ToWorker& request) -> std::optional<ScriptedBackendClient::Outcome> {
            if (m_hold) {
                return std::nullopt;
            }
            app::FromWorker response = ScriptedBackendClient::successFor(request);
            if (auto* list = response.getIf<app::GetCachedDictionariesResponse>()) {
                // Only the cached-dictionaries read fails. The saved-order read in the same reload
                // still succeeds.
                if (m_listFails) {
                    return ScriptedBackendClient::Outcome(std::make_exception_ptr(std::runtime_error("no list")));
                }
                list->dictionaries = m_cached;
            } else if (auto* order = response.getIf<app::GetDictionaryOrderResponse>()) {
                order->order = m_savedOrder;
            }
            return ScriptedBackendClient::Outcome(response);
        });
    }

    // Runs a reload of kDeck to its end and returns how it ended.
    Reload reload() { return test::runTask(m_order.reload(kDeck)); }

    test::ManualUiTimers m_timers;
    ScriptedBackendClient m_client{&m_timers};
    DictController m_dict{m_client};
    QObject m_owner;
    // Held in an optional because setDeck takes the decks that way. Tests can still edit the one
    // deck in place through front().
    std::optional<std::vector<db::Deck>> m_decks;
    std::vector<dict::v1::Dictionary> m_cached;
    std::vector<std::string> m_savedOrder;
    bool m_hold = false;
    bool m_listFails = false;
    // Declared last, so it is built after the controller and owner it is given and destroyed
    // before them.
    SearchDictionaryOrder m_order{m_dict, ScreenLifetime(&m_owner)};
};

// Worked case: of the five cached dictionaries, f (fra source) and r (rus target) fall outside the
// deck's languages. The saved order puts c first, then a and b follow in cached order, giving c,
// a, b. The "gone" entry matches nothing, yet savedOrder still keeps it.
TEST_F(SearchDictionaryOrderTest, OffersTheDecksLanguagesInItsSavedOrderThenTheRest) {
    m_cached = {dictionary("a", "Alpha"), dictionary("b", "Beta"), dictionary("c", "Gamma"),
                dictionary("f", "French", "fra", "eng"), dictionary("r", "Russian", "deu", "rus")};
    // "gone" names no cached dictionary. It tests that an unknown entry survives without being
    // offered.
    m_savedOrder = {"c", "gone"};
    m_order.setDeck(m_decks, kDeck);
    EXPECT_EQ(reload(), Reload::loaded);
    EXPECT_EQ(uuidsOf(m_order.dictionaries()), (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_EQ(m_order.savedOrder(), (std::vector<std::string>{"c", "gone"}));
    EXPECT_TRUE(m_order.offers("a"));
    EXPECT_FALSE(m_order.offers("f"));
    // A new order keeps the saved one the dialog does not show.
    EXPECT_EQ(m_order.orderToSave({dictionary("b", "Beta"), dictionary("a", "Alpha")}),
              (std::vector<std::string>{"b", "a", "c", "gone"}));
}

// Setting no deck and reloading with nullopt clears both the offered dictionaries and the saved
// order.
TEST_F(SearchDictionaryOrderTest, WithoutADeckOrItsLanguagesNothingIsOfferedAtOnce) {
    m_cached = {dictionary("a", "Alpha")};
    m_order.setDeck(m_decks, kDeck);
    ASSERT_EQ(reload(), Reload::loaded);
    ASSERT_EQ(m_order.dictionaries().size(), 1U);

    m_order.setDeck(m_decks, std::nullopt);
    // The probe is checked right away, with no events run, so done() shows the cleared outcome
    // arrives without waiting for the worker.
    test::TaskProbe<Reload> cleared(m_order.reload(std::nullopt));
    ASSERT_TRUE(cleared.done());
    EXPECT_EQ(cleared.value(), Reload::cleared);
    EXPECT_TRUE(m_order.dictionaries().empty());
    EXPECT_TRUE(m_order.savedOrder().empty());
}

TEST_F(SearchDictionaryOrderTest, ADeckWhoseTargetLanguagesCannotBeReadOffersNothing) {
    // The sink is created before setDeck so it catches the warning logged while the deck's
    // languages are read.
    test::LogSink log;
    // Unparsable JSON in targetLanguages. The source language still reads as "deu", but the
    // targets read as nullopt. With no targets, no refresh is due and a reload ends as cleared.
    m_decks->front().targetLanguages = "[not json";
    m_order.setDeck(m_decks, kDeck);
    EXPECT_EQ(m_order.sourceLanguage(), std::optional<std::string>("deu"));
    EXPECT_EQ(m_order.targetLanguages(), std::nullopt);
    EXPECT_FALSE(m_order.needsRefresh());
    const std::vector<core::LogRecord> records = log.records();
    EXPECT_TRUE(std::any_of(records.begin(), records.end(), [](const core::LogRecord& record) {
        return record.loggerName == "mivor_search" && record.level == core::LogLevel::warning &&
               record.message.starts_with("Unreadable target languages of deck " + kDeck + ": ");
    }));
    EXPECT_EQ(reload(), Reload::cleared);
}

TEST_F(SearchDictionaryOrderTest, OnlyTheLatestReloadApplies) {
    m_order.setDeck(m_decks, kDeck);
    m_cached = {dictionary("a", "Alpha")};
    // Held requests stay pending, so both reloads are in flight when the answers arrive.
    m_hold = true;
    test::TaskProbe<Reload> older(m_order.reload(kDeck));
    test::TaskProbe<Reload> newer(m_order.reload(kDeck));
    // Answers every held request in send order, filling only the dictionary lists; the saved-order
    // answers keep their default. The older reload still ends as superseded, and only the newer
    // one applies its list.
    for (const auto& item : m_client.sent) {
        app::FromWorker response = ScriptedBackendClient::successFor(item.message);
        if (auto* list = response.getIf<app::GetCachedDictionariesResponse>()) {
            list->dictionaries = m_cached;
        }
        m_client.release(item.requestId, ScriptedBackendClient::Outcome(response));
    }
    // Runs the queued events so the released answers reach both waiting tasks.
    test::pumpEvents();
    ASSERT_TRUE(older.done() && newer.done());
    EXPECT_EQ(older.value(), Reload::superseded);
    EXPECT_EQ(newer.value(), Reload::loaded);
    EXPECT_EQ(uuidsOf(m_order.dictionaries()), (std::vector<std::string>{"a"}));
}

TEST_F(SearchDictionaryOrderTest, AFailedListReadKeepsTheDictionariesOffered) {
    m_order.setDeck(m_decks, kDeck);
    m_cached = {dictionary("a", "Alpha"), dictionary("b", "Beta")};
    ASSERT_EQ(reload(), Reload::loaded);
    // With the list read failing, the reload ends as superseded rather than loaded, and the a, b
    // list from the earlier reload stays offered.
    m_listFails = true;
    EXPECT_EQ(reload(), Reload::superseded);
    EXPECT_EQ(uuidsOf(m_order.dictionaries()), (std::vector<std::string>{"a", "b"}));
}

// A refresh is due only when the deck has target languages, none are offered, and no refresh is
// running. Setting the deck makes it due, refreshing or applySaved with one dictionary stops it.
// applyDefault then empties the saved order but keeps the offered dictionaries.
TEST_F(SearchDictionaryOrderTest, ARefreshIsDueOnlyWithTargetLanguagesAndNothingOffered) {
    EXPECT_FALSE(m_order.needsRefresh());
    m_order.setDeck(m_decks, kDeck);
    EXPECT_TRUE(m_order.needsRefresh());
    m_order.setRefreshing(true);
    EXPECT_FALSE(m_order.needsRefresh());
    m_order.setRefreshing(false);
    m_order.applySaved({dictionary("a", "Alpha")}, {"a"});
    EXPECT_FALSE(m_order.needsRefresh());
    m_order.applyDefault();
    EXPECT_TRUE(m_order.savedOrder().empty());
    EXPECT_EQ(uuidsOf(m_order.dictionaries()), (std::vector<std::string>{"a"}));
}

}  // namespace
}  // namespace mivor::ui
