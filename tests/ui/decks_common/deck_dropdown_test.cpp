/*
 * These tests build a DeckDropdown from an optional deck list, an optional selected uuid, a change
 * callback and an optional validator. The fixture's callback appends each reported uuid to
 * m_changes, so the tests can check what reached the host. Each dropdown is shown at a fixed size
 * before use, so that isVisible and the grabbed pixels reflect real layout. The entries and
 * entryFor helpers read the open menu's actions by their text, by their checked state and by the
 * uuid kept in their data.
 */
#include "ui/decks_common/deck_dropdown.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

// Only the uuid and the name are filled in, because these are the only fields the dropdown tests
// read.
db::Deck dropdownDeck(std::string uuid, std::string name) {
    db::Deck result;
    result.deckUuid = std::move(uuid);
    result.name = std::move(name);
    return result;
}

// The list mixes upper and lower case and includes an ampersand. The menu test expects them in
// exactly this order.
const std::vector<db::Deck> kDecks{dropdownDeck("ua", "Apes"), dropdownDeck("ub", "R&B"), dropdownDeck("uc", "cats")};

// Looks a child up by its object name and returns null when there is no such child.
QWidget* child(const QWidget& parent, const char* name) {
    return parent.findChild<QWidget*>(QString::fromLatin1(name));
}

class DeckDropdownTest : public testing::Test {
protected:
    // The callback records each uuid the dropdown reports to its host in m_changes.
    std::unique_ptr<DeckDropdown> make(std::optional<std::vector<db::Deck>> decks,
                                       std::optional<std::string> selected,
                                       DeckDropdown::Validator validator = {}) {
        auto dropdown = std::make_unique<DeckDropdown>(
            std::move(decks), std::move(selected), [this](const std::string& uuid) { m_changes.push_back(uuid); },
            std::move(validator));
        dropdown->resize(220, 80);
        dropdown->show();
        return dropdown;
    }

    // The deck entries of the open menu: their texts, and which is checked.
    static std::vector<std::string> entries(const QMenu& menu, std::string* checked = nullptr) {
        std::vector<std::string> texts;
        // Separators are skipped so that the result holds deck entries only. If several actions
        // were checked, the last one would win.
        for (const QAction* action : menu.actions()) {
            if (action->isSeparator()) {
                continue;
            }
            texts.push_back(action->text().toStdString());
            if (checked != nullptr && action->isChecked()) {
                *checked = action->data().toString().toStdString();
            }
        }
        return texts;
    }

    // Matches on the uuid stored in the action's data. It returns null when no entry carries that
    // uuid.
    static QAction* entryFor(const QMenu& menu, const char* uuid) {
        for (QAction* action : menu.actions()) {
            if (action->data().toString() == QLatin1String(uuid)) {
                return action;
            }
        }
        return nullptr;
    }

    std::vector<std::string> m_changes;
};

TEST_F(DeckDropdownTest, ShowsProgressWhileLoadingAndATextWithoutDecks) {
    // No deck list (nullopt) means the decks are still loading, which is distinct from an empty
    // list.
    auto dropdown = make(std::nullopt, std::nullopt);
    EXPECT_TRUE(child(*dropdown, "deckDropdownLoading")->isVisible());
    EXPECT_FALSE(child(*dropdown, "deckDropdownFace")->isVisible());

    dropdown->setDecks(std::vector<db::Deck>{});
    EXPECT_FALSE(child(*dropdown, "deckDropdownLoading")->isVisible());
    auto* empty = dropdown->findChild<QLabel*>(QStringLiteral("deckDropdownEmpty"));
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->text(), "No decks available");
    // With no decks, a toggle opens no menu.
    dropdown->toggleMenu();
    EXPECT_FALSE(dropdown->isMenuOpen());

    dropdown->setDecks(kDecks);
    EXPECT_FALSE(empty->isVisible());
    EXPECT_TRUE(child(*dropdown, "deckDropdownFace")->isVisible());
}

TEST_F(DeckDropdownTest, FaceShowsTheSelectedNameOrTheHint) {
    auto dropdown = make(kDecks, std::string("ub"));
    EXPECT_EQ(dropdown->faceText(), "R&B");
    // An unknown uuid leaves the face text empty, just as no selection does. The hint text is a
    // separate static string.
    dropdown->setSelectedUuid(std::string("deleted"));
    EXPECT_EQ(dropdown->faceText(), "");
    dropdown->setSelectedUuid(std::nullopt);
    EXPECT_EQ(dropdown->faceText(), "");
    EXPECT_EQ(DeckDropdown::hintText(), "Select");
}

TEST_F(DeckDropdownTest, FaceToolTipShowsANameThatLooksLikeMarkupAsText) {
    // The markup characters must come back escaped in the tooltip.
    auto dropdown = make(std::vector<db::Deck>{dropdownDeck("ux", "<b>bold</b>")}, std::string("ux"));
    const QString tip = child(*dropdown, "deckDropdownFace")->toolTip();
    EXPECT_TRUE(tip.contains(QStringLiteral("&lt;b&gt;bold&lt;/b&gt;"))) << tip.toStdString();
}

TEST_F(DeckDropdownTest, MenuListsTheDecksInOrderWithTheSelectedOneMarked) {
    auto dropdown = make(kDecks, std::string("uc"));
    QTest::mouseClick(child(*dropdown, "deckDropdownFace"), Qt::LeftButton);
    ASSERT_TRUE(dropdown->isMenuOpen());
    std::string checked;
    // "&" doubled: the name is shown literally, not as a mnemonic.
    EXPECT_EQ(entries(*dropdown->menu(), &checked), (std::vector<std::string>{"Apes", "R&&B", "cats"}));
    EXPECT_EQ(checked, "uc");
    // Three decks plus two separators give five actions.
    EXPECT_EQ(dropdown->menu()->actions().size(), 5);  // two dividers between three decks

    // Only the selected deck's entry is tinted.
    const QImage image = dropdown->menu()->grab().toImage();
    // Samples a pixel 3 px inside the entry's left edge, at its vertical centre, as that entry's
    // background.
    const auto background = [&](const char* uuid) {
        const QRect entry = dropdown->menu()->actionGeometry(entryFor(*dropdown->menu(), uuid));
        return image.pixelColor(entry.left() + 3, entry.center().y());
    };
    EXPECT_NE(background("uc"), background("ua"));
    // The two unselected entries must share one background.
    EXPECT_EQ(background("ub"), background("ua"));

    dropdown->toggleMenu();
    EXPECT_FALSE(dropdown->isMenuOpen());
}

// Opened by a key, the menu's current entry is the chosen deck: the first
// Up or Down moves to its neighbour, and Return chooses that.
struct MenuKeyRow {
    // opens is sent to the face, moves is sent to the open menu, and reached is the uuid that must
    // end up both active and reported.
    const char* name;
    Qt::Key opens;
    Qt::Key moves;
    const char* reached;
};

class DeckDropdownPopupKeyTest : public DeckDropdownTest, public testing::WithParamInterface<MenuKeyRow> {};

TEST_P(DeckDropdownPopupKeyTest, TheFirstArrowMovesFromTheChosenDeck) {
    const MenuKeyRow& row = GetParam();
    auto dropdown = make(kDecks, std::string("ub"));
    QWidget* face = child(*dropdown, "deckDropdownFace");
    ASSERT_NE(face, nullptr);
    QTest::keyClick(face, row.opens);
    ASSERT_TRUE(dropdown->isMenuOpen());
    QMenu* menu = dropdown->menu();
    QTest::keyClick(menu, row.moves);
    ASSERT_NE(menu->activeAction(), nullptr);
    EXPECT_EQ(menu->activeAction()->data().toString().toStdString(), row.reached);
    QTest::keyClick(menu, Qt::Key_Return);
    EXPECT_EQ(m_changes, std::vector<std::string>{row.reached});
}

// With "ub" selected in the middle, Down reaches "uc" and Up reaches "ua". In DownThenDown the
// first Down opens the menu and the second one moves.
INSTANTIATE_TEST_SUITE_P(Keys, DeckDropdownPopupKeyTest,
                         testing::Values(MenuKeyRow{"SpaceThenDown", Qt::Key_Space, Qt::Key_Down, "uc"},
                                         MenuKeyRow{"SpaceThenUp", Qt::Key_Space, Qt::Key_Up, "ua"},
                                         MenuKeyRow{"ReturnThenUp", Qt::Key_Return, Qt::Key_Up, "ua"},
                                         MenuKeyRow{"DownThenDown", Qt::Key_Down, Qt::Key_Down, "uc"}),
                         [](const testing::TestParamInfo<MenuKeyRow>& row) { return std::string(row.param.name); });

TEST_F(DeckDropdownTest, ChoosingAnotherDeckTellsTheHostAndTheForm) {
    auto dropdown = make(kDecks, std::string("ua"));
    QSignalSpy formChanges(dropdown.get(), &DeckDropdown::valueChanged);
    dropdown->toggleMenu();
    // Triggering the action stands in for a click on that entry.
    entryFor(*dropdown->menu(), "ub")->trigger();
    EXPECT_EQ(m_changes, (std::vector<std::string>{"ub"}));
    ASSERT_EQ(formChanges.size(), 1);
    EXPECT_EQ(formChanges.at(0).at(0).toString(), "ub");
    EXPECT_EQ(dropdown->value(), "ub");
    EXPECT_EQ(dropdown->faceText(), "R&B");
}

TEST_F(DeckDropdownTest, ChoosingTheSelectedDeckCallsNothing) {
    auto dropdown = make(kDecks, std::string("ua"));
    QSignalSpy formChanges(dropdown.get(), &DeckDropdown::valueChanged);
    dropdown->toggleMenu();
    // Choosing the deck that is already selected must neither call back nor emit valueChanged.
    entryFor(*dropdown->menu(), "ua")->trigger();
    EXPECT_TRUE(m_changes.empty());
    EXPECT_EQ(formChanges.size(), 0);
    EXPECT_EQ(dropdown->value(), "ua");
}

TEST_F(DeckDropdownTest, ValueFollowsTheHostOnlyWhenItsSelectionChanges) {
    auto dropdown = make(kDecks, std::string("ua"));
    // choose changes the value locally. Setting the unchanged host selection "ua" must not undo
    // it, while a new host selection "uc" replaces it.
    dropdown->choose("ub");
    dropdown->setSelectedUuid(std::string("ua"));  // the host kept its deck
    EXPECT_EQ(dropdown->value(), "ub");
    dropdown->setSelectedUuid(std::string("uc"));
    EXPECT_EQ(dropdown->value(), "uc");
    EXPECT_EQ(dropdown->faceText(), "cats");
}

TEST_F(DeckDropdownTest, ValidatesOnlyWhenAskedAndShowsTheMessageUnderTheFace) {
    // The validator returns a message when no uuid is chosen, and nullopt otherwise.
    auto dropdown = make(kDecks, std::nullopt, [](const std::optional<std::string>& uuid) {
        return uuid ? std::nullopt : std::optional<QString>(QStringLiteral("Choose a deck"));
    });
    auto* error = dropdown->findChild<QLabel*>(QStringLiteral("deckDropdownError"));
    EXPECT_FALSE(error->isVisible());
    // The error label stays hidden until validate is called.
    EXPECT_FALSE(dropdown->validate());
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), "Choose a deck");
    EXPECT_EQ(error->textFormat(), Qt::PlainText);

    dropdown->choose("ua");
    // Once a deck is chosen, validate passes and hides the earlier message.
    EXPECT_TRUE(dropdown->validate());
    EXPECT_FALSE(error->isVisible());
}

}  // namespace
}  // namespace mivor::ui
