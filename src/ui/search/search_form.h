#pragma once

// The query row of the search screen: an options menu (Copy, Decapitalise,
// Clear), the History button and the query field. The field asks for a
// search 300 ms after the user's last edit, or at once on Enter (after the
// explicit submit); changes made by program start no timer. Every change of
// the field (text or caret), the menu's opening and the History button feed
// the shared input history as a pending search query of the deck. The form
// keeps no search state: the screen hands it the options, the deck and the
// regex flag on every change. Interface thread only.

#include "database/rows/search_options.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QLineEdit;
class QMenu;
class QToolButton;

namespace mivor::ui {

class UiTimer;
class UiTimerFactory;

struct SearchFormHandlers {
    // The debounced search, and the one after Enter.
    std::function<void()> onSearch;
    // Enter, before onSearch.
    std::function<void()> onExplicitSubmit;
    std::function<void()> onHistoryPressed;
};

class SearchForm : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kDebounceDelay{300};

    // `timers` drives the debounce (null: real timers); it must outlive the
    // form.
    SearchForm(SearchFormHandlers handlers, UiTimerFactory* timers = nullptr, QWidget* parent = nullptr);
    ~SearchForm() override;

    // The query field (objectName "search_query_field"); the screen reads
    // and sets its text.
    QLineEdit* field() const { return m_field; }
    QToolButton* menuButton() const { return m_menuButton; }
    QToolButton* historyButton() const { return m_historyButton; }
    // Shown while the field holds text (objectName "search_clear_button").
    QToolButton* clearButton() const { return m_clearButton; }
    QMenu* menu() const { return m_menu; }

    void setOptions(const db::SearchOptions& options) { m_options = options; }
    // The History button and the activity events need a deck.
    void setDeckUuid(std::optional<std::string> deckUuid);
    // Draws the field's border red while set, also without focus.
    void setQueryInvalid(bool invalid);
    bool isQueryInvalid() const { return m_invalid; }
    bool isDebouncing() const;

    // Empties the field (no search) and focuses it.
    void clear();
    // Replaces the text by its decapitalised form, caret at the end.
    void decapitalise();
    // Copies the text unchanged to the clipboard and the primary selection.
    void copy();
    // What Enter in the field does: the pending debounce goes, then the
    // explicit submit and the search run at once.
    void submit();

private:
    void onEdited();
    void onChanged();
    void emitActivityEvent();
    void updateLook();

    SearchFormHandlers m_handlers;
    std::unique_ptr<UiTimer> m_debounce;
    db::SearchOptions m_options;
    std::optional<std::string> m_deckUuid;
    bool m_invalid = false;
    QLineEdit* m_field = nullptr;
    QToolButton* m_menuButton = nullptr;
    QToolButton* m_historyButton = nullptr;
    QToolButton* m_clearButton = nullptr;
    QMenu* m_menu = nullptr;
};

}  // namespace mivor::ui
