#pragma once

// The "History" pop-up: a deck's recent input-history entries, each shown by
// its content or by its cue, whole or split into clickable words, with copy.
// Choosing an entry or a word closes the pop-up and hands the text to the
// host (the add-phrase and editor fields, the search query). Texts are shown
// as plain text, never as markup. Interface thread only.

#include "application/workers/dto/history_dto.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QKeyEvent;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace mivor::ui {

class DialogContentFit;
class InputHistoryItemCard;
class PrimaryClipboardSelectionArea;
class ScrollController;

// Returns the entries to offer; may throw (the pop-up then shows none).
using HistoryItemsLoader = std::function<QCoro::Task<std::vector<app::DisplayHistoryItem>>()>;
// Receives the chosen text: an entry's shown text or a word's look-up key.
using HistoryAction = std::function<void(const QString& text)>;

// The actions of an entry's "Options" menu, in menu order.
enum class HistoryMenuAction { copy, toggleCueContent, toggleSplit };

// One entry as the pop-up lists it.
struct HistoryPopupEntry {
    app::DisplayHistoryItem item;
    // Shown by its cue instead of its content.
    bool showCue = false;

    friend bool operator==(const HistoryPopupEntry&, const HistoryPopupEntry&) = default;
};

// What the pop-up lists for `loaded`: `current` first (when it has content or
// cue, shown by its cue when it has one), then every loaded item in order
// except those with both texts empty and those whose content and cue both
// equal the current item's, each shown by its cue only when its content is
// empty. Pure.
std::vector<HistoryPopupEntry> historyPopupEntries(
    const std::optional<app::DisplayHistoryItem>& current,
    const std::vector<app::DisplayHistoryItem>& loaded);

// The pop-up itself (objectName "inputHistoryDialog", title "History"). It
// shows a progress indicator until setItems, then "(No history)" or the list;
// after a failed load "(History not loaded)" instead of the empty text.
// showInputHistoryPopup drives it; tests may drive it directly.
class InputHistoryDialog : public QDialog {
    Q_OBJECT

public:
    InputHistoryDialog(std::optional<app::DisplayHistoryItem> currentItem,
                       QWidget* parent = nullptr);
    ~InputHistoryDialog() override;

    // Lists historyPopupEntries(currentItem, loaded), every entry whole.
    // Later calls do nothing: the entries are set once.
    void setItems(const std::vector<app::DisplayHistoryItem>& loaded);
    // The load failed (the worker answered too late, say): the current item
    // alone is listed, under "(History not loaded)"; never "(No history)",
    // which would claim the deck has none. Later calls, and setItems after
    // it, do nothing.
    void setLoadFailed();
    static constexpr const char* kNotLoadedText = "(History not loaded)";

    bool loaded() const noexcept { return m_loaded; }
    const std::vector<HistoryPopupEntry>& entries() const noexcept { return m_entries; }
    bool isSplit(int index) const;

    // Flip an entry's shown text (only when the other text is not empty) and
    // its split into words.
    void toggleShowCue(int index);
    void toggleSplit(int index);
    // What the entry's "Options" menu does for `action`.
    void applyMenuAction(int index, HistoryMenuAction action);

    // The text shown for an entry: its cue or its content.
    QString shownText(int index) const;

    // Closes the pop-up with `text` as the choice.
    void choose(const QString& text);
    // The choice that closed it, if any.
    const std::optional<QString>& chosenText() const noexcept { return m_chosen; }

    // The widgets tests reach; null until loaded (the list and the cards only
    // when there are entries).
    QScrollArea* list() const { return m_list; }
    QLabel* emptyLabel() const { return m_emptyLabel; }
    // objectName "inputHistoryNotLoaded"; null unless the load failed.
    QLabel* notLoadedLabel() const { return m_notLoadedLabel; }
    InputHistoryItemCard* card(int index) const;
    PrimaryClipboardSelectionArea* selectionArea() const { return m_selectionArea; }
    // The largest height of the list: 65 % of the window's height, at least
    // 150 px. The list is less when the dialog lacks the room.
    int listMaximumHeight() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showEntries(const std::vector<app::DisplayHistoryItem>& loaded, bool failed);
    // Makes entry `index` the list's current one (kept within the list) and
    // `word` its current word chip (-1: the whole entry; kept within its
    // chips), marks it, and puts its buttons after the list in the Tab
    // order, so that Tab reaches them from the list.
    void setCurrentEntry(int index, int word);
    // A key pressed on the list: whether it was the list's own.
    bool onListKey(const QKeyEvent& key);
    // The list as tall as its entries, within its cap and the dialog's
    // room; the dialog's fit runs it first.
    void fitListHeight();

    std::optional<app::DisplayHistoryItem> m_currentItem;
    bool m_loaded = false;
    std::vector<HistoryPopupEntry> m_entries;
    std::vector<bool> m_split;
    std::optional<QString> m_chosen;

    QVBoxLayout* m_contentLayout = nullptr;
    QWidget* m_progress = nullptr;
    QLabel* m_emptyLabel = nullptr;
    QLabel* m_notLoadedLabel = nullptr;
    QScrollArea* m_list = nullptr;
    QWidget* m_close = nullptr;
    std::vector<InputHistoryItemCard*> m_cards;
    // The entry the keyboard is on, and its word chip (-1: none).
    int m_current = 0;
    int m_currentWord = -1;
    PrimaryClipboardSelectionArea* m_selectionArea = nullptr;
    ScrollController* m_scrollController = nullptr;
    DialogContentFit* m_fit = nullptr;
    // The press that may become a tap on an entry's text or word.
    QPointer<QWidget> m_pressed;
    quint64 m_pressTimestamp = 0;
    QPointF m_pressPosition;
};

// Opens the pop-up over `context` (window-modal), starts `loadItems` (a
// failure lists nothing; a result after the pop-up closed is dropped), and
// completes when the pop-up closes or `context` goes away. When an entry or
// a word was chosen, `onAction` runs with its text after the close. Never
// throws; what `onAction` throws is logged.
QCoro::Task<void> showInputHistoryPopup(QWidget* context,
                                        std::optional<app::DisplayHistoryItem> currentItem,
                                        HistoryItemsLoader loadItems, HistoryAction onAction);

}  // namespace mivor::ui
