// The deck choice a screen runs: what it writes into the screen and when it
// redraws, a failure shown only while the screen has no deck list, and a
// screen closed while the decks load left untouched. The worker is the
// shared screen model behind a scripted client.

#include "ui/decks_common/deck_choice.h"

#include "ui/controllers/decks_controller.h"
#include "ui/controllers/settings_controller.h"
#include "ui/decks_common/deck_dropdown.h"

#include "../app/shell_fakes.h"
#include "../common/manual_ui_timers.h"
#include "../common/scripted_backend_client.h"
#include "../common/task_probe.h"
#include "../support/screen_world.h"
#include "../support/settle.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

const std::string kApes = "0190a000-0000-7000-8000-0000000000a1";
const std::string kBats = "0190a000-0000-7000-8000-0000000000b1";

int deckEntries(const DeckDropdown& dropdown) {
    return dropdown.decks() ? static_cast<int>(dropdown.decks()->size()) : 0;
}

bool isDeckList(const app::ToWorker& request) {
    return request.holds<app::DeckGetAllRequest>();
}

// A screen as the screens hold their deck: the list, the selection and the
// dropdown, and a redraw that notes what it saw.
struct FakeScreen : QWidget {
    std::optional<std::vector<db::Deck>> decks;
    std::optional<std::string> selectedUuid;
    DeckDropdown* dropdown = new DeckDropdown(std::nullopt, std::nullopt, {}, {}, this);
    // Per redraw: whether the list was held, and the decks in the dropdown.
    std::vector<std::pair<bool, int>> redraws;
    std::vector<std::string> events;
};

class DeckChoiceTest : public testing::Test {
protected:
    DeckChoiceTest() {
        core::AppLogger::instance("main");
        m_world.decks = {test::ScreenWorld::makeDeck(kBats, "bats"), test::ScreenWorld::makeDeck(kApes, "Apes")};
        m_world.lastUsedDeck = kBats;
        m_world.serve(m_client);
        makeScreen();
    }

    void makeScreen() {
        m_screen = std::make_unique<FakeScreen>();
        FakeScreen* screen = m_screen.get();
        DeckChoice::Screen parts{screen, &screen->decks, &screen->selectedUuid, screen->dropdown,
                                 [screen] {
                                     screen->events.emplace_back("redraw");
                                     screen->redraws.emplace_back(screen->decks.has_value(),
                                                                  deckEntries(*screen->dropdown));
                                 },
                                 [screen] { screen->events.emplace_back("stored"); }};
        m_choice = std::make_unique<DeckChoice>(m_decks, m_settings, std::move(parts));
    }

    std::optional<DeckSelectorResult> choose() {
        test::TaskProbe<std::optional<DeckSelectorResult>> probe(m_choice->choose());
        test::settle();
        EXPECT_TRUE(probe.done());
        return probe.done() && !probe.failed() ? probe.value() : std::nullopt;
    }

    test::LogSink m_log;
    test::ManualUiTimers m_timers;
    test::ScriptedBackendClient m_client{&m_timers};
    SettingsControllerImpl m_settings{m_client};
    DecksController m_decks{m_client};
    test::ScreenWorld m_world;
    std::unique_ptr<FakeScreen> m_screen;
    std::unique_ptr<DeckChoice> m_choice;
};

TEST_F(DeckChoiceTest, AChoiceIsStoredThenShownInTheDropdownAndRedrawn) {
    const std::optional<DeckSelectorResult> result = choose();
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->changed);
    EXPECT_EQ(result->selectedUuid, kBats);
    ASSERT_TRUE(m_screen->decks.has_value());
    ASSERT_EQ(m_screen->decks->size(), 2u);
    EXPECT_EQ(m_screen->decks->front().name, "Apes") << "sorted by name";
    EXPECT_EQ(m_screen->selectedUuid, kBats);

    EXPECT_EQ(m_screen->events, (std::vector<std::string>{"redraw", "stored", "redraw"}));
    // The redraw before the wait sees no list; the one after sees the list
    // already in the dropdown.
    EXPECT_EQ(m_screen->redraws, (std::vector<std::pair<bool, int>>{{false, 0}, {true, 2}}));
    EXPECT_FALSE(m_choice->failure().has_value());
}

TEST_F(DeckChoiceTest, AFailureShowsOnlyWhileTheScreenHoldsNoList) {
    m_world.fail = [](const app::ToWorker& request) -> std::optional<std::string> {
        return isDeckList(request) ? std::optional<std::string>("disk gone") : std::nullopt;
    };
    EXPECT_FALSE(choose().has_value());
    EXPECT_EQ(m_screen->events, (std::vector<std::string>{"redraw", "redraw"}));
    EXPECT_FALSE(m_screen->decks.has_value());
    ASSERT_TRUE(m_choice->failure().has_value());
    EXPECT_EQ(m_choice->failure()->message, "Failed to load decks: disk gone");

    m_world.fail = {};
    ASSERT_TRUE(choose().has_value());
    EXPECT_FALSE(m_choice->failure().has_value());

    // A later failure keeps the list that is shown.
    m_world.fail = [](const app::ToWorker& request) -> std::optional<std::string> {
        return isDeckList(request) ? std::optional<std::string>("disk gone") : std::nullopt;
    };
    EXPECT_FALSE(choose().has_value());
    EXPECT_TRUE(m_screen->decks.has_value());
    EXPECT_FALSE(m_choice->failure().has_value());
}

TEST_F(DeckChoiceTest, AScreenClosedWhileTheDecksLoadIsLeftAlone) {
    m_world.hold = isDeckList;
    test::TaskProbe<std::optional<DeckSelectorResult>> probe(m_choice->choose());
    test::settle();
    EXPECT_FALSE(probe.done());

    m_choice.reset();
    m_screen.reset();
    m_world.hold = {};
    m_world.release(m_client, isDeckList);
    ASSERT_TRUE(probe.done());
    EXPECT_FALSE(probe.failed());
    EXPECT_FALSE(probe.value().has_value());
}

}  // namespace
}  // namespace mivor::ui
