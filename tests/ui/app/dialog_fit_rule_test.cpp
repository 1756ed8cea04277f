// The one rule every dialog and pop-up keeps over its window, checked on the
// program's own dialogs brought up through their screens as a user brings
// them up: its client area no larger than the main window's less the
// margins its layout keeps, its frame inside the screen's free area, its
// frame centred on the frame of the window right below it (a dialog over a
// dialog on that dialog), and no scroll bar with nothing to scroll but those
// kept at all times by design. Each row
// opens a dialog at one window size and may then take the window through
// other sizes (dragged smaller or larger, maximised, restored) or grow the
// dialog's content; what it ends with must be what the same dialog opened
// fresh at the final size shows: the same size, the same scroll bars, both
// centred. The editor's answer table, the one row without a dialog, keeps
// only the scroll-bar part.
//
// Offscreen, windows have no frames and the screen is Qt's 800x600, so a
// 900x640 window is larger than the screen and a dialog is centred as far as
// the screen allows. On X11 places are read from the X server, and every
// step waits, with the tests' usual bound, until the window system has
// caught up with the program (test::windowSystemAgrees); under a window
// manager a dialog also waits to be framed. Pictures of a few rows' final
// state, in both themes, are written to MIVOR_SCREENSHOT_DIR when it is set.

#include "core/languages.h"
#include "ui/add_phrase/add_phrase_bulk_dialog.h"
#include "ui/common/bulk_actions_panel.h"
#include "ui/common/current_challenge.h"
#include "ui/decks/custom_language_dialog.h"
#include "ui/decks/deck_card.h"
#include "ui/decks/deck_dialog.h"
#include "ui/decks/deck_dialog_rules.h"
#include "ui/decks/decks_screen.h"
#include "ui/decks/language_dropdown.h"
#include "ui/decks_common/move_phrases_deck_dialog.h"
#include "ui/foundation/app_globals.h"
#include "ui/foundation/app_theme.h"
#include "ui/input_history/input_history_popup.h"
#include "ui/phrases/edit_phrase_answer_history.h"
#include "ui/search/search_options_dialog.h"

#include "../add_phrase/add_phrase_test_world.h"
#include "../phrases/edit_phrase_test_world.h"
#include "../search/search_screen_fixture.h"
#include "../support/screenshots.h"
#include "../support/window_frames.h"

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QMargins>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace mivor::ui::dialog_fit_test {
namespace {

constexpr int kCentreTolerance = 2;
// Kept free at each side of the window by "Add multiple phrases".
constexpr int kBulkSideMargin = 24;

// barWraps: a window as wide as makes the deck dialog's scroll bar wrap
// its chips onto one more row (the scene finds the width), so low that the
// form scrolls; barWrapsTall: as wide, and 640 px high.
enum class WindowSize { s900x640, s640x480, maximised, barWraps, barWrapsTall };

std::string sizeName(WindowSize size) {
    switch (size) {
        case WindowSize::s900x640:
            return "900x640";
        case WindowSize::s640x480:
            return "640x480";
        case WindowSize::maximised:
            return "maximised";
        case WindowSize::barWraps:
            return "low, where the scroll bar wraps the chips";
        case WindowSize::barWrapsTall:
            return "640 high, where the scroll bar wraps the chips";
    }
    return "?";
}

// --- What a row brings up ------------------------------------------------

// A screen in its own main window, and the dialog a user opens over it.
class DialogScene {
public:
    virtual ~DialogScene() = default;
    // The main window, once the screen is open.
    virtual QWidget* window() const = 0;
    // Opens the screen and shows its window.
    virtual void openScreen() = 0;
    // Brings the dialog (and any dialog below it) up the way a user does.
    virtual void openDialog() = 0;
    // Changes the open dialog's content as a user does.
    virtual void grow() {}
    // The window's width for WindowSize::barWraps; none where the scene
    // has no such width.
    virtual std::optional<int> barWrapsWidth() { return std::nullopt; }
    // The dialog the rule is checked on (the topmost); null when the row
    // checks a part of the window itself.
    virtual QDialog* dialog() const = 0;
    // Where scroll bars are counted.
    virtual QWidget* measured() const { return dialog(); }
    // Kept free inside the window's client area by the dialog's layout.
    virtual QMargins margins() const { return {}; }
    // Whether the dialog is as wide as the window less those margins allows.
    virtual bool fillsWidth() const { return false; }
    // The scroll bars ("<area>:v", "<area>:h") that show at all times by
    // design.
    virtual QStringList barsShownAlways() const { return {}; }
    // Whether the dialog shows its content without blank room it need not
    // take.
    virtual ::testing::AssertionResult contentFits() const { return ::testing::AssertionSuccess(); }
};

// Rejects the open dialogs, topmost first, so no coroutine waits on a
// window that goes away under it.
void closeDialogs() {
    for (int round = 0; round < 8; ++round) {
        QDialog* top = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(widget);
            if (dialog != nullptr && dialog->isVisible()) {
                // A dialog over another is its child's window.
                top = dialog;
                for (QDialog* over : dialog->findChildren<QDialog*>()) {
                    if (over->isVisible()) {
                        top = over;
                    }
                }
                break;
            }
        }
        if (top == nullptr) {
            return;
        }
        top->reject();
        test::settle();
    }
}

// --- The decks screen: the deck dialog and "Custom language:" over it ----

const std::string kGerman = "0190a000-0000-7000-8000-0000000000d2";

// Seventeen standard target languages in the order the dialog lists them.
std::vector<std::string> seventeenTargets() {
    const std::vector<std::string> codes = {"eng", "fra", "spa", "ita", "nld", "por", "swe", "pol", "ces",
                                            "dan", "fin", "nor", "hun", "ron", "tur", "ell", "rus"};
    std::vector<std::string> sorted;
    for (const TargetLanguageEntry& entry : initialTargetEntries(codes)) {
        sorted.push_back(entry.code);
    }
    return sorted;
}

std::string jsonList(const std::vector<std::string>& codes) {
    std::string json = "[";
    for (const std::string& code : codes) {
        json += (json.size() > 1 ? ",\"" : "\"") + code + "\"";
    }
    return json + "]";
}

enum class DeckTop { deckDialog, customLanguage };

class DecksScene final : public DialogScene {
public:
    // "Edit" on a deck stored with `stored` target languages; grow() adds
    // `added` through the target picker.
    DecksScene(std::vector<std::string> stored, std::vector<std::string> added, DeckTop top)
        : m_added(std::move(added)), m_top(top) {
        core::AppLogger::instance("main");
        db::Deck deck = test::ScreenWorld::makeDeck(kGerman, "German");
        deck.targetLanguages = jsonList(stored);
        m_world.decks = {deck};
        m_world.serve(m_client);
        m_window = std::make_unique<test::NavigatorWindow>(
            MivorAppScopeData{&m_client, &m_settings, nullptr},
            [this](const RouteSettings& settings) -> std::unique_ptr<Route> {
                if (settings.name == "/decks") {
                    return Route::page(settings, NavDirection::forward,
                                       [this] { return new DecksScreen(m_decks, m_settings); });
                }
                return nullptr;
            },
            &m_observer, QSize(900, 640));
    }

    ~DecksScene() override {
        closeDialogs();
        m_window.reset();
    }

    QWidget* window() const override { return m_window->scope(); }

    void openScreen() override {
        m_window->navigator()->showInitialRoute("/decks");
        m_window->scope()->show();
        test::settle();
    }

    void openDialog() override {
        auto* screen = m_window->scope()->findChild<DecksScreen*>();
        ASSERT_NE(screen, nullptr);
        ASSERT_FALSE(screen->cards().empty());
        QTest::mouseClick(screen->cards().front()->editButton(), Qt::LeftButton);
        test::settle();
        ASSERT_NE(deckDialog(), nullptr);
        if (m_top == DeckTop::customLanguage) {
            deckDialog()->targetDropdown()->openMenu();
            test::settle();
            auto* custom = deckDialog()->targetDropdown()->menu()->findChild<QWidget*>(
                QStringLiteral("target_language_option_custom"));
            ASSERT_NE(custom, nullptr);
            QTest::mouseClick(custom, Qt::LeftButton);
            test::settle();
            ASSERT_NE(dialog(), nullptr);
        }
    }

    void grow() override {
        for (const std::string& code : m_added) {
            deckDialog()->targetDropdown()->openMenu();
            auto* option = deckDialog()->targetDropdown()->menu()->findChild<QWidget*>(
                QStringLiteral("target_language_option_") + QString::fromStdString(code));
            ASSERT_NE(option, nullptr) << code;
            QTest::mouseClick(option, Qt::LeftButton);
            test::settle();
        }
    }

    QDialog* dialog() const override {
        if (m_top == DeckTop::customLanguage) {
            auto* custom = m_window->scope()->findChild<CustomLanguageDialog*>();
            return custom != nullptr && custom->isVisible() ? custom : nullptr;
        }
        return deckDialog();
    }

    QMargins margins() const override {
        return m_top == DeckTop::deckDialog
                   ? QMargins(kDeckDialogSideMargin, kDeckDialogTopMargin, kDeckDialogSideMargin, kDeckDialogTopMargin)
                   : QMargins();
    }

    // The widest window at which the form is taller with the scroll bar
    // than without it, measured on the dialog (opened for it and closed
    // again when it is not open).
    std::optional<int> barWrapsWidth() override {
        if (m_barWraps) {
            return m_barWraps;
        }
        const bool opened = deckDialog() == nullptr;
        if (opened) {
            openDialog();
        }
        const DeckDialog* shown = deckDialog();
        if (shown != nullptr) {
            const QWidget* form = shown->scrollArea()->widget();
            const int bar = shown->scrollArea()->verticalScrollBar()->sizeHint().width();
            for (int window = 2 * kDeckDialogSideMargin + kDeckDialogMaxWidth; window > 400 && !m_barWraps;
                 --window) {
                const int width = window - 2 * kDeckDialogSideMargin;
                if (form->heightForWidth(width - bar) > form->heightForWidth(width)) {
                    m_barWraps = window;
                }
            }
        }
        if (opened) {
            closeDialogs();
        }
        return m_barWraps;
    }

private:
    // The shown one: one closed to measure may still be about.
    DeckDialog* deckDialog() const {
        for (DeckDialog* shown : m_window->scope()->findChildren<DeckDialog*>()) {
            if (shown->isVisible()) {
                return shown;
            }
        }
        return nullptr;
    }

    std::vector<std::string> m_added;
    DeckTop m_top;
    std::optional<int> m_barWraps;
    test::ManualUiTimers m_timers;
    test::ScriptedBackendClient m_client{&m_timers};
    SettingsControllerImpl m_settings{m_client};
    DecksController m_decks{m_client};
    RouteObserver m_observer;
    test::ScreenWorld m_world;
    std::unique_ptr<test::NavigatorWindow> m_window;
};

// --- The add screen: the bulk dialog, what it opens, history, move -------

enum class AddTop { bulk, tooManyLines, replaceText, contentHistory, moveDialog };

class AddScene final : public DialogScene {
public:
    explicit AddScene(AddTop top) : m_top(top) {
        // The history lists only its eleven entries, whatever phrase an
        // earlier test left under review.
        CurrentChallenge::setCurrent(std::nullopt);
        m_world.addPhrases(add_phrase_test::kD1, 4);
        if (top == AddTop::contentHistory) {
            m_world.world.ownOutcome = [](const app::ToWorker& request) -> std::optional<test::Outcome> {
                const auto* fetch = request.getIf<app::FetchLocalHistoryItemsRequest>();
                if (fetch == nullptr) {
                    return std::nullopt;
                }
                app::FetchLocalHistoryItemsResponse response;
                response.requestId = fetch->requestId;
                response.success = true;
                for (int i = 0; i < 11; ++i) {
                    app::DisplayHistoryItem item;
                    item.content = "der Hund " + std::to_string(i);
                    item.cue = "the dog " + std::to_string(i);
                    response.items.push_back(item);
                }
                return test::Outcome(app::FromWorker(response));
            };
        }
    }

    ~AddScene() override { closeDialogs(); }

    QWidget* window() const override { return m_world.window(); }

    void openScreen() override { m_world.open(); }

    void openDialog() override {
        AddPhraseScreen& screen = m_world.screen();
        switch (m_top) {
            case AddTop::bulk:
            case AddTop::tooManyLines:
            case AddTop::replaceText: {
                screen.openBulkAddDialog();
                test::settle();
                AddPhraseBulkDialog* bulk = bulkDialog();
                ASSERT_NE(bulk, nullptr);
                if (m_top == AddTop::tooManyLines) {
                    bulk->textArea()->setPlainText(QStringLiteral("a\nb\nc"));
                    bulk->submit();
                } else if (m_top == AddTop::replaceText) {
                    bulk->textArea()->setPlainText(QStringLiteral("der Hund\nthe dog"));
                    QGuiApplication::clipboard()->setText(QStringLiteral("die Katze\nthe cat"));
                    bulk->paste();
                }
                test::settle();
                break;
            }
            case AddTop::contentHistory:
                QTest::mouseClick(screen.form()->historyButton(AddPhraseForm::Field::content), Qt::LeftButton);
                test::settle();
                break;
            case AddTop::moveDialog: {
                screen.selectPhrase(screen.list()->item(0)->phrase());
                test::settle();
                ASSERT_NE(screen.bulkActionsPanel(), nullptr);
                auto* move = screen.bulkActionsPanel()->findChild<QToolButton*>(QStringLiteral("bulk_move_button"));
                ASSERT_NE(move, nullptr);
                QTest::mouseClick(move, Qt::LeftButton);
                test::settle();
                break;
            }
        }
        ASSERT_NE(dialog(), nullptr);
    }

    QDialog* dialog() const override {
        switch (m_top) {
            case AddTop::bulk:
                return bulkDialog();
            case AddTop::tooManyLines:
                return m_world.dialog<BulkAddOverlongDialog>(QStringLiteral("bulkAddOverlongDialog"));
            case AddTop::replaceText:
                return m_world.dialog(QStringLiteral("bulkReplaceQuestion"));
            case AddTop::contentHistory:
                return m_world.dialog<InputHistoryDialog>(QStringLiteral("inputHistoryDialog"));
            case AddTop::moveDialog:
                for (auto* move : m_world.window()->findChildren<MovePhrasesDeckDialog*>()) {
                    if (move->isVisible()) {
                        return move;
                    }
                }
                return nullptr;
        }
        return nullptr;
    }

    // "Add multiple phrases" keeps 24 px free at each side of the window,
    // and takes the rest of its width.
    QMargins margins() const override {
        return m_top == AddTop::bulk ? QMargins(kBulkSideMargin, 0, kBulkSideMargin, 0) : QMargins();
    }
    bool fillsWidth() const override { return m_top == AddTop::bulk; }

    // The history pop-up is as tall as its heading, its list and its
    // button: no blank band around the list. The list is as tall as its
    // entries up to 65 % of the window's height (150 px at the least), less
    // only when the pop-up has no more room.
    ::testing::AssertionResult contentFits() const override {
        const auto* shown = qobject_cast<const InputHistoryDialog*>(dialog());
        if (m_top != AddTop::contentHistory || shown == nullptr) {
            return ::testing::AssertionSuccess();
        }
        const int blank = shown->height() - shown->sizeHint().height();
        if (blank > 4) {
            return ::testing::AssertionFailure() << blank << " px blank around the list in a " << shown->height()
                                                 << " px pop-up";
        }
        const QScrollArea* list = shown->list();
        if (list == nullptr) {
            return ::testing::AssertionFailure() << "no list shown";
        }
        const int windowHeight = std::min(window()->height(), window()->screen()->availableGeometry().height());
        const int cap = std::max(static_cast<int>(0.65 * windowHeight), 150);
        if (list->height() > cap) {
            return ::testing::AssertionFailure() << "a " << list->height() << " px list over its " << cap << " px cap";
        }
        const bool scrolls = list->verticalScrollBar()->maximum() > list->verticalScrollBar()->minimum();
        if (scrolls && list->height() < cap && shown->height() < shown->maximumHeight()) {
            return ::testing::AssertionFailure() << "a " << list->height() << " px list scrolls under its " << cap
                                                 << " px cap in a " << shown->height() << " px pop-up";
        }
        return ::testing::AssertionSuccess();
    }

    // The history list shows its vertical bar at all times, and the move
    // dialog's deck list both of its bars.
    QStringList barsShownAlways() const override {
        switch (m_top) {
            case AddTop::contentHistory:
                return {QStringLiteral("inputHistoryList:v")};
            case AddTop::moveDialog:
                return {QStringLiteral("moveDeckList:v"), QStringLiteral("moveDeckList:h")};
            default:
                return {};
        }
    }

private:
    AddPhraseBulkDialog* bulkDialog() const {
        return m_world.dialog<AddPhraseBulkDialog>(QStringLiteral("addPhraseBulkDialog"));
    }

    AddTop m_top;
    add_phrase_test::AddPhraseWorld m_world;
};

// --- The search screen's options -------------------------------------------

class SearchScene final : public DialogScene, private search_test::SearchScreenTest {
public:
    ~SearchScene() override { closeDialogs(); }

    QWidget* window() const override { return m_window->scope(); }

    void openScreen() override { open(); }

    void openDialog() override {
        screen().openSearchOptionsDialog();
        settle();
        ASSERT_NE(dialog(), nullptr);
    }

    // Not the navigator's current page: the dialog is a route above it.
    QDialog* dialog() const override {
        const auto* shown = m_window->scope()->findChild<SearchScreen*>();
        SearchOptionsDialog* options = shown != nullptr ? shown->optionsDialog() : nullptr;
        return options != nullptr && options->isVisible() ? options : nullptr;
    }

    // No more than a line of blank room under the options while they need
    // no scrolling.
    ::testing::AssertionResult contentFits() const override {
        const QDialog* options = dialog();
        const auto* scroll = options != nullptr ? options->findChild<QScrollArea*>() : nullptr;
        if (scroll == nullptr || scroll->widget() == nullptr) {
            return ::testing::AssertionFailure() << "no options shown";
        }
        if (scroll->verticalScrollBar()->isVisible()) {
            return ::testing::AssertionSuccess();
        }
        const int blank = scroll->viewport()->height() - scroll->widget()->sizeHint().height();
        if (blank > 32) {
            return ::testing::AssertionFailure() << blank << " px blank under the options in a "
                                                 << options->height() << " px dialog";
        }
        return ::testing::AssertionSuccess();
    }

private:
    void TestBody() override {}
};

// --- The phrase editor's "Answers" table ---------------------------------

class EditorScene final : public DialogScene {
public:
    EditorScene() {
        using edit_phrase_test::kDay;
        using edit_phrase_test::kNow;
        m_world.setHistory({core::Answer(kNow - 4 * kDay, true), core::Answer(kNow - 3 * kDay, false),
                            core::Answer(kNow - 2 * kDay, true), core::Answer(kNow - kDay, true)});
    }

    QWidget* window() const override { return m_world.window(); }

    void openScreen() override { m_world.open(); }

    void openDialog() override { ASSERT_NE(measured(), nullptr); }

    QDialog* dialog() const override { return nullptr; }

    // The table scrolls sideways under a bar shown at all times.
    QStringList barsShownAlways() const override { return {QStringLiteral("answerHistoryTable:h")}; }

    QWidget* measured() const override {
        const EditPhraseScreen* screen = m_world.screen();
        return screen != nullptr && screen->answerHistory() != nullptr ? screen->answerHistory()->view() : nullptr;
    }

private:
    edit_phrase_test::EditorWorld m_world;
};

// --- What is seen ---------------------------------------------------------

struct Seen {
    QRect screen;
    // Where Qt has the main window's and the dialog's client areas.
    QRect windowAsQt;
    QRect dialogAsQt;
    QSize windowClient;
    test::WindowPlace window;
    std::optional<test::WindowPlace> dialog;
    // The window right below the dialog (the main window, or a dialog).
    std::optional<test::WindowPlace> below;
    // Visible scroll bars ("name:v", "name:h"), and those with nothing to
    // scroll.
    QStringList bars;
    QStringList idleBars;
};

std::string text(const QRect& rect) {
    return std::to_string(rect.width()) + "x" + std::to_string(rect.height()) + "+" + std::to_string(rect.x()) + "+" +
           std::to_string(rect.y());
}

std::string describe(const Seen& seen) {
    std::ostringstream out;
    out << "window " << text(seen.window.client) << " (frame " << text(seen.window.frame) << ")";
    if (seen.windowAsQt != seen.window.client) {
        out << " [Qt: " << text(seen.windowAsQt) << "]";
    }
    if (seen.dialog) {
        out << ", dialog " << text(seen.dialog->client) << " (frame " << text(seen.dialog->frame) << ")";
        if (seen.dialogAsQt != seen.dialog->client) {
            out << " [Qt: " << text(seen.dialogAsQt) << "]";
        }
    }
    if (seen.below && seen.below->frame != seen.window.frame) {
        out << " over " << text(seen.below->frame);
    }
    out << ", bars [" << seen.bars.join(QStringLiteral(" ")).toStdString() << "]";
    return out.str();
}

QString areaName(const QAbstractScrollArea& area) {
    return area.objectName().isEmpty() ? QString::fromUtf8(area.metaObject()->className()) : area.objectName();
}

void countBars(const QAbstractScrollArea& area, const QStringList& shownAlways, Seen& seen) {
    if (!area.isVisible()) {
        return;
    }
    const QString name = areaName(area);
    for (const auto& [bar, side] : {std::pair{area.verticalScrollBar(), QStringLiteral(":v")},
                                     std::pair{area.horizontalScrollBar(), QStringLiteral(":h")}}) {
        if (!bar->isVisible()) {
            continue;
        }
        seen.bars.push_back(name + side);
        const bool keptByDesign = shownAlways.contains(name + side);
        if (bar->maximum() == bar->minimum() && !keptByDesign) {
            seen.idleBars.push_back(name + side);
        }
    }
}

Seen look(const DialogScene& scene) {
    Seen seen;
    const QWidget* window = scene.window();
    seen.screen = window->screen() != nullptr ? window->screen()->availableGeometry() : QRect();
    seen.windowClient = window->size();
    seen.window = test::windowPlace(*window);
    seen.windowAsQt = window->geometry();
    if (const QDialog* dialog = scene.dialog()) {
        seen.dialog = test::windowPlace(*dialog);
        seen.dialogAsQt = dialog->geometry();
        const QWidget* below = dialog->parentWidget() != nullptr ? dialog->parentWidget()->window() : nullptr;
        seen.below = below != nullptr ? test::windowPlace(*below) : seen.window;
    }
    if (const QWidget* measured = scene.measured()) {
        if (const auto* area = qobject_cast<const QAbstractScrollArea*>(measured)) {
            countBars(*area, scene.barsShownAlways(), seen);
        }
        for (const QAbstractScrollArea* area : measured->findChildren<QAbstractScrollArea*>()) {
            countBars(*area, scene.barsShownAlways(), seen);
        }
    }
    seen.bars.sort();
    return seen;
}

// Where a frame of `size` centred on `over` stands, moved as little as
// keeps it inside `screen`.
QRect centredWithin(QSize size, const QRect& over, const QRect& screen) {
    QRect frame(QPoint(0, 0), size);
    frame.moveCenter(over.center());
    if (screen.isValid()) {
        frame.moveLeft(std::max(screen.left(), std::min(frame.left(), screen.right() + 1 - size.width())));
        frame.moveTop(std::max(screen.top(), std::min(frame.top(), screen.bottom() + 1 - size.height())));
    }
    return frame;
}

::testing::AssertionResult keepsTheRule(const Seen& seen, const QMargins& margins, bool fillsWidth) {
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    failure << describe(seen) << ":";
    bool failed = false;
    if (!seen.idleBars.isEmpty()) {
        failure << " scroll bars with nothing to scroll [" << seen.idleBars.join(QStringLiteral(" ")).toStdString()
                << "];";
        failed = true;
    }
    if (seen.dialog) {
        const QSize room = seen.windowClient.shrunkBy(margins);
        const QSize client = seen.dialog->client.size();
        if (client.width() > room.width() || client.height() > room.height()) {
            failure << " larger than the window's " << room.width() << "x" << room.height() << ";";
            failed = true;
        }
        // As wide as the room, or as the screen lets its frame be.
        const int frameSides = seen.dialog->frame.width() - client.width();
        const int widest =
            seen.screen.isValid() ? std::min(room.width(), seen.screen.width() - frameSides) : room.width();
        if (fillsWidth && client.width() < widest) {
            failure << " narrower than the room's " << widest << " px;";
            failed = true;
        }
        if (seen.screen.isValid() && !seen.screen.contains(seen.dialog->frame)) {
            failure << " its frame leaves the screen's " << text(seen.screen) << ";";
            failed = true;
        }
        const QRect wanted = centredWithin(seen.dialog->frame.size(), seen.below->frame, seen.screen);
        const QPoint off = seen.dialog->frame.center() - wanted.center();
        if (std::abs(off.x()) > kCentreTolerance || std::abs(off.y()) > kCentreTolerance) {
            failure << " " << off.x() << "," << off.y() << " px off the centre of the window below;";
            failed = true;
        }
    }
    return failed ? failure : ::testing::AssertionSuccess();
}

::testing::AssertionResult asOpenedFresh(const Seen& live, const Seen& fresh) {
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    failure << "now " << describe(live) << "; fresh " << describe(fresh) << ":";
    bool failed = false;
    if (live.windowClient != fresh.windowClient) {
        failure << " the windows differ;";
        failed = true;
    }
    if (live.dialog && fresh.dialog && live.dialog->client.size() != fresh.dialog->client.size()) {
        failure << " the dialog's size differs;";
        failed = true;
    }
    if (live.bars != fresh.bars) {
        failure << " the scroll bars differ;";
        failed = true;
    }
    return failed ? failure : ::testing::AssertionSuccess();
}

// --- Driving the window system --------------------------------------------

// The scene's shown windows, main window first, then each dialog from the
// lowest up to the one the row checks.
std::vector<const QWidget*> shownWindows(const DialogScene& scene) {
    std::vector<const QWidget*> windows;
    for (const QWidget* shown = scene.dialog(); shown != nullptr && shown != scene.window();
         shown = shown->parentWidget() != nullptr ? shown->parentWidget()->window() : nullptr) {
        windows.insert(windows.begin(), shown);
    }
    windows.insert(windows.begin(), scene.window());
    return windows;
}

// Waits until the window system has caught up with the program for the
// scene's windows (test::waitForWindowSystem) and `also` holds.
::testing::AssertionResult waitUntilCaughtUp(const DialogScene& scene, const std::function<bool()>& also) {
    if (test::waitForWindowSystem(shownWindows(scene), also, test::kUiWaitMs)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the window system did not catch up: " << describe(look(scene));
}

::testing::AssertionResult sizeWindow(DialogScene& scene, WindowSize size) {
    QWidget& window = *scene.window();
    if (size == WindowSize::maximised) {
        test::maximise(window);
        // Qt calls the window maximised as soon as it asks; the window
        // manager's answer is the frame taking the free area, and Qt has
        // it once its widget has the size the X server shows.
        const QRect free = window.screen()->availableGeometry();
        return waitUntilCaughtUp(scene, [&window, free] {
            const test::WindowPlace shown = test::windowPlace(window);
            return shown.frame == free && window.size() == shown.client.size();
        });
    }
    std::optional<QSize> wanted = size == WindowSize::s900x640 ? QSize(900, 640) : QSize(640, 480);
    if (size == WindowSize::barWraps || size == WindowSize::barWrapsTall) {
        const std::optional<int> width = scene.barWrapsWidth();
        if (!width) {
            return ::testing::AssertionFailure() << "no width where the scroll bar wraps the chips";
        }
        wanted = QSize(*width, size == WindowSize::barWraps ? 320 : 640);
    }
    if (window.isMaximized()) {
        window.showNormal();
    }
    window.resize(*wanted);
    return waitUntilCaughtUp(scene, [&window, wanted] { return !window.isMaximized() && window.size() == *wanted; });
}

// The main window where a user would have it: its frame's corner near the
// screen's, so every size fits the screen where the screen is large enough.
::testing::AssertionResult placeWindow(const DialogScene& scene) {
    QWidget& window = *scene.window();
    const QRect free = window.screen()->availableGeometry();
    window.move(free.topLeft() + QPoint(40, 40));
    return waitUntilCaughtUp(scene, [] { return true; });
}

// --- The table ------------------------------------------------------------

struct FitRow {
    const char* name;
    std::function<std::unique_ptr<DialogScene>(bool fresh)> make;
    // The window's sizes: the dialog opens at the first, then the window
    // takes each of the others in turn.
    std::vector<WindowSize> sizes;
    // Whether the dialog's content grows while it is open (the fresh one
    // opens with it grown).
    bool grows = false;

    friend void PrintTo(const FitRow& row, std::ostream* out) { *out << row.name; }
};

// Opens the scene's dialog at `sizes`' first size and takes the window
// through the rest; what is seen then.
std::optional<Seen> bringUp(DialogScene& scene, const std::vector<WindowSize>& sizes, bool growOpen) {
    scene.openScreen();
    EXPECT_TRUE(placeWindow(scene));
    EXPECT_TRUE(sizeWindow(scene, sizes.front()));
    scene.openDialog();
    if (::testing::Test::HasFatalFailure()) {
        return std::nullopt;
    }
    if (growOpen) {
        scene.grow();
    }
    EXPECT_TRUE(waitUntilCaughtUp(scene, [] { return true; })) << "opened at " << sizeName(sizes.front());
    for (std::size_t i = 1; i < sizes.size(); ++i) {
        EXPECT_TRUE(sizeWindow(scene, sizes[i])) << "at " << sizeName(sizes[i]);
    }
    return look(scene);
}

class DialogFitRuleTest : public testing::TestWithParam<FitRow> {};

TEST_P(DialogFitRuleTest, EndsAsTheSameDialogOpenedFreshAtTheFinalSize) {
    const FitRow& row = GetParam();
    const WindowSize final = row.sizes.back();

    std::optional<Seen> fresh;
    {
        std::unique_ptr<DialogScene> scene = row.make(true);
        fresh = bringUp(*scene, {final}, false);
        ASSERT_TRUE(fresh.has_value());
        EXPECT_TRUE(keepsTheRule(*fresh, scene->margins(), scene->fillsWidth())) << "fresh at " << sizeName(final);
        EXPECT_TRUE(scene->contentFits()) << "fresh at " << sizeName(final);
    }
    if (row.sizes.size() == 1 && !row.grows) {
        return;
    }
    std::unique_ptr<DialogScene> scene = row.make(false);
    const std::optional<Seen> live = bringUp(*scene, row.sizes, row.grows);
    ASSERT_TRUE(live.has_value());
    EXPECT_TRUE(keepsTheRule(*live, scene->margins(), scene->fillsWidth()));
    EXPECT_TRUE(scene->contentFits());
    EXPECT_TRUE(asOpenedFresh(*live, *fresh));
}

using enum WindowSize;

std::function<std::unique_ptr<DialogScene>(bool)> deckDialog(int stored, DeckTop top = DeckTop::deckDialog) {
    return [stored, top](bool) {
        const std::vector<std::string> all = seventeenTargets();
        return std::make_unique<DecksScene>(std::vector<std::string>(all.begin(), all.begin() + stored),
                                            std::vector<std::string>{}, top);
    };
}

// Three targets stored, the other fourteen added while the dialog is open;
// fresh, all seventeen stored.
std::function<std::unique_ptr<DialogScene>(bool)> deckDialogGrowing() {
    return [](bool fresh) {
        const std::vector<std::string> all = seventeenTargets();
        if (fresh) {
            return std::make_unique<DecksScene>(all, std::vector<std::string>{}, DeckTop::deckDialog);
        }
        return std::make_unique<DecksScene>(std::vector<std::string>(all.begin(), all.begin() + 3),
                                            std::vector<std::string>(all.begin() + 3, all.end()),
                                            DeckTop::deckDialog);
    };
}

std::function<std::unique_ptr<DialogScene>(bool)> addScreen(AddTop top) {
    return [top](bool) { return std::make_unique<AddScene>(top); };
}

std::function<std::unique_ptr<DialogScene>(bool)> searchOptions() {
    return [](bool) { return std::make_unique<SearchScene>(); };
}

std::function<std::unique_ptr<DialogScene>(bool)> editorTable() {
    return [](bool) { return std::make_unique<EditorScene>(); };
}

std::vector<FitRow> fitRows() {
    return {
        // A first-level dialog, opened at each size; the deck dialog keeps
        // its frame's margins and stands on the window's centre.
        FitRow{"EditDeckOpenedAt900x640", deckDialog(3), {s900x640}},
        FitRow{"EditDeckOpenedAt640x480", deckDialog(3), {s640x480}},
        FitRow{"EditDeckOpenedMaximised", deckDialog(3), {maximised}},
        // Seventeen languages: six rows of chips, which scroll only in the
        // small window.
        FitRow{"SeventeenLanguagesOpenedAt640x480", deckDialog(17), {s640x480}},
        FitRow{"SeventeenLanguagesFrom640x480To900x640", deckDialog(17), {s640x480, s900x640}},
        FitRow{"SeventeenLanguagesFrom640x480ToMaximised", deckDialog(17), {s640x480, maximised}},
        FitRow{"SeventeenLanguagesFrom900x640To640x480AndBack", deckDialog(17), {s900x640, s640x480, s900x640}},
        // The bar shown in the low window narrows the form, and the chips
        // take a row more: no reason for it to stay once the window grows.
        FitRow{"SeventeenLanguagesWhereTheBarWrapsGrownTaller", deckDialog(17), {barWraps, barWrapsTall}},
        // A dialog whose content grows while it is open.
        FitRow{"LanguagesAddedWhileOpenAt900x640", deckDialogGrowing(), {s900x640}, true},
        FitRow{"LanguagesAddedWhileOpenAt640x480", deckDialogGrowing(), {s640x480}, true},
        // A dialog over a dialog follows the one below it.
        FitRow{"CustomLanguageOverEditDeckFrom900x640ToMaximised", deckDialog(3, DeckTop::customLanguage),
               {s900x640, maximised}},
        FitRow{"CustomLanguageOverEditDeckFrom900x640To640x480", deckDialog(3, DeckTop::customLanguage),
               {s900x640, s640x480}},
        FitRow{"TooManyLinesOverBulkFrom900x640ToMaximised", addScreen(AddTop::tooManyLines), {s900x640, maximised}},
        FitRow{"TooManyLinesOverBulkFromMaximisedTo640x480", addScreen(AddTop::tooManyLines), {maximised, s640x480}},
        FitRow{"ReplaceTextOverBulkFromMaximisedTo900x640", addScreen(AddTop::replaceText), {maximised, s900x640}},
        // The bulk dialog is as wide as the window, both ways.
        FitRow{"BulkOpenedMaximised", addScreen(AddTop::bulk), {maximised}},
        FitRow{"BulkFromMaximisedTo900x640", addScreen(AddTop::bulk), {maximised, s900x640}},
        FitRow{"BulkFrom900x640To640x480", addScreen(AddTop::bulk), {s900x640, s640x480}},
        FitRow{"BulkFrom640x480ToMaximised", addScreen(AddTop::bulk), {s640x480, maximised}},
        // A pop-up: the content field's history, eleven entries.
        FitRow{"ContentHistoryOpenedAt640x480", addScreen(AddTop::contentHistory), {s640x480}},
        FitRow{"ContentHistoryFrom900x640To640x480AndBack", addScreen(AddTop::contentHistory),
               {s900x640, s640x480, s900x640}},
        FitRow{"ContentHistoryFrom900x640ToMaximised", addScreen(AddTop::contentHistory), {s900x640, maximised}},
        // Its list held by the small window's cap, then given room.
        FitRow{"ContentHistoryFrom640x480ToMaximised", addScreen(AddTop::contentHistory), {s640x480, maximised}},
        // "Search options": never taller than the window, no blank room.
        FitRow{"SearchOptionsOpenedAt640x480", searchOptions(), {s640x480}},
        FitRow{"SearchOptionsOpenedAt900x640", searchOptions(), {s900x640}},
        FitRow{"SearchOptionsFrom640x480To900x640", searchOptions(), {s640x480, s900x640}},
        // No scroll bar with nothing to scroll, but the ones kept at all
        // times: both of the move dialog's list, the Answers table's
        // sideways one.
        FitRow{"MoveDialogWithOneDeckOpenedAt900x640", addScreen(AddTop::moveDialog), {s900x640}},
        FitRow{"EditorAnswersOpenedAt900x640", editorTable(), {s900x640}},
        FitRow{"EditorAnswersFrom900x640To640x480", editorTable(), {s900x640, s640x480}}};
}

std::string rowName(const testing::TestParamInfo<FitRow>& row) {
    return row.param.name;
}

INSTANTIATE_TEST_SUITE_P(Rule, DialogFitRuleTest, testing::ValuesIn(fitRows()), rowName);

// Pictures of the rows a user sees most of, for looking at by eye in both
// themes: the deck dialog grown back from a small window, a dialog over a
// dialog after the window was maximised, the bulk dialog after the window was
// restored, a history pop-up after a shrink and a grow, "Search options" in a
// small window, the move dialog's list of one deck.
class DialogFitScreenshotTest : public testing::TestWithParam<FitRow> {
protected:
    void SetUp() override {
        if (!test::screenshotFolder()) {
            GTEST_SKIP() << test::kNoScreenshotFolder;
        }
    }

    const test::ThemeRestorer m_restorer;
};

TEST_P(DialogFitScreenshotTest, TheRowsFinalStateInBothThemes) {
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        appThemeMode().set(mode);
        QApplication::setPalette(appPalette(mode));
        std::unique_ptr<DialogScene> scene = GetParam().make(false);
        ASSERT_TRUE(bringUp(*scene, GetParam().sizes, GetParam().grows).has_value());
        const QString file = QStringLiteral("%1/dialog_fit_%2_%3.png")
                                 .arg(*test::screenshotFolder(), QString::fromUtf8(GetParam().name),
                                      mode == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light"));
        EXPECT_TRUE(test::grabScreenOver(*scene->window()).save(file));
    }
}

std::vector<FitRow> pictureRows() {
    std::vector<FitRow> picked;
    for (const FitRow& row : fitRows()) {
        const std::string name = row.name;
        if (name == "SeventeenLanguagesFrom640x480To900x640" ||
            name == "ContentHistoryFrom900x640To640x480AndBack" ||
            name == "MoveDialogWithOneDeckOpenedAt900x640" ||
            name == "CustomLanguageOverEditDeckFrom900x640ToMaximised" ||
            name == "TooManyLinesOverBulkFrom900x640ToMaximised" || name == "BulkFromMaximisedTo900x640" ||
            name == "BulkFrom900x640To640x480" || name == "SearchOptionsOpenedAt640x480") {
            picked.push_back(row);
        }
    }
    return picked;
}

INSTANTIATE_TEST_SUITE_P(Rule, DialogFitScreenshotTest, testing::ValuesIn(pictureRows()), rowName);

}  // namespace
}  // namespace mivor::ui::dialog_fit_test

