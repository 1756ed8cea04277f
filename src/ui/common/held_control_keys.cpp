#include "ui/common/held_control_keys.h"

#include "ui/common/held_key_watch.h"
#include "ui/common/held_keys.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QWidget>

#include <utility>

namespace mivor::ui {
namespace {

// The dynamic property that marks a widget acting on a button's keys.
constexpr const char* kActsAsButton = "mivorActsAsButton";

// Whether `widget` edits text that `key` types into: Space into any field,
// Return and Enter into a multi-line one. A spin box and an editable combo
// box hold the focus and hand the keys to their line edit themselves, past
// the application's filters.
bool typesInto(const QWidget& widget, int key) {
    const bool newLine = isSubmitKey(key);
    if (key != Qt::Key_Space && !newLine) {
        return false;
    }
    if (const auto* text = qobject_cast<const QPlainTextEdit*>(&widget)) {
        return !text->isReadOnly();
    }
    if (const auto* text = qobject_cast<const QTextEdit*>(&widget)) {
        return !text->isReadOnly();
    }
    if (newLine) {
        return false;
    }
    if (const auto* field = qobject_cast<const QLineEdit*>(&widget)) {
        return !field->isReadOnly();
    }
    if (const auto* spinBox = qobject_cast<const QAbstractSpinBox*>(&widget)) {
        return !spinBox->isReadOnly();
    }
    const auto* combo = qobject_cast<const QComboBox*>(&widget);
    return combo != nullptr && combo->isEditable();
}

// The filter install() put on the application.
QPointer<HeldControlKeys>& installedFilter() {
    static QPointer<HeldControlKeys> installed;
    return installed;
}

}  // namespace

HeldControlKeys::HeldControlKeys(QObject* parent) : QObject(parent) {}

void HeldControlKeys::install() {
    QPointer<HeldControlKeys>& installed = installedFilter();
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr || installed) {
        return;
    }
    // Watching from the start, so that a key already down when a filter
    // first asks about it is known.
    HeldKeyWatch::instance();
    installed = new HeldControlKeys(application);
    application->installEventFilter(installed);
}

void HeldControlKeys::actsAsButton(QWidget* widget) {
    widget->setProperty(kActsAsButton, true);
}

bool HeldControlKeys::takesRepeats(const QWidget& widget, int key) {
    if (widget.property(kActsAsButton).toBool()) {
        return false;
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
        return button->autoRepeat();
    }
    return typesInto(widget, key);
}

bool HeldControlKeys::deliverInPlaceOf(QWidget& receiver, QEvent& original, QKeyEvent& made) {
    // Judged once whichever filter comes first: a filter that has already
    // seen `original` answers as it did.
    const QPointer<HeldControlKeys> filter = installedFilter();
    if (filter != nullptr && filter->eventFilter(&receiver, &original)) {
        return true;
    }
    const QEvent* outer = std::exchange(HeldKeyWatch::madeUpEvent(), &made);
    QCoreApplication::sendEvent(&receiver, &made);
    HeldKeyWatch::madeUpEvent() = outer;
    return false;
}

bool HeldControlKeys::eventFilter(QObject* watched, QEvent* event) {
    if ((event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) ||
        event == HeldKeyWatch::madeUpEvent()) {
        return false;
    }
    // The window an event comes through hands it on to its widgets.
    if (!watched->isWidgetType()) {
        return false;
    }
    const auto& key = static_cast<const QKeyEvent&>(*event);
    const Seen seen{event, event->type(), key.key(), key.timestamp(), key.isAutoRepeat()};
    if (m_lastSeen == seen) {
        return m_lastDropped;
    }
    m_lastSeen = seen;
    m_lastDropped = drops(*static_cast<const QWidget*>(watched), *event);
    return m_lastDropped;
}

bool HeldControlKeys::drops(const QWidget& receiver, const QEvent& event) {
    const bool repeat = HeldKeyWatch::instance().isRepeat(event, receiver);
    const int key = static_cast<const QKeyEvent&>(event).key();
    // Releases pass: a repeat's release is what tells the unmarked press
    // after it, and a control lets go of a key it no longer holds.
    if (event.type() != QEvent::KeyPress || !isButtonPressKey(key)) {
        return false;
    }
    const bool takesRepeats = HeldControlKeys::takesRepeats(receiver, key);
    if (!repeat) {
        // A fresh press: it acts wherever it goes but into a text it types,
        // or on a button that repeats.
        if (!takesRepeats) {
            m_acted = key;
        } else if (m_acted == key) {
            m_acted.reset();
        }
        return false;
    }
    // A repeat of a press that acted goes nowhere, wherever the focus has
    // gone since (a menu's filter, a dialog's field); one of a press that
    // typed goes on typing, and acts on nothing else.
    return m_acted == key || !takesRepeats;
}

}  // namespace mivor::ui
