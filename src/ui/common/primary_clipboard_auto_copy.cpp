// State: one tracker object for the application. It follows the focus; for
// the field that has it, it listens to selection, caret and text changes and
// remembers the last text it sent, so a selection that is only re-reported
// is not sent again.

#include "ui/common/primary_clipboard_auto_copy.h"

#include "ui/common/guarded_start.h"
#include "ui/common/primary_clipboard.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace mivor::ui {
namespace {

// Application-wide hook with two parts. An event filter on qApp handles mouse presses and middle
// releases. A focus listener wires the selection, caret and text signals of the focused text field
// to onFieldChanged.
class Tracker final : public QObject {
public:
    // Parented to qApp, so the application deletes it. The current focus is read at once, since
    // focusChanged reports only later changes.
    Tracker() : QObject(qApp) {
        connect(qApp, &QApplication::focusChanged, this,
                [this](QWidget* /*old*/, QWidget* now) { onFocusChanged(now); });
        qApp->installEventFilter(this);
        onFocusChanged(QApplication::focusWidget());
    }

    ~Tracker() override {
        // Guards the removal for when no application object exists any more.
        if (qApp != nullptr) {
            qApp->removeEventFilter(this);
        }
    }

    QWidget* tracked() const { return m_field; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // no key: the middle button pastes the primary selection, which only a
        // pointer makes; Ctrl+V pastes the clipboard.
        if (event->type() == QEvent::MouseButtonPress && watched->isWindowType()) {
            // Seen at the window, before Qt moves the focus for the press.
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // QApplication::focusWidget here is still the field focused before the click. It is
            // passed as the fallback target when no field lies under the pointer.
            PrimaryClipboard::maybeHandleMiddleClickPaste(mouse->buttons(), mouse->globalPosition(),
                                                          QApplication::focusWidget());
            // Never consumed: the press goes on to its widget as usual.
            return false;
        }
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton && watched->isWidgetType()) {
            // Returning true for a middle release on a line edit, or on a text edit's viewport,
            // swallows Qt's own paste, which would repeat the one started at the press.
            return isNativePasteTarget(static_cast<QWidget*>(watched));
        }
        return false;
    }

private:
    // Text edits receive mouse events on their viewport, so a widget counts when it is the
    // viewport of its QTextEdit or QPlainTextEdit parent.
    static bool isNativePasteTarget(const QWidget* widget) {
        if (qobject_cast<const QLineEdit*>(widget) != nullptr) {
            return true;
        }
        const QWidget* parent = widget->parentWidget();
        if (const auto* text = qobject_cast<const QTextEdit*>(parent)) {
            return text->viewport() == widget;
        }
        if (const auto* plain = qobject_cast<const QPlainTextEdit*>(parent)) {
            return plain->viewport() == widget;
        }
        return false;
    }

    void onFocusChanged(QWidget* now) {
        // Focus on an inner widget resolves to its field through editableTextOf; the same field as
        // before needs no rewiring.
        QWidget* field = now != nullptr ? editableTextOf(now) : nullptr;
        if (field == m_field) {
            return;
        }
        // The old field's connections are dropped before new ones are made, so only the tracked
        // field reports.
        for (const auto& connection : m_connections) {
            disconnect(connection);
        }
        m_connections.clear();
        m_field = field;
        // Cleared, so the same text selected in the new field is sent again.
        m_lastCopied.clear();
        if (field == nullptr) {
            return;
        }
        // All three signals funnel into one handler, which rereads the whole selection.
        const auto changed = [this] { onFieldChanged(); };
        if (auto* line = qobject_cast<QLineEdit*>(field)) {
            m_connections.push_back(connect(line, &QLineEdit::selectionChanged, this, changed));
            m_connections.push_back(connect(line, &QLineEdit::cursorPositionChanged, this, changed));
            m_connections.push_back(connect(line, &QLineEdit::textChanged, this, changed));
        } else if (auto* text = qobject_cast<QTextEdit*>(field)) {
            m_connections.push_back(connect(text, &QTextEdit::selectionChanged, this, changed));
            m_connections.push_back(connect(text, &QTextEdit::cursorPositionChanged, this, changed));
            m_connections.push_back(connect(text, &QTextEdit::textChanged, this, changed));
        } else if (auto* plain = qobject_cast<QPlainTextEdit*>(field)) {
            m_connections.push_back(connect(plain, &QPlainTextEdit::selectionChanged, this, changed));
            m_connections.push_back(connect(plain, &QPlainTextEdit::cursorPositionChanged, this, changed));
            m_connections.push_back(connect(plain, &QPlainTextEdit::textChanged, this, changed));
        }
    }

    void onFieldChanged() {
        if (m_field == nullptr) {
            return;
        }
        QString text;
        int start = 0;
        int end = 0;
        if (auto* line = qobject_cast<QLineEdit*>(m_field.data())) {
            // Password and other hidden-echo fields are never copied from.
            if (line->echoMode() != QLineEdit::Normal) {
                return;
            }
            text = line->text();
            // Without a selection the caret stands in for both ends, giving an empty range.
            start = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
            end = line->hasSelectedText() ? line->selectionEnd() : start;
        } else if (auto* rich = qobject_cast<QTextEdit*>(m_field.data())) {
            const QTextCursor cursor = rich->textCursor();
            text = rich->toPlainText();
            start = cursor.selectionStart();
            end = cursor.selectionEnd();
        } else if (auto* plain = qobject_cast<QPlainTextEdit*>(m_field.data())) {
            const QTextCursor cursor = plain->textCursor();
            text = plain->toPlainText();
            start = cursor.selectionStart();
            end = cursor.selectionEnd();
        }
        if (start < 0 || end < 0) {
            return;
        }
        // A collapsed selection forgets the last text, so selecting the same text again sends it
        // again.
        if (start == end) {
            m_lastCopied.clear();
            return;
        }
        const int length = static_cast<int>(text.size());
        // Clamped to the plain text read above. With start 3 and end 7 in "Hello world", the text
        // sent is "lo w".
        start = std::clamp(start, 0, length);
        end = std::clamp(end, 0, length);
        if (start >= end) {
            return;
        }
        const QString selected = text.mid(start, end - start);
        // Re-reports of an unchanged selection, as caret or text signals fire, stop here.
        if (selected.isEmpty() || selected == m_lastCopied) {
            return;
        }
        // Recorded before the send starts, so a failed send is not retried for the same text.
        m_lastCopied = selected;
        startGuarded(PrimaryClipboard::setText(selected), "PrimaryClipboard", "Primary selection update failed");
    }

    // A QPointer, so a deleted field reads as null in onFieldChanged.
    QPointer<QWidget> m_field;
    QString m_lastCopied;
    std::vector<QMetaObject::Connection> m_connections;
};

// Owned by the application object, so it never outlives it.
QPointer<Tracker>& trackerSlot() {
    // A QPointer, so it reads null once the tracker is deleted, by uninstall or by qApp.
    static QPointer<Tracker> tracker;
    return tracker;
}

}  // namespace

void PrimaryClipboardAutoCopy::install() {
    auto& tracker = trackerSlot();
    // A second install finds the live tracker and does nothing.
    if (tracker == nullptr) {
        tracker = new Tracker();
    }
}

void PrimaryClipboardAutoCopy::uninstall() {
    // Deleting null does nothing. Otherwise the QPointer clears itself, so install can run again.
    delete trackerSlot().data();
}

bool PrimaryClipboardAutoCopy::isInstalled() { return trackerSlot() != nullptr; }

QWidget* PrimaryClipboardAutoCopy::trackedField() {
    const auto& tracker = trackerSlot();
    return tracker != nullptr ? tracker->tracked() : nullptr;
}

}  // namespace mivor::ui
