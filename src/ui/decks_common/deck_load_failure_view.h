#pragma once

// What a screen that works on one deck shows when its deck list could not be
// loaded: the failure's text, and while the database has never opened in this
// run, the database file's path with what the user can do about it, and a
// button that tries again. It stands where the deck list's loading indicator
// would, so a failure never looks like work in progress. Its texts are plain
// (they hold file paths and the worker's text). Interface thread only.

#include "ui/decks_common/deck_selector.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace mivor::ui {

// Said under the failure while the database has never opened.
inline constexpr const char* kDatabaseNotOpenedText =
    "The database could not be opened. Close other programs using it, or move the file away to start with an "
    "empty one.";
// Followed by the database file's path.
inline constexpr const char* kDatabaseFileText = "Database file: ";
// The button that runs the host's retry.
inline constexpr const char* kTryAgainText = "Try again";

class DeckLoadFailureView : public QWidget {
    Q_OBJECT

public:
    // `onRetry` runs on "Try again" (the host's refresh); an exception from it
    // is logged, never passed on. Starts hidden.
    explicit DeckLoadFailureView(std::function<void()> onRetry, QWidget* parent = nullptr);

    // Shows `failure`, or hides the view when absent.
    void setFailure(const std::optional<DeckLoadFailure>& failure);
    // The control that shows in the view's place once the decks load (the
    // deck picker): a "Try again" pressed by key hides with the view, and
    // the keyboard goes on to it rather than to nothing.
    void setFocusHeir(QWidget& heir);

    QLabel* messageLabel() const { return m_message; }
    // The database's paragraph; hidden when the failure names no file.
    QLabel* databaseLabel() const { return m_database; }
    QPushButton* retryButton() const { return m_retry; }

private:
    void handFocusToHeir();

    std::function<void()> m_onRetry;
    QPointer<QWidget> m_heir;
    QLabel* m_message;
    QLabel* m_database;
    QPushButton* m_retry;
};

}  // namespace mivor::ui
