// One application event filter. A Return or keypad Enter press or release
// delivered to a focused button that Space presses is taken there and a
// Space press or release of the same instant is delivered in its place,
// through every filter of the button (the review panels note a press's
// time from it), so whatever a button does at Space it does at Return, and
// the key never goes on to a parent that acts on it. HeldControlKeys
// judges the Return itself, so a held Return's repeats are dropped as
// Return's wherever the focus goes since (a text area that "Clear" gave the
// focus to types no new lines).
//
// The same object follows the application's focus changes (a turn after
// each) and each window as it shows, and gives the window's default to its focus widget when
// that is a push button Return presses, taking it from every other button
// of the window (a dialog over it keeps its own), or to the button that
// closes a one-way-out dialog.

#include "ui/foundation/return_key.h"

#include "ui/common/held_control_keys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

namespace mivor::ui {
namespace {

constexpr const char* kName = "returnKeyRule";
// The dynamic property that marks a dialog's one way out.
constexpr const char* kClosesDialog = "mivorClosesDialogAtReturn";

bool isReturn(const QKeyEvent& key) {
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) &&
           (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// The button Return presses when `widget` has the focus: one that acts at a
// press, not one that Space toggles.
QAbstractButton* pressedAtReturn(QObject* widget) {
    auto* button = qobject_cast<QAbstractButton*>(widget);
    return button != nullptr && !button->isCheckable() ? button : nullptr;
}

class ReturnKeyRule final : public QObject {
public:
    explicit ReturnKeyRule(QObject* parent) : QObject(parent) {
        setObjectName(QString::fromLatin1(kName));
        connect(qApp, &QApplication::focusChanged, this, [this](const QWidget* old, const QWidget* now) {
            // A turn later: the focus also moves as a focused widget is
            // destroyed, with its window's tree half torn down.
            QMetaObject::invokeMethod(
                this,
                [left = QPointer<QWidget>(old != nullptr ? old->window() : nullptr),
                 entered = QPointer<QWidget>(now != nullptr ? now->window() : nullptr)] {
                    follow(left);
                    if (entered != left) {
                        follow(entered);
                    }
                },
                Qt::QueuedConnection);
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Show:
                if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) {
                    // A button box names its default as it shows, before
                    // this; a dialog its first auto-default button, after.
                    auto* window = static_cast<QWidget*>(watched);
                    follow(window);
                    QMetaObject::invokeMethod(
                        this, [shown = QPointer<QWidget>(window)] { follow(shown); }, Qt::QueuedConnection);
                }
                return false;
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
                return pressesFocusedButton(watched, *event);
            default:
                return false;
        }
    }

private:
    static bool pressesFocusedButton(QObject* watched, QEvent& event) {
        QAbstractButton* button = pressedAtReturn(watched);
        const auto& key = static_cast<const QKeyEvent&>(event);
        if (button == nullptr || !button->hasFocus() || !isReturn(key)) {
            return false;
        }
        QKeyEvent space(event.type(), Qt::Key_Space, Qt::NoModifier, 0, 0, 0, QStringLiteral(" "),
                        key.isAutoRepeat(), 1, key.device());
        space.setTimestamp(key.timestamp());
        HeldControlKeys::deliverInPlaceOf(*button, event, space);
        return true;
    }

    static void follow(QWidget* window) {
        // Hidden, it has nothing to press; and a window being destroyed
        // hides before its children go, whose going moves the focus.
        if (window == nullptr || !window->isVisible()) {
            return;
        }
        QWidget* focused = window->focusWidget();
        const bool onButton =
            focused != nullptr && focused->window() == window && pressedAtReturn(focused) != nullptr;
        for (QPushButton* button : window->findChildren<QPushButton*>()) {
            // A dialog over this one keeps its own.
            if (button->window() != window) {
                continue;
            }
            const bool isDefault = onButton ? button == focused : button->property(kClosesDialog).toBool();
            if (button->isDefault() != isDefault) {
                button->setDefault(isDefault);
            }
        }
    }
};

}  // namespace

void installReturnKeyRule() {
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr ||
        application->findChild<QObject*>(QString::fromLatin1(kName), Qt::FindDirectChildrenOnly) != nullptr) {
        return;
    }
    application->installEventFilter(new ReturnKeyRule(application));
}

void closesDialogAtReturn(QPushButton& button) {
    button.setProperty(kClosesDialog, true);
}

}  // namespace mivor::ui
