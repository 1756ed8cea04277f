#pragma once

// The dialog that asks for a target deck and runs the host's move of the
// selected phrases: "Move <count> phrase(s) to another deck", one row per
// deck, "Cancel" and "Move". While the move runs nothing closes it, neither
// Cancel nor Escape nor the window's close button. Interface thread only.

#include "database/rows/deck.h"

#include <QCoro/QCoroTask>
#include <QDialog>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;

namespace mivor::ui {

class BusyIndicator;
class MoveDeckRow;

class MovePhrasesDeckDialog : public QDialog {
    Q_OBJECT

public:
    // Moves the phrases to the deck; a failure (thrown or in the task) makes
    // the dialog close with false.
    using OnMove = std::function<QCoro::Task<void>(std::string targetDeckUuid)>;

    // decks are listed as given (the host decides whether its own deck is
    // among them).
    MovePhrasesDeckDialog(int count, std::vector<db::Deck> decks, OnMove onMove,
                          QWidget* parent = nullptr);
    ~MovePhrasesDeckDialog() override;

    // "Move <count> phrase to another deck" for a count of 1, "phrases"
    // for every other count.
    static QString titleFor(int count);
    // The most height the deck list takes in a window this high:
    // clamp(0.5 × windowHeight, 150, 400) px.
    static int maxListHeight(int windowHeight);

    const std::optional<std::string>& selectedUuid() const { return m_selectedUuid; }
    bool isMoving() const { return m_moving; }
    // How the dialog closed: true moved, false the move failed, absent when
    // cancelled (or still open).
    std::optional<bool> outcome() const { return m_outcome; }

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
    QCoro::Task<void> onMoveTapped();
    void scrollListBy(double fractionOfView);

    std::vector<db::Deck> m_decks;
    OnMove m_onMove;
    std::optional<std::string> m_selectedUuid;
    bool m_moving = false;
    std::optional<bool> m_outcome;

    QLabel* m_title;
    QScrollArea* m_list;
    std::vector<MoveDeckRow*> m_rows;
    QPushButton* m_cancel;
    QPushButton* m_move;
    BusyIndicator* m_progress;
};

// Opens the dialog window-modal over parent (a click outside does nothing)
// and completes with how it closed (see outcome()); absent also when it is
// destroyed with parent.
QCoro::Task<std::optional<bool>> showMovePhrasesDeckDialog(QWidget* parent, int count,
                                                           std::vector<db::Deck> decks,
                                                           MovePhrasesDeckDialog::OnMove onMove);

}  // namespace mivor::ui
