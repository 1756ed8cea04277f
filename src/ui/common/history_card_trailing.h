#pragma once

// The trailing controls of one answer row of the review screen's history
// list: a correctness button, a details toggle and the row's "Options" menu,
// whose entries carry keys ("select", "cancel", "unpostpone", "i_forgot",
// "toggle_correct", "copy_content", "copy_cue", "search_content",
// "search_cue"). While a multi-selection is active the menu is disabled.
// Interface thread.

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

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
};

class HistoryCardTrailing : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMenuEntryHeight = 48;

    explicit HistoryCardTrailing(HistoryCardTrailingFields fields, QWidget* parent = nullptr);

    QToolButton* correctnessButton() const { return m_correctness; }
    QToolButton* detailsButton() const { return m_details; }
    QToolButton* optionsButton() const { return m_options; }
    // The "Options" menu; each action's objectName is its key.
    QMenu* menu() const { return m_menu; }

    // Runs the entry with that key; a key of no shown entry does nothing.
    void selectKey(const QString& key);

private:
    void buildMenu();
    void addEntry(const QString& key, QAction* action);

    HistoryCardTrailingFields m_fields;
    QToolButton* m_correctness;
    QToolButton* m_details;
    QToolButton* m_options;
    QMenu* m_menu;
};

}  // namespace mivor::ui
