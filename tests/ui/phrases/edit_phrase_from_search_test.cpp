// The phrase editor opened from the top-level search screen, inside the
// application scope with its drawer navigator: the header's "Search" leads
// back to that same search screen with its query and rows, not to a search
// started over.

#include "ui/phrases/edit_phrase_screen.h"

#include "ui/common/guarded_start.h"
#include "ui/navigation/drawer_navigator.h"
#include "ui/navigation/header_nav_button.h"
#include "ui/navigation/mivor_top_menu.h"

#include "../search/search_screen_fixture.h"

#include <QTest>

#include <string>
#include <vector>

namespace mivor::ui::search_test {
namespace {

class EditPhraseFromSearchTest : public SearchScreenTest {
protected:
    EditPhraseFromSearchTest() {
        MivorAppScopeData data = m_window->scope()->data();
        data.drawerNavigator = &m_drawer;
        m_window->scope()->setData(data);
    }

    ~EditPhraseFromSearchTest() override {
        // The screens let go of the drawer navigator before it goes.
        m_window.reset();
        test::pumpEvents();
    }

    // Opens the editor over the shown search screen as the application
    // does: the search screen's route name is the origin.
    EditPhraseScreen& openEditor(const db::Phrase& phrase) {
        EditPhraseScreenDependencies deps;
        deps.phrase = phrase;
        deps.phrasesController = &m_phrases;
        deps.decksController = &m_decks;
        deps.originRouteName = m_navigator->currentRouteName();
        deps.clock = &m_clock;
        startGuarded(EditPhraseScreen::navigateTo(&screen(), std::move(deps)), "test", "editor");
        m_navigator->finishTransition();
        settle();
        auto* editor = qobject_cast<EditPhraseScreen*>(m_navigator->currentRoute()->page());
        EXPECT_NE(editor, nullptr);
        return *editor;
    }

    DrawerNavigator m_drawer{core::AppLogger::instance("main")};
};

TEST_F(EditPhraseFromSearchTest, TheHeadersSearchReturnsToTheSameSearchWithItsQueryAndRows) {
    SearchScreen& search = open();
    retype(QStringLiteral("cat"));
    const std::vector<std::string> rows = shownContents();
    ASSERT_EQ(rows.size(), 10U);

    EditPhraseScreen& editor = openEditor(search.resultRows().front());
    HeaderNavButton* back = editor.shell()->topMenu()->headerButton("/search");
    ASSERT_NE(back, nullptr);
    QTest::mouseClick(back, Qt::LeftButton);
    settle();
    m_navigator->finishTransition();
    settle();

    EXPECT_EQ(m_navigator->depth(), 1U);
    EXPECT_EQ(m_navigator->currentRoute()->page(), &search);
    EXPECT_EQ(search.form()->field()->text(), QStringLiteral("cat"));
    EXPECT_EQ(shownContents(), rows);
}

}  // namespace
}  // namespace mivor::ui::search_test
