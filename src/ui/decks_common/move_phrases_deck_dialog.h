#pragma once

// The dialog that asks for a target deck and runs the host's move of the
// selected phrases: "Move <count> phrase(s) to another deck", one row per
// deck, "Cancel" and "Move". While the move runs nothing closes it, neither
// Cancel nor Escape nor the window's close button.
//
// The dialog waits kMoveWaitLimit for the move. A busy worker may carry a
// move out long after that, so a move still running then is no failure: the
// dialog closes, says on the information bar that the move goes on, and
// moveResult() yields the move's real end once it comes. Interface thread
// only.

#include "database/rows/deck.h"
#include "ui/common/one_shot.h"

#include <QCoro/QCoroTask>
#include <QDialog>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;

namespace mivor::ui {

class BusyIndicator;
class MoveDeckRow;
class UiTimer;
class UiTimerFactory;

// How long the dialog waits for a move before it leaves it to go on.
inline constexpr std::chrono::milliseconds kMoveWaitLimit{5000};
// What the information bar says when the dialog stops waiting.
inline constexpr const char* kStillMovingText = "Still moving phrases...";

class MovePhrasesDeckDialog : public QDialog {
    Q_OBJECT

public:
    // Moves the phrases to the deck; a failure (thrown or in the task) is a
    // failed move. It must own what it uses: it may outlive the dialog.
    using OnMove = std::function<QCoro::Task<void>(std::string targetDeckUuid)>;

    // How the dialog closed after "Move": the move succeeded, failed, or was
    // still running at kMoveWaitLimit.
    enum class Outcome { moved, failed, stillMoving };

    // decks are listed as given (the host decides whether its own deck is
    // among them). `timers` times the wait; null: real timers (it must
    // outlive the dialog).
    MovePhrasesDeckDialog(int count, std::vector<db::Deck> decks, OnMove onMove, QWidget* parent = nullptr,
                          UiTimerFactory* timers = nullptr);
    ~MovePhrasesDeckDialog() override;

    // "Move <count> phrase to another deck" for a count of 1, "phrases"
    // for every other count.
    static QString titleFor(int count);
    // The most height the deck list takes in a window this high:
    // clamp(0.5 × windowHeight, 150, 400) px.
    static int maxListHeight(int windowHeight);

    const std::optional<std::string>& selectedUuid() const { return m_selectedUuid; }
    bool isMoving() const { return m_moving; }
    // How the dialog closed; absent when cancelled (or still open).
    std::optional<Outcome> outcome() const { return m_outcome; }
    // What the move came to, once the dialog has closed: true moved, false
    // failed, absent when cancelled. A move still running when the dialog
    // closed is waited for; the wait does not need the dialog, which may be
    // deleted meanwhile.
    QCoro::Task<std::optional<bool>> moveResult() const;

    // Selects a deck as a tap on its row does; nothing while moving or for a
    // uuid that is not listed.
    void selectDeck(const std::string& deckUuid);

    QLabel* titleLabel() const { return m_title; }
    QScrollArea* deckList() const { return m_list; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* moveButton() const { return m_move; }
    BusyIndicator* moveProgress() const { return m_progress; }

public slots:
    // Closes without a value, except while moving (then nothing happens).
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();
    // Selects the deck `rows` below the selected one (above when negative),
    // kept within the list; with none selected, the first (the last going
    // up). Space and Enter on the list step by 0.
    void stepSelection(int rows);
    QCoro::Task<void> onMoveTapped();
    void stopWaiting();
    void scrollListBy(double fractionOfView);

    std::vector<db::Deck> m_decks;
    OnMove m_onMove;
    std::optional<std::string> m_selectedUuid;
    bool m_moving = false;
    std::optional<Outcome> m_outcome;
    // Ends with the move (true moved, false failed), whether or not the
    // dialog still waits for it.
    OneShot<bool> m_moveEnded;
    std::unique_ptr<UiTimer> m_waitLimit;

    QLabel* m_title;
    QScrollArea* m_list;
    std::vector<MoveDeckRow*> m_rows;
    QPushButton* m_cancel;
    QPushButton* m_move;
    BusyIndicator* m_progress;
};

// Opens the dialog window-modal over parent (a click outside does nothing)
// and completes with what the move came to (see moveResult()), after the
// dialog closed and a move still running then has ended; absent also when
// the dialog is destroyed with parent. `timers` as for the dialog.
QCoro::Task<std::optional<bool>> showMovePhrasesDeckDialog(QWidget* parent, int count,
                                                           std::vector<db::Deck> decks,
                                                           MovePhrasesDeckDialog::OnMove onMove,
                                                           UiTimerFactory* timers = nullptr);

}  // namespace mivor::ui
