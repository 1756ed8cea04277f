// A dialog that closes on a click outside blocks the windows below it with
// an application event filter (OutsideClickCloser), installed on the
// dialog's first opening and living as its child. The filter looks only at
// the events Qt sends to the QWindow of a window below the dialog, which
// come before that window's widgets see them; a press there queues the
// dialog's reject() (unless the dialog's keep-open test holds), so the
// coroutine waiting for the dialog never resumes inside the filter. A modal dialog opened over such a dialog blocks the
// same windows through Qt, so their presses never reach the filter: the
// dialog below stays open. As the dialog hides, a control below it that
// was under the pointer and no longer is stops being drawn hovered: the
// filter kept every pointer move from the windows below meanwhile.
//
// The X11 platform activates a window at a press on it even when a modal
// dialog blocks it, and the window manager may too; the keys would then go
// to the blocked window, where Qt drops them. FocusKeeper hands the
// activation back to the dialog whenever a window below it takes it.

#include "ui/foundation/dialog_route.h"

#include "ui/common/one_shot.h"
#include "ui/foundation/app_navigator.h"
#include "ui/foundation/dialog_focus_return.h"
#include "ui/foundation/return_key.h"
#include "ui/foundation/window_fit.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QWindow>

#include <functional>
#include <utility>
#include <vector>

namespace mivor::ui {
namespace {

// no key: the input the windows below a dialog lose, keys with it.
bool isInput(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::NativeGesture:
        case QEvent::ContextMenu:
        case QEvent::Enter:
        case QEvent::Leave:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return true;
        default:
            return false;
    }
}

// Whether `window` belongs to a widget window below `dialog`: its parent's
// window, that window's parent's window, and so on.
bool isBelow(const QDialog& dialog, const QWindow* window) {
    for (QWidget* below = windowOver(dialog); below != nullptr; below = windowOver(*below)) {
        if (below->windowHandle() == window) {
            return true;
        }
    }
    return false;
}

// key: Escape closes the dialog as Cancel, as a press outside does.
bool isPress(QEvent::Type type) {
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick ||
           type == QEvent::TouchBegin || type == QEvent::TabletPress;
}

class OutsideClickCloser final : public QObject {
public:
    explicit OutsideClickCloser(QDialog* dialog) : QObject(dialog), m_dialog(dialog) {
        setObjectName(QStringLiteral("outsideClickCloser"));
        qApp->installEventFilter(this);
    }

    void setKeepsOpen(std::function<bool()> keepsOpen) { m_keepsOpen = std::move(keepsOpen); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (watched == m_dialog && type == QEvent::Hide) {
            forgetHoverLeftBehind();
            return false;
        }
        if (!isInput(type) || !watched->isWindowType() || !m_dialog->isVisible() ||
            !isBelow(*m_dialog, static_cast<const QWindow*>(watched))) {
            return false;
        }
        // A press while a pop-up (a menu of the dialog) is open only closes
        // that pop-up, as Qt does.
        if (QApplication::activePopupWidget() != nullptr) {
            return false;
        }
        if (isPress(type) && !(m_keepsOpen && m_keepsOpen())) {
            QMetaObject::invokeMethod(
                m_dialog, [dialog = m_dialog] { dialog->reject(); }, Qt::QueuedConnection);
        }
        return true;
    }

private:
    // The windows below saw no pointer move while the dialog was open: a
    // control the pointer was over when it opened (Practice's gear) would
    // still be drawn hovered wherever the pointer is now, until it moves.
    // A turn later: a dialog also hides as it is destroyed, perhaps with
    // the windows below.
    void forgetHoverLeftBehind() const {
        std::vector<QPointer<QWidget>> windows;
        for (QWidget* below = windowOver(*m_dialog); below != nullptr; below = windowOver(*below)) {
            windows.emplace_back(below);
        }
        QMetaObject::invokeMethod(
            qApp,
            [windows = std::move(windows)] {
                const QPoint pointer = QCursor::pos();
                for (const QPointer<QWidget>& below : windows) {
                    if (below == nullptr) {
                        continue;
                    }
                    QList<QWidget*> widgets = below->findChildren<QWidget*>();
                    widgets.prepend(below);
                    for (QWidget* widget : widgets) {
                        if (widget->testAttribute(Qt::WA_UnderMouse) && widget->window() == below &&
                            !widget->rect().contains(widget->mapFromGlobal(pointer))) {
                            widget->setAttribute(Qt::WA_UnderMouse, false);
                            QEvent leave(QEvent::Leave);
                            QCoreApplication::sendEvent(widget, &leave);
                            widget->update();
                        }
                    }
                }
            },
            Qt::QueuedConnection);
    }

    QDialog* m_dialog;
    std::function<bool()> m_keepsOpen;
};

OutsideClickCloser* outsideClickCloser(QDialog* dialog) {
    auto* closer = dialog->findChild<OutsideClickCloser*>(QStringLiteral("outsideClickCloser"),
                                                          Qt::FindDirectChildrenOnly);
    return closer != nullptr ? closer : new OutsideClickCloser(dialog);
}

class FocusKeeper final : public QObject {
public:
    explicit FocusKeeper(QDialog* dialog) : QObject(dialog), m_dialog(dialog) {
        setObjectName(QStringLiteral("focusKeeper"));
        connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) { focusMoved(window); });
    }

private:
    void focusMoved(const QWindow* window) {
        if (window == nullptr || !m_dialog->isVisible() || !isBelow(*m_dialog, window)) {
            return;
        }
        // A modal dialog over this one takes the activation back itself.
        const QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr && modal != m_dialog) {
            return;
        }
        QMetaObject::invokeMethod(
            this,
            [dialog = m_dialog] {
                if (dialog->isVisible()) {
                    dialog->raise();
                    dialog->activateWindow();
                }
            },
            Qt::QueuedConnection);
    }

    QDialog* m_dialog;
};

}  // namespace

void keepOpenOnOutsideClickWhile(QDialog* dialog, std::function<bool()> keepsOpen) {
    outsideClickCloser(dialog)->setKeepsOpen(std::move(keepsOpen));
}

void openDialogWindow(QDialog* dialog, OutsideClick outside) {
    keepWithinWindow(dialog);
    returnFocusOnClose(dialog);
    installReturnKeyRule();
    // Sized before its window is made, as showing it would size it: a
    // window manager may report a window resized just before it maps at the
    // size it was made at (Qt makes a new dialog's window 100x30).
    if (!dialog->testAttribute(Qt::WA_WState_Created)) {
        dialog->ensurePolished();
        if (!dialog->testAttribute(Qt::WA_Resized)) {
            dialog->adjustSize();
            // Showing it still adjusts its size, as for any dialog not
            // sized by its own code.
            dialog->setAttribute(Qt::WA_Resized, false);
        }
        sizeBeforeShowing(dialog);
    }
    if (dialog->findChild<QObject*>(QStringLiteral("focusKeeper"), Qt::FindDirectChildrenOnly) ==
        nullptr) {
        new FocusKeeper(dialog);
    }
    if (outside == OutsideClick::ignored) {
        dialog->open();
        return;
    }
    outsideClickCloser(dialog);
    dialog->setWindowModality(Qt::NonModal);
    dialog->setResult(0);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

QCoro::Task<int> showDialogRoute(QWidget* context, QDialog* dialog, OutsideClick outside) {
    if (QPointer<AppNavigator> navigator = AppNavigator::of(context)) {
        const int code = co_await navigator->showDialog(dialog, outside);
        co_return code;
    }
    OneShot<int> closed;
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [closed](int code) mutable { closed.complete(code); });
    QObject::connect(dialog, &QObject::destroyed,
                     [closed]() mutable { closed.complete(static_cast<int>(QDialog::Rejected)); });
    openDialogWindow(dialog, outside);
    const int code = co_await closed;
    co_return code;
}

}  // namespace mivor::ui
