#pragma once

// The decks screen ("/decks"): the user's decks as cards sorted by name,
// each with its phrase count, learned quantity and on-request predictions
// of the minimum number of reviews within a day, a week and a month; "+ NEW
// DECK" and each card's "Edit" and "Delete" open the deck dialog or the
// delete question, and each ends with a reload.
//
// Invariants:
// - Every load takes a new ticket (`m_loads`) and empties the predictions at
//   its start; only the newest load applies its result, and a prediction
//   applies only while the load it was asked under is the newest, so no
//   prediction survives a reload.
// - A failed load keeps the cards shown before; their cells stay spinners
//   (no entry) and take no taps until a load succeeds.
// - Loads may overlap, the newest ticket decides. The one busy state is a
//   deck's creation, from "Create" to the worker's answer: "+ NEW DECK"
//   shows a spinner and stays enabled, so it keeps the keyboard focus, and
//   a press on it meanwhile is kept (one) and opens "New deck" once the
//   worker has answered, only while the user has moved on to nothing else
//   (TopPageWatch).
//   A created deck is added to the list at once; the last-used save and the
//   reload follow it.
// - After every wait an action stops when the screen has gone; a closed
//   screen changes nothing and shows nothing.
// - One "Edit" or "Delete" runs per deck at a time, from its press to the
//   reload after its write, so each starts from what the worker stored: a
//   press while the deck's write waits is kept (one per deck; the card
//   shows a spinner) and runs once that action has ended, on the deck as
//   stored then, and only while the user has moved on to nothing else. A
//   write the worker confirmed is applied to the list at once, so not even
//   a failed reload leaves an older value to be saved back over it.
// - A list read before a write was confirmed never undoes it: each write
//   confirmed since the newest load started is applied again over that
//   load's answer (a created deck added unless listed, an edited deck given
//   its saved name and languages, a deleted deck taken out), so a read that
//   met the write late shows it all the same. A created deck shows from
//   its create's answer on, also over a load under way.
// - A redraw of the list gives the keyboard focus back to the control of
//   the list that had it ("+ NEW DECK", a card's "Edit" or "Delete"), made
//   anew. While a load shows its indicator the focus waits on the screen's
//   anchor, and the list's redraw after the load gives it back, unless the
//   focus has moved from the anchor meanwhile.
//
// Interface thread only.

#include "database/rows/deck.h"
#include "ui/common/work_count.h"
#include "ui/decks/busy_push_button.h"
#include "ui/decks/deck_card.h"
#include "ui/decks/deck_dialog.h"
#include "ui/foundation/screen_action.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace mivor::ui {

class BusyIndicator;
class DecksController;
class GoUpButton;
class InfiniteScrollController;
class ScreenShell;
class SettingsControllerImpl;
class TopPageWatch;

class DecksScreen : public QWidget {
    Q_OBJECT

public:
    // Both controllers must outlive the screen. Starts the first load.
    DecksScreen(DecksController& decksController, SettingsControllerImpl& settingsController,
                QWidget* parent = nullptr);
    ~DecksScreen() override;

    // --- What the screen shows ----------------------------------------------
    const std::vector<db::Deck>& decks() const { return m_decks; }
    bool loading() const { return m_loading; }
    // By (deck uuid, period hours).
    const std::map<std::pair<std::string, double>, PredCell>& predictions() const { return m_predictions; }
    ScreenShell* shell() const { return m_shell; }
    // Null while loading.
    BusyPushButton* newDeckButton() const { return m_newDeck; }
    // From "Create" in "New deck" to the worker's answer to the create.
    bool creating() const { return !m_creating.idle(); }
    BusyIndicator* loadingIndicator() const { return m_loadingIndicator; }
    // The cards shown, in display order (none while loading).
    std::vector<DeckCard*> cards() const;
    GoUpButton* goUpButton() const { return m_goUp; }
    InfiniteScrollController* infiniteScrollController() const { return m_infiniteScroll; }
    // Whether the deck's card shows its spinner: a save or delete of it
    // waits for the worker, or a press on it waits for that.
    bool deckWaiting(const std::string& deckUuid) const;

    // --- Actions --------------------------------------------------------------
    // Loads the decks, their counts and quantities; the screen's refresh.
    // Never throws.
    QCoro::Task<void> loadDecks();
    // "+ NEW DECK", a card's "Edit" and "Delete", and a tap on "estimate":
    // each starts its flow and returns. "+ NEW DECK" pressed while a
    // create waits for the worker waits for it (see above); a press while
    // one already waits is dropped. "Edit" and "Delete" name the deck
    // by its uuid and work on the list's entry for it; while an action of
    // the same deck runs they wait for it (see above), and a press made
    // behind that action's own dialog, or while a press already waits, is
    // dropped.
    void createDeck();
    void editDeck(const db::Deck& deck);
    void deleteDeck(const db::Deck& deck);
    void requestPrediction(const db::Deck& deck, double hours);

private:
    enum class DeckAction { edit, remove };

    // A control of the list that keeps the keyboard focus through a redraw.
    struct ListControl {
        enum class Kind { newDeck, edit, remove, estimate };
        Kind kind;
        // Empty for "+ NEW DECK".
        std::string deckUuid;
        // The period of an "estimate", by its place in the card.
        std::size_t period = 0;
    };

    void pressDeck(const std::string& deckUuid, DeckAction action);
    // Starts the action on the list's entry for the deck; nothing when the
    // deck is no longer listed.
    void startDeckAction(const std::string& deckUuid, DeckAction action);
    // `onTop` watches that the user moves on to nothing else meanwhile.
    QCoro::Task<void> keepPress(std::string deckUuid, DeckAction action, std::unique_ptr<TopPageWatch> onTop);
    QCoro::Task<void> keepNewDeckPress(std::unique_ptr<TopPageWatch> onTop);
    QCoro::Task<void> createDeckTask();
    // Shows on "+ NEW DECK", in place, whether a create waits.
    void showCreating();
    // `running` counts the action as the deck's until the task ends.
    QCoro::Task<void> editDeckTask(db::Deck deck, WorkCount::Hold running);
    QCoro::Task<void> deleteDeckTask(db::Deck deck, WorkCount::Hold running);
    // Marks the deck's write as waiting for the worker, or as ended, and
    // shows it on the deck's card in place.
    void setWriting(const std::string& deckUuid, bool writing);
    void showWaiting(const std::string& deckUuid);
    // A write the worker confirmed, as the list shows it: a created deck, an
    // edited one with its stored fields, or a deleted one (its uuid counts).
    struct ConfirmedWrite {
        enum class Kind { create, update, remove };
        Kind kind;
        db::Deck deck;
    };
    // Applies what the worker confirmed to the list and keeps it for the
    // answer of the load under way; a created deck has no phrases and its
    // cells idle.
    void applyConfirmed(ConfirmedWrite write);
    // Applies a confirmed write to a list read before or after it, and
    // sorts the list for display.
    static void applyWrite(std::vector<db::Deck>& decks, const ConfirmedWrite& write);
    // `sameLoad`: current while no load of the decks started after the request.
    QCoro::Task<void> startPrediction(Newest::Ticket sameLoad, db::Deck deck, PredictionPeriod period);
    void buildWidgets();
    // The control of the list that has the window's focus, if any; the
    // widget shown now for a control, or null.
    std::optional<ListControl> focusedControl() const;
    QWidget* controlWidget(const ListControl& control) const;
    // The "estimate" link of a card's period, while it shows one.
    static QWidget* estimateLink(const DeckCard& card, std::size_t period);
    // The first Tab stop of the list after `widget` and its children, or
    // before it when not `after`; null when the list has none there.
    QWidget* stopBeside(QWidget& widget, bool after) const;
    // Shows the state: the indicator while loading, else the button and
    // the cards.
    void rebuild();

    DecksController* m_decksController;
    SettingsControllerImpl* m_settingsController;

    std::vector<db::Deck> m_decks;
    std::map<std::string, std::int64_t> m_phraseCounts;
    std::map<std::string, double> m_learnedQuantities;
    bool m_loading = true;
    Newest m_loads;
    // The writes confirmed since the newest load started, in order.
    std::vector<ConfirmedWrite> m_writesSinceLoad;
    std::map<std::pair<std::string, double>, PredCell> m_predictions;
    // By deck uuid: its "Edit" or "Delete" under way; its write waiting for
    // the worker; a press waiting for the action under way.
    std::map<std::string, WorkCount> m_deckActions;
    std::set<std::string> m_writingDecks;
    std::set<std::string> m_keptPresses;
    // The create under way; a press on "+ NEW DECK" that waits for it.
    WorkCount m_creating;
    bool m_newDeckPressKept = false;
    // The control whose focus waits on the anchor while a load shows its
    // indicator.
    std::optional<ListControl> m_focusBack;

    InfiniteScrollController* m_infiniteScroll = nullptr;
    ScreenShell* m_shell = nullptr;
    QWidget* m_content = nullptr;
    BusyPushButton* m_newDeck = nullptr;
    BusyIndicator* m_loadingIndicator = nullptr;
    GoUpButton* m_goUp = nullptr;
};

}  // namespace mivor::ui
