/*
 * Implements the primary-selection channel over QClipboard's Selection mode, and the middle-click
 * paste. One process-wide channel slot is shared by every static call. It is filled lazily with
 * the Qt channel and can be replaced; each call holds its own reference for its duration. The
 * paste reads text through the channel and finds the field under the pointer, looking through a
 * zoom lens, or else the focused field. It then inserts at the pointer or at the selection start.
 * Field handling covers QLineEdit, QTextEdit and QPlainTextEdit through matching qobject_cast
 * chains.
 */
#include "ui/common/primary_clipboard.h"

#include "core/errors.h"
#include "ui/common/callback_awaitable.h"
#include "ui/common/guarded_start.h"
#include "ui/common/pointer_lens.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCursor>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace mivor::ui {
namespace {

constexpr const char* kPrimaryClipboardLogger = "PrimaryClipboard";

std::shared_ptr<PrimarySelectionChannel>& channelSlot() {
    // Function-local static, so the slot exists on first use and stays empty until setChannel or
    // currentChannel fills it.
    static std::shared_ptr<PrimarySelectionChannel> channel;
    return channel;
}

// The channel in use, held by the caller for the length of a call so that a
// channel replaced meanwhile stays alive.
std::shared_ptr<PrimarySelectionChannel> currentChannel() {
    auto& slot = channelSlot();
    // An empty slot, at start or after setChannel(nullptr), gets a fresh Qt channel.
    if (!slot) {
        slot = std::make_shared<QtPrimarySelectionChannel>();
    }
    return slot;
}

void requireSelectionSupport() {
    if (!QGuiApplication::clipboard()->supportsSelection()) {
        throw core::StateError("Primary selection is not supported on this platform");
    }
}

bool acceptsPaste(const QWidget* field) {
    if (field == nullptr || !field->isEnabled()) {
        return false;
    }
    if (const auto* line = qobject_cast<const QLineEdit*>(field)) {
        // Only Normal echo mode accepts a paste, which shuts out password and no-echo fields.
        return !line->isReadOnly() && line->echoMode() == QLineEdit::Normal;
    }
    if (const auto* text = qobject_cast<const QTextEdit*>(field)) {
        return !text->isReadOnly();
    }
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(field)) {
        return !plain->isReadOnly();
    }
    // Any other widget type refuses. Combo boxes and spin boxes have already been mapped to their
    // QLineEdit by editableTextOf.
    return false;
}

int textLength(const QWidget* field) {
    if (const auto* line = qobject_cast<const QLineEdit*>(field)) {
        return static_cast<int>(line->text().size());
    }
    if (const auto* text = qobject_cast<const QTextEdit*>(field)) {
        // characterCount counts the document's final paragraph separator, so one is subtracted to
        // get the last caret position; an empty document gives 0.
        return text->document()->characterCount() - 1;
    }
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(field)) {
        return plain->document()->characterCount() - 1;
    }
    return 0;
}

// The text position under a global point, clamped to the field's text.
int offsetAtPointer(QWidget* field, QPointF globalPosition) {
    int offset = 0;
    if (auto* line = qobject_cast<QLineEdit*>(field)) {
        offset = line->cursorPositionAt(line->mapFromGlobal(globalPosition).toPoint());
    } else if (auto* text = qobject_cast<QTextEdit*>(field)) {
        offset = text->cursorForPosition(text->viewport()->mapFromGlobal(globalPosition).toPoint()).position();
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(field)) {
        offset = plain->cursorForPosition(plain->viewport()->mapFromGlobal(globalPosition).toPoint()).position();
    }
    // Keeps the position inside the text; a widget of none of the three types gives 0.
    return std::clamp(offset, 0, textLength(field));
}

// The start of the field's selection (its caret when nothing is selected).
int selectionStartOf(QWidget* field) {
    // Starts at the text end for an unmatched type. For the text edits, selectionStart equals the
    // caret position when nothing is selected.
    int start = textLength(field);
    if (auto* line = qobject_cast<QLineEdit*>(field)) {
        start = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
    } else if (auto* text = qobject_cast<QTextEdit*>(field)) {
        start = text->textCursor().selectionStart();
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(field)) {
        start = plain->textCursor().selectionStart();
    }
    return std::clamp(start, 0, textLength(field));
}

// Inserts at the offset, replacing nothing; the caret ends after the text.
void insertAt(QWidget* field, int offset, const QString& text) {
    offset = std::clamp(offset, 0, textLength(field));
    if (auto* line = qobject_cast<QLineEdit*>(field)) {
        // Deselecting first keeps insert() from replacing a selection.
        line->deselect();
        line->setCursorPosition(offset);
        line->insert(text);
        return;
    }
    // A fresh cursor on the document inserts without touching the user's selection. It then
    // becomes the edit's cursor, so the caret ends after the text. The generic lambda serves both
    // edit types, which share this API.
    auto insertWithCursor = [offset, &text](auto* edit) {
        QTextCursor cursor(edit->document());
        cursor.setPosition(offset);
        cursor.insertText(text);
        edit->setTextCursor(cursor);
    };
    if (auto* rich = qobject_cast<QTextEdit*>(field)) {
        insertWithCursor(rich);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(field)) {
        insertWithCursor(plain);
    }
}

}  // namespace

QCoro::Task<void> QtPrimarySelectionChannel::setText(QString text) {
    // Because this is a coroutine, the StateError surfaces when the task is awaited.
    requireSelectionSupport();
    QGuiApplication::clipboard()->setText(text, QClipboard::Selection);
    co_return;
}

QCoro::Task<std::optional<QString>> QtPrimarySelectionChannel::getText() {
    requireSelectionSupport();
    // QClipboard::text returns a plain string, so this channel's result is always present, and
    // empty when nothing is selected.
    co_return QGuiApplication::clipboard()->text(QClipboard::Selection);
}

void PrimaryClipboard::setChannel(std::shared_ptr<PrimarySelectionChannel> channel) {
    channelSlot() = std::move(channel);
}

// The reference stays valid only while the slot keeps this channel; a later setChannel may destroy
// it.
PrimarySelectionChannel& PrimaryClipboard::channel() { return *currentChannel(); }

QCoro::Task<void> PrimaryClipboard::setText(QString text) {
    // Held across the co_await, so a setChannel during the wait cannot destroy the channel
    // mid-call.
    const auto held = currentChannel();
    co_await held->setText(std::move(text));
}

QCoro::Task<std::optional<QString>> PrimaryClipboard::getText() {
    const auto held = currentChannel();
    co_return co_await held->getText();
}

QCoro::Task<void> PrimaryClipboard::copyToAll(QString text) {
    // The ordinary clipboard is written synchronously. The primary write is only started, so this
    // task can finish before it does.
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
    startGuarded(setText(std::move(text)), kPrimaryClipboardLogger, "Primary selection copy failed",
                 [](const std::string&) {
                     // The ordinary clipboard has the text; a missing primary
                     // selection is not worth a word.
                 });
    co_return;
}

void PrimaryClipboard::maybeHandleMiddleClickPaste(Qt::MouseButtons buttons, QPointF globalPosition,
                                                   QWidget* focusedAtPress) {
    // An exact comparison: middle plus any other button does nothing.
    if (buttons != Qt::MouseButtons(Qt::MiddleButton)) {
        return;
    }
    startGuarded(readPrimaryAndInsert(globalPosition, focusedAtPress), kPrimaryClipboardLogger,
                 "Middle-click paste failed");
}

QCoro::Task<void> PrimaryClipboard::readPrimaryAndInsert(QPointF globalPosition, QWidget* focusedAtPress) {
    // A QPointer, so a focus widget deleted during the await reads as null instead of dangling.
    const QPointer<QWidget> focusedBefore(focusedAtPress);
    const std::optional<QString> text = co_await getText();
    // Absent or empty text pastes nothing.
    if (!text || text->isEmpty()) {
        co_return;
    }

    // Through the zoom lens when one covers the point: the field the user
    // sees there, at the untransformed position.
    QPointF seenAt = globalPosition;
    // target is a QPointer, so deletion of the field across the later await is noticed.
    QPointer<QWidget> target(editableTextOf(widgetSeenAt(seenAt)));
    const bool underPointer = target != nullptr;
    if (!underPointer) {
        // With no field under the pointer, it falls back to the widget focused at the press, and
        // if that is gone, to the one focused now.
        target = editableTextOf(focusedBefore != nullptr ? focusedBefore.data() : QApplication::focusWidget());
    }
    if (target == nullptr || !acceptsPaste(target)) {
        co_return;
    }

    // The offset is fixed before focusing. Under the pointer it is the clicked position; otherwise
    // it is the selection start, so the text goes in front of a selection without replacing it.
    const int offset = underPointer ? offsetAtPointer(target, seenAt) : selectionStartOf(target);
    if (underPointer) {
        target->setFocus(Qt::MouseFocusReason);
        // One event-loop turn lets focus-change handling run before insertAt places the caret; the
        // field may be deleted meanwhile, hence the check.
        co_await nextEventLoopTurn();
        if (target == nullptr) {
            co_return;
        }
    }
    insertAt(target, offset, *text);
}

void PrimaryClipboardMixin::onPrimaryClipboardSelectionChanged(const std::optional<QString>& plainText) {
    // Absent and empty selections are skipped, so collapsing a selection leaves the primary
    // selection as it was.
    if (plainText && !plainText->isEmpty()) {
        startGuarded(PrimaryClipboard::setText(*plainText), kPrimaryClipboardLogger, "Primary selection update failed");
    }
}

QWidget* editableTextOf(QWidget* widget) {
    // Climbs from the widget toward its window; the first field-like ancestor decides.
    for (QWidget* current = widget; current != nullptr; current = current->parentWidget()) {
        if (qobject_cast<QLineEdit*>(current) != nullptr || qobject_cast<QTextEdit*>(current) != nullptr ||
            qobject_cast<QPlainTextEdit*>(current) != nullptr) {
            return current;
        }
        if (auto* combo = qobject_cast<QComboBox*>(current)) {
            // A non-editable combo box ends the search with null rather than looking further up.
            return combo->isEditable() ? combo->lineEdit() : nullptr;
        }
        if (qobject_cast<QAbstractSpinBox*>(current) != nullptr) {
            // Only a direct-child QLineEdit counts, i.e. the spin box's own editor.
            return current->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
        }
        // Stopping at the window keeps a dialog's widget from matching a field in a parent window.
        if (current->isWindow()) {
            break;
        }
    }
    return nullptr;
}

}  // namespace mivor::ui
