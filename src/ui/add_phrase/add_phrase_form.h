#pragma once

// The new-phrase form at the top of the add-phrase screen: "New phrase:",
// the content and the cue field (each with its options menu, its History
// button and a Clear button while it holds text), then "Add many..." and
// "Add". Tab in the content field and Shift+Tab (Key_Backtab) in the cue
// field jump straight between the two fields; Enter in the content field
// moves to the cue, Enter in the cue adds. While an add waits, for the
// screen's decks or for the worker, a small spinner and a line under the
// buttons say so; the fields and buttons stay usable. The options menus are
// filled each time they open, from the fields' texts then. The form holds
// no state beyond its fields; the host does the work through its actions.
// Interface thread only.

#include "ui/common/form_validation.h"

#include <QWidget>

#include <functional>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;

namespace mivor::ui {

struct AddPhraseFormActions {
    std::function<void()> onAdd;
    std::function<void()> onAddMany;
    std::function<void()> onContentHistory;
    std::function<void()> onCueHistory;
    // Opens the phrase search from `context` with the query.
    std::function<void(QWidget* context, const QString& query)> onSearch;
};

class AddPhraseForm : public QWidget {
    Q_OBJECT

public:
    enum class Field { content, cue };

    explicit AddPhraseForm(AddPhraseFormActions actions, QWidget* parent = nullptr);

    QLineEdit* field(Field which) const { return which == Field::content ? m_content : m_cue; }
    QLineEdit* contentField() const { return m_content; }
    QLineEdit* cueField() const { return m_cue; }
    // The options menu of a field; its entries' objectNames are their keys
    // ("copy", "search_content" or "search_cue", "decapitalise", "swap",
    // "clear"), made when it is about to show.
    QMenu* menu(Field which) const { return which == Field::content ? m_contentMenu : m_cueMenu; }
    QToolButton* historyButton(Field which) const {
        return which == Field::content ? m_contentHistory : m_cueHistory;
    }
    // The field's "Clear" button, shown while the field holds text.
    QAction* clearAction(Field which) const { return which == Field::content ? m_contentClear : m_cueClear; }
    QPushButton* addButton() const { return m_add; }
    QPushButton* addManyButton() const { return m_addMany; }
    FieldErrorLabel* errorLabel(Field which) const {
        return which == Field::content ? m_contentError : m_cueError;
    }

    // Enables both History buttons (the host has a deck).
    void setHistoryEnabled(bool enabled);
    // What an add waits for, as the line under the buttons says.
    enum class Waiting {
        // No add waits: the line is hidden.
        nothing,
        // An add pressed while the decks load runs once they are known.
        decks,
        // An add was sent and the worker has not answered yet.
        worker,
    };
    void setWaiting(Waiting waiting);
    // The spinner and the line under the buttons; hidden unless waiting.
    QWidget* waitingRow() const { return m_waiting; }
    QLabel* waitingText() const { return m_waitingText; }

    // The form's checks: both fields' rule first; the host adds its own
    // (the deck). validate() shows every message.
    FormValidation& validation() { return m_validation; }
    bool validate() { return m_validation.validate(); }

    // The fields' rule: a message under each while both are blank after
    // trimming.
    static std::optional<QString> fieldsMessage(const QString& content, const QString& cue);

    // Runs a menu entry as choosing it does.
    void runMenuEntry(Field which, const QString& key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildRow(Field which);
    void fillMenu(Field which);
    void updateClearButtons();

    AddPhraseFormActions m_actions;
    FormValidation m_validation;
    QLineEdit* m_content = nullptr;
    QLineEdit* m_cue = nullptr;
    QMenu* m_contentMenu = nullptr;
    QMenu* m_cueMenu = nullptr;
    QToolButton* m_contentHistory = nullptr;
    QToolButton* m_cueHistory = nullptr;
    QAction* m_contentClear = nullptr;
    QAction* m_cueClear = nullptr;
    FieldErrorLabel* m_contentError = nullptr;
    FieldErrorLabel* m_cueError = nullptr;
    QPushButton* m_addMany = nullptr;
    QPushButton* m_add = nullptr;
    QWidget* m_waiting = nullptr;
    QLabel* m_waitingText = nullptr;
};

}  // namespace mivor::ui
