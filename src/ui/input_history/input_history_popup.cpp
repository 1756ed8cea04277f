// The "History" pop-up. The entries are set once, from the loader's result
// (or from nothing when it fails); the cards then only change how an entry
// is shown. A tap on an entry's text or on a word is told apart from a drag
// that selects text by the distance between press and release: the press is
// seen on the text itself, the release on the selection area, which takes
// every left press on the texts (and so the release too).

#include "ui/input_history/input_history_popup.h"

#include "core/app_logger.h"
#include "ui/common/busy_indicator.h"
#include "ui/common/focus_ring.h"
#include "ui/common/guarded_start.h"
#include "ui/common/held_control_keys.h"
#include "ui/common/one_shot.h"
#include "ui/common/primary_clipboard.h"
#include "ui/common/primary_clipboard_selection_area.h"
#include "ui/common/scroll_controller.h"
#include "ui/common/selectable_text.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/dialog_content_fit.h"
#include "ui/foundation/dialog_route.h"
#include "ui/foundation/navigate_on_keys.h"
#include "ui/foundation/return_key.h"
#include "ui/input_history/input_history_item_card.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineF>
#include <QMouseEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <utility>

namespace mivor::ui {
namespace {

// Logger name used both for the load warning and for every guarded start in this file, so all of
// the pop-up's failures end up in one log.
constexpr const char* kInputHistoryPopupLogger = "InputHistoryDialog";
// The list's cap is this share of the window's height, floored at kListMinimumMaxHeight. For
// example, a window 800 px tall gives 520, while one 200 px tall gives 130, which is raised to
// 150.
constexpr double kListHeightShare = 0.65;
constexpr int kListMinimumMaxHeight = 150;
// The least the list keeps when the dialog has to be small.
constexpr int kListMinimumHeight = 60;
// The widest the dialog starts, and the window width assumed when there is no parent.
constexpr int kDialogWidth = 480;

// An item with both content and cue empty has nothing to show. Such items are never listed, and a
// current item like that is dropped too.
bool hasText(const app::DisplayHistoryItem& item) {
    return !item.content.empty() || !item.cue.empty();
}

// Takes the dialog as a QPointer because the load can outlast it. An empty loader counts as a
// success with no items, so the pop-up lists only the current item or says "(No history)". A throw
// that is not a std::exception still marks the load failed, but logs nothing.
QCoro::Task<void> loadInto(QPointer<InputHistoryDialog> dialog, HistoryItemsLoader loader) {
    std::vector<app::DisplayHistoryItem> items;
    bool failed = false;
    try {
        if (loader) {
            items = co_await loader();
        }
    } catch (const std::exception& error) {
        // The pop-up stays usable and says that the history is not loaded.
        failed = true;
        core::AppLogger::instance(kInputHistoryPopupLogger)
            .warning(std::string("Loading history failed: ") + error.what());
    } catch (...) {
        failed = true;
    }
    // A hidden dialog has already closed. Its result is dropped, so a closed pop-up is never
    // filled and showEntries is never run on it.
    if (!dialog || !dialog->isVisible()) {
        co_return;
    }
    if (failed) {
        dialog->setLoadFailed();
    } else {
        dialog->setItems(items);
    }
}

}  // namespace

// Example: current {content "a", cue "b"} comes first, shown by "b". Loaded {"", "x"} is shown by
// its cue because its content is empty. Loaded {"a", "b"} is skipped as the current item. Loaded
// {"a", "c"} stays, because both texts must match for a skip.
std::vector<HistoryPopupEntry> historyPopupEntries(
    const std::optional<app::DisplayHistoryItem>& current,
    const std::vector<app::DisplayHistoryItem>& loaded) {
    std::vector<HistoryPopupEntry> entries;
    if (current && hasText(*current)) {
        entries.push_back(HistoryPopupEntry{*current, !current->cue.empty()});
    }
    for (const app::DisplayHistoryItem& item : loaded) {
        if (!hasText(item)) {
            continue;
        }
        if (current && item.content == current->content && item.cue == current->cue) {
            continue;
        }
        entries.push_back(HistoryPopupEntry{item, item.content.empty()});
    }
    return entries;
}

// Builds the heading, the content column (the progress indicator now, a label or the list later),
// the keyboard-scroll wrapper and the Close button. Nothing is listed until setItems or
// setLoadFailed runs.
InputHistoryDialog::InputHistoryDialog(std::optional<app::DisplayHistoryItem> currentItem,
                                       QWidget* parent)
    : QDialog(parent), m_currentItem(std::move(currentItem)) {
    setObjectName(QStringLiteral("inputHistoryDialog"));
    setWindowTitle(QStringLiteral("History"));
    setModal(true);

    auto* heading = new QLabel(QStringLiteral("History"), this);
    heading->setObjectName(QStringLiteral("title"));
    heading->setTextFormat(Qt::PlainText);
    QFont headingFont = heading->font();
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.3);
    heading->setFont(headingFont);

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("inputHistoryContent"));
    m_contentLayout = new QVBoxLayout(content);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_progress = new BusyIndicator;
    m_progress->setObjectName(QStringLiteral("inputHistoryProgress"));
    m_contentLayout->addWidget(m_progress, 0, Qt::AlignCenter);
    m_selectionArea = new PrimaryClipboardSelectionArea(content);
    // Lets eventFilter see the selection area's presses and releases, which finish a tap begun on
    // a text or word.
    m_selectionArea->installEventFilter(this);
    // The page keys scroll the list once there is one.
    m_scrollController = new ScrollController(this);
    auto* keys = new NavigateOnKeys(m_scrollController, m_selectionArea, nullptr,
                                    QStringLiteral("InputHistoryDialog"));

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* close = buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setFlat(true);
    closesDialogAtReturn(*close);
    m_close = close;
    // Close rejects, so m_chosen stays empty and no action runs after the pop-up.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(keys, 1);
    layout->addWidget(buttons);

    // Example: a window 1000 px wide gives 952, clamped to 480; one 300 px wide gives 252, raised
    // to 280.
    const int windowWidth = parent != nullptr ? parent->window()->width() : kDialogWidth;
    resize(std::clamp(windowWidth - 48, 280, kDialogWidth), sizeHint().height());
    // The list's cap follows the window, and the dialog its content: no
    // blank bands when the window shrinks, and room taken back when it
    // grows.
    m_fit = new DialogContentFit(this, [this] { fitListHeight(); });
}

InputHistoryDialog::~InputHistoryDialog() = default;

// setItems and setLoadFailed both go through showEntries, which sets the entries only on the first
// of either call.
void InputHistoryDialog::setItems(const std::vector<app::DisplayHistoryItem>& loaded) {
    showEntries(loaded, false);
}

void InputHistoryDialog::setLoadFailed() {
    showEntries({}, true);
}

// Replaces the progress indicator with what the load gave. After a failure, loaded is empty, so at
// most the current item is listed, under the not-loaded label.
void InputHistoryDialog::showEntries(const std::vector<app::DisplayHistoryItem>& loaded, bool failed) {
    if (m_loaded) {
        return;
    }
    m_loaded = true;
    // The current item is kept even after a failure, so what was in the field can still be chosen.
    m_entries = historyPopupEntries(m_currentItem, loaded);
    // One split flag per entry, all false, so every entry starts whole. m_entries, m_split and
    // m_cards share one index.
    m_split.assign(m_entries.size(), false);
    // Deleting the indicator also takes it out of m_contentLayout, so only the new label or list
    // stays in the column.
    delete m_progress;
    m_progress = nullptr;

    if (failed) {
        m_notLoadedLabel = new QLabel(QString::fromUtf8(kNotLoadedText));
        m_notLoadedLabel->setObjectName(QStringLiteral("inputHistoryNotLoaded"));
        m_notLoadedLabel->setTextFormat(Qt::PlainText);
        m_contentLayout->addWidget(m_notLoadedLabel);
    }
    // With a failure and no current item, only "(History not loaded)" is shown. "(No history)" is
    // shown only after a successful empty load.
    if (m_entries.empty()) {
        if (failed) {
            return;
        }
        m_emptyLabel = new QLabel(QStringLiteral("(No history)"));
        m_emptyLabel->setObjectName(QStringLiteral("inputHistoryEmpty"));
        m_emptyLabel->setTextFormat(Qt::PlainText);
        m_contentLayout->addWidget(m_emptyLabel);
        return;
    }

    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("inputHistoryColumn"));
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(4);
    // Card i stands for entry i; the index passed in ties the card to its entry and split flag.
    for (int i = 0; i < static_cast<int>(m_entries.size()); ++i) {
        auto* card = new InputHistoryItemCard(*this, i, column);
        m_cards.push_back(card);
        columnLayout->addWidget(card);
    }
    // The stretch keeps the cards at the top when the column is taller than they are.
    columnLayout->addStretch(1);

    m_list = new QScrollArea;
    m_list->setObjectName(QStringLiteral("inputHistoryList"));
    m_list->setWidgetResizable(true);
    m_list->setFrameShape(QFrame::NoFrame);
    // With the bar always shown, the viewport's width is the same whether or not the entries
    // overflow, so reaching the cap does not rewrap them.
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setWidget(column);
    m_contentLayout->addWidget(m_list);
    m_scrollController->attach(m_list);
    // The list is one stop of the keyboard; its entry is moved with Up and
    // Down and chosen with Space or Enter.
    m_list->setFocusPolicy(Qt::StrongFocus);
    HeldControlKeys::actsAsButton(m_list);
    showFocusRing(*m_list);
    m_list->installEventFilter(this);
    // The first entry, as a whole, is where the keyboard starts.
    setCurrentEntry(0, -1);
    // Focus moves to the list only when nothing or Close holds it, so a focus placed elsewhere
    // during the load stays.
    if (focusWidget() == nullptr || focusWidget() == m_close) {
        m_list->setFocus(Qt::OtherFocusReason);
    }
    // The column now has a height, so the list and the dialog are fitted to it.
    m_fit->schedule();
}

// Example with 3 cards: index 5 becomes 2, and index -1 becomes 0. For a card with 4 chips, word 7
// becomes 3 and -5 becomes -1. With no chips the word is always -1. Every card is re-marked, and
// the list's focus is passed in so the mark can follow it.
void InputHistoryDialog::setCurrentEntry(int index, int word) {
    if (m_cards.empty()) {
        return;
    }
    m_current = std::clamp(index, 0, static_cast<int>(m_cards.size()) - 1);
    InputHistoryItemCard* current = m_cards[static_cast<std::size_t>(m_current)];
    const int words = static_cast<int>(current->wordChips().size());
    m_currentWord = words == 0 ? -1 : std::clamp(word, -1, words - 1);
    for (InputHistoryItemCard* card : m_cards) {
        card->setMark(card == current, card == current ? m_currentWord : -1, m_list->hasFocus());
    }
    // Tab goes from the list to the buttons of its entry, then to "Close".
    QWidget::setTabOrder(m_list, current->swapButton());
    QWidget::setTabOrder(current->swapButton(), current->splitButton());
    QWidget::setTabOrder(current->splitButton(), current->optionsButton());
    QWidget::setTabOrder(current->optionsButton(), m_close);
    // Zero margins scroll only as far as needed to show the whole card.
    m_list->ensureWidgetVisible(current, 0, 0);
}

bool InputHistoryDialog::onListKey(const QKeyEvent& key) {
    // Any modifier but the keypad one leaves the key to others, so shortcuts such as Ctrl+C are
    // not taken.
    if ((key.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        return false;
    }
    switch (key.key()) {
        // Up on the first entry and Down on the last stay where they are through setCurrentEntry's
        // clamp. Left from -1 stays at -1, the whole entry; Right from -1 moves to the first chip.
        case Qt::Key_Up:
            setCurrentEntry(m_current - 1, -1);
            return true;
        case Qt::Key_Down:
            setCurrentEntry(m_current + 1, -1);
            return true;
        case Qt::Key_Left:
            setCurrentEntry(m_current, m_currentWord - 1);
            return true;
        case Qt::Key_Right:
            setCurrentEntry(m_current, m_currentWord + 1);
            return true;
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            // Only reached when the list exists, which needs at least one card, so
            // m_cards[m_current] is in range.
            const std::vector<SelectableText*> words = m_cards[static_cast<std::size_t>(m_current)]->wordChips();
            // A current word hands over its chip's choice property (its look-up key); otherwise
            // the entry's shown text is handed over.
            choose(m_currentWord >= 0 && m_currentWord < static_cast<int>(words.size())
                       ? words[static_cast<std::size_t>(m_currentWord)]
                             ->property(InputHistoryItemCard::kChoiceProperty)
                             .toString()
                       : shownText(m_current));
            return true;
        }
        default:
            return false;
    }
}

// Out-of-range indexes, including before the load, count as not split.
bool InputHistoryDialog::isSplit(int index) const {
    return index >= 0 && index < static_cast<int>(m_split.size()) &&
           m_split[static_cast<std::size_t>(index)];
}

// at() throws for an index outside m_entries.
QString InputHistoryDialog::shownText(int index) const {
    const HistoryPopupEntry& entry = m_entries.at(static_cast<std::size_t>(index));
    return QString::fromStdString(entry.showCue ? entry.item.cue : entry.item.content);
}

InputHistoryItemCard* InputHistoryDialog::card(int index) const {
    return index >= 0 && index < static_cast<int>(m_cards.size())
               ? m_cards[static_cast<std::size_t>(index)]
               : nullptr;
}

// Example: an entry shown by its content with an empty cue has nothing to switch to, so nothing
// changes. After a flip, the card rebuilds, the current word goes back to -1 because the chips may
// differ, and the fit runs again because the height may change.
void InputHistoryDialog::toggleShowCue(int index) {
    if (index < 0 || index >= static_cast<int>(m_entries.size())) {
        return;
    }
    HistoryPopupEntry& entry = m_entries[static_cast<std::size_t>(index)];
    const std::string& other = entry.showCue ? entry.item.content : entry.item.cue;
    if (other.empty()) {
        return;
    }
    entry.showCue = !entry.showCue;
    m_cards[static_cast<std::size_t>(index)]->refresh();
    setCurrentEntry(m_current, -1);
    m_fit->schedule();
}

// Unlike toggleShowCue, this always flips; the card, the current word and the fit are redone the
// same way.
void InputHistoryDialog::toggleSplit(int index) {
    if (index < 0 || index >= static_cast<int>(m_entries.size())) {
        return;
    }
    m_split[static_cast<std::size_t>(index)] = !m_split[static_cast<std::size_t>(index)];
    m_cards[static_cast<std::size_t>(index)]->refresh();
    setCurrentEntry(m_current, -1);
    m_fit->schedule();
}

void InputHistoryDialog::applyMenuAction(int index, HistoryMenuAction action) {
    if (index < 0 || index >= static_cast<int>(m_entries.size())) {
        return;
    }
    switch (action) {
        case HistoryMenuAction::copy:
            // The copy runs without being awaited; a failure is logged as "Copy failed" and the
            // pop-up stays open.
            startGuarded(PrimaryClipboard::copyToAll(shownText(index)), kInputHistoryPopupLogger, "Copy failed");
            return;
        case HistoryMenuAction::toggleCueContent:
            toggleShowCue(index);
            return;
        case HistoryMenuAction::toggleSplit:
            toggleSplit(index);
            return;
    }
}

// Accepting emits finished, which completes the wait in showInputHistoryPopup; that then reads
// m_chosen.
void InputHistoryDialog::choose(const QString& text) {
    m_chosen = text;
    accept();
}

// The parent's window height is limited by the screen's available height. Without a parent, the
// screen's height alone is used. Without either, the result is the 150 px floor.
int InputHistoryDialog::listMaximumHeight() const {
    int windowHeight = 0;
    if (parentWidget() != nullptr) {
        windowHeight = parentWidget()->window()->height();
    }
    if (const QScreen* shown = screen()) {
        const int screenHeight = shown->availableGeometry().height();
        windowHeight = windowHeight > 0 ? std::min(windowHeight, screenHeight) : screenHeight;
    }
    return std::max(static_cast<int>(kListHeightShare * windowHeight), kListMinimumMaxHeight);
}

// Runs only once the list exists. The column's height is measured for the wider of the viewport
// and the dialog's width minus 64, then capped by listMaximumHeight and the dialog's own maximum.
void InputHistoryDialog::fitListHeight() {
    if (m_list == nullptr || m_list->widget() == nullptr) {
        return;
    }
    QWidget* column = m_list->widget();
    const int available = std::max(m_list->viewport()->width(), width() - 64);
    const int wanted = column->hasHeightForWidth() ? column->heightForWidth(available)
                                                   : column->sizeHint().height();
    int most = listMaximumHeight();
    // The dialog may be no taller than its window: the list gives up what
    // the rest of the dialog needs (as its layout measures it, so no blank
    // space left from an older size counts).
    if (maximumHeight() < QWIDGETSIZE_MAX) {
        // rest is everything but the list. Example: maximum 400, size hint 500 and list 300 give
        // rest 200, so the list may take 200. With maximum 220 it would get 20, which is raised to
        // 60.
        const int rest = sizeHint().height() - m_list->height();
        most = std::min(most, std::max(kListMinimumHeight, maximumHeight() - rest));
    }
    // Example: a column wanting 180 with no frame under a cap of 520 gets 180; one wanting 900
    // gets 520 and scrolls.
    m_list->setFixedHeight(std::min(wanted + 2 * m_list->frameWidth(), most));
}

void InputHistoryDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // A narrower or wider list wraps its entries onto other lines. A new
    // height alone changes nothing: a window manager may insist on one.
    if (event->oldSize().width() != width()) {
        m_fit->schedule();
    }
}

// Two sources come here: the list's keys and focus, and the mouse events of the texts, the words
// and the selection area, which together make up a tap.
bool InputHistoryDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list && m_list != nullptr) {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_PageUp || key->key() == Qt::Key_PageDown) {
                // Passed on, unhandled, to the pop-up's keyboard scrolling
                // (the anchor around the list): the list itself would jump
                // by a whole view at once.
                key->ignore();
                return true;
            }
            return onListKey(*key);
        }
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            // Re-marks the current entry, because setCurrentEntry passes the list's focus to every
            // card's mark.
            setCurrentEntry(m_current, m_currentWord);
        }
        return QDialog::eventFilter(watched, event);
    }
    // Only objects carrying a choice property (an entry's text or a word chip) and the selection
    // area take part in a tap; everything else goes the usual way.
    const QVariant choice = watched->property(InputHistoryItemCard::kChoiceProperty);
    if (watched != m_selectionArea && !choice.isValid()) {
        return QDialog::eventFilter(watched, event);
    }
    // key: onListKey, above: Space and Enter choose at the list's place.
    if (event->type() == QEvent::MouseButtonPress) {
        // A press reaches the text or word it is on first and then, not
        // taken there, the selection area.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (watched != m_selectionArea) {
            if (mouse->button() == Qt::LeftButton) {
                // Only a left press can become a tap. The widget, the time stamp and the global
                // position are kept so the release can be matched against them.
                m_pressed = qobject_cast<QWidget*>(watched);
                m_pressTimestamp = mouse->timestamp();
                m_pressPosition = mouse->globalPosition();
            }
        } else if (mouse->button() != Qt::LeftButton || mouse->timestamp() != m_pressTimestamp) {
            m_pressed = nullptr;
        }
    } else if (event->type() == QEvent::MouseButtonRelease && watched == m_selectionArea) {
        // The area took the press, so the release comes to it.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Cleared on every release, so a press leads to at most one choice. The QPointer turns
        // null if the pressed widget was deleted meanwhile.
        const QPointer<QWidget> pressed = std::exchange(m_pressed, nullptr);
        if (mouse->button() != Qt::LeftButton || pressed == nullptr) {
            return false;
        }
        // Example: with a start distance of 10, a release 3 px from the press is a tap, while one
        // 12 px away is a selection.
        if (QLineF(m_pressPosition, mouse->globalPosition()).length() >=
            QApplication::startDragDistance()) {
            return false;  // a drag selecting text
        }
        choose(pressed->property(InputHistoryItemCard::kChoiceProperty).toString());
    }
    // False even for a tap, so the selection area still handles every event it is sent.
    return false;
}

namespace {

// Awaiting keeps showDialog running until it completes; a failure reaches startGuarded's log.
QCoro::Task<void> openAsRoute(AppNavigator* navigator, QDialog* dialog) {
    co_await navigator->showDialog(dialog);
}

}  // namespace

QCoro::Task<void> showInputHistoryPopup(QWidget* context,
                                        std::optional<app::DisplayHistoryItem> currentItem,
                                        HistoryItemsLoader loadItems, HistoryAction onAction) {
    // A QPointer, because a dialog parented to context is deleted with it while this coroutine
    // waits.
    const QPointer<InputHistoryDialog> dialog =
        new InputHistoryDialog(std::move(currentItem), context);
    // Copied into both lambdas; whichever of finished or destroyed comes first ends the wait.
    OneShot<bool> closed;
    QObject::connect(dialog.data(), &QDialog::finished, dialog.data(),
                     [closed]() mutable { closed.complete(true); });
    QObject::connect(dialog.data(), &QObject::destroyed,
                     [closed]() mutable { closed.complete(true); });
    if (AppNavigator* navigator = AppNavigator::of(context)) {
        // A route, so the screen below hears the pop-up open and close.
        startGuarded(openAsRoute(navigator, dialog), kInputHistoryPopupLogger, "History pop-up failed");
    } else {
        // No navigator above context: the dialog opens as its own window, and outside clicks do
        // not close it.
        openDialogWindow(dialog, OutsideClick::ignored);
    }
    // Started after the dialog is shown, so loadInto's visibility check sees it open; a result
    // after the close is dropped there.
    startGuarded(loadInto(dialog, std::move(loadItems)), kInputHistoryPopupLogger, "Loading history failed");
    co_await closed;

    std::optional<QString> chosen;
    // Null when the dialog was destroyed with its context; then there is no choice and no action.
    if (dialog != nullptr) {
        chosen = dialog->chosenText();
        dialog->deleteLater();
    }
    if (chosen && onAction) {
        // Runs synchronously inside callGuarded, so the captured references stay valid. A throw is
        // logged, not passed on.
        callGuarded([&onAction, &chosen] { onAction(*chosen); }, kInputHistoryPopupLogger, "History action failed");
    }
}

}  // namespace mivor::ui
