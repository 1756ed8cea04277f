#pragma once

// The trailing controls of one answer row of the review screen's history
// list: a correctness button, a details toggle and the row's "Options" menu,
// whose entries carry keys ("select", "cancel", "unpostpone", "i_forgot",
// "toggle_correct", "copy_content", "copy_cue", "search_content",
// "search_cue"). While a multi-selection is active the menu is disabled.
// The menu is made when it first opens and its entries whenever it opens,
// from the fields shown then, so a row that changes in place pays only for
// its icons. Interface thread.

#include <QPoint>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QMenu;
class QToolButton;

namespace mivor::ui {

struct HistoryCardTrailingFields {
    // Whether the row's answer was correct.
    bool correct = false;
    std::function<void()> onToggleCorrect;
    std::function<void()> onCancel;
    std::function<void()> onUnpostpone;
    // The copy entries are shown only with their callbacks.
    std::function<void()> onCopyCue;
    std::function<void()> onCopyContent;
    bool detailsVisible = false;
    std::function<void()> onToggleDetails;
    std::function<void()> onSelect;
    bool selectionActive = false;
    // The "I forgot" entry is shown only with it.
    std::function<void()> onIForgot;
    // The search entries are shown for texts that are not blank.
    std::optional<QString> content;
    std::optional<QString> cue;
    // Opens the phrase search from context (this widget) with a query.
    std::function<void(QWidget* context, const QString& initialQuery)> onSearch;
    // Shows the menu at a global position, such as a route of the window's
    // navigator, so that the screen below knows when it closes; absent: a
    // plain pop-up.
    std::function<void(QMenu* menu, QPoint globalPosition)> showMenu;
};

class HistoryCardTrailing : public QWidget {
    Q_OBJECT

public:
    explicit HistoryCardTrailing(HistoryCardTrailingFields fields, QWidget* parent = nullptr);

    // Shows new fields in place (icons, tooltips, whether the menu opens);
    // the menu's entries follow at its next opening.
    void setFields(HistoryCardTrailingFields fields);
    const HistoryCardTrailingFields& fields() const { return m_fields; }

    QToolButton* correctnessButton() const { return m_correctness; }
    QToolButton* detailsButton() const { return m_details; }
    QToolButton* optionsButton() const { return m_options; }
    // The "Options" menu with the entries of the current fields; each
    // action's objectName is its key.
    QMenu* menu();

    // Opens the menu under the options button through the fields' showMenu,
    // else as a plain pop-up. Nothing while a multi-selection is active.
    void openMenu();

    // Runs the entry with that key; a key of no shown entry does nothing.
    void selectKey(const QString& key);

    // The keys of the entries the current fields offer, in menu order.
    std::vector<QString> entryKeys() const;

private:
    void applyFields();
    void buildMenu();
    void addEntry(const QString& key, QAction* action);

    HistoryCardTrailingFields m_fields;
    // The entries no longer match the fields.
    bool m_menuStale = true;
    // What the buttons show now; absent before the first fields.
    std::optional<bool> m_shownCorrect;
    std::optional<bool> m_shownDetailsVisible;
    QToolButton* m_correctness;
    QToolButton* m_details;
    QToolButton* m_options;
    // Null until the menu is first asked for.
    QMenu* m_menu = nullptr;
};

}  // namespace mivor::ui
