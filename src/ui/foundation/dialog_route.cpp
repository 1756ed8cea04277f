// A dialog that closes on a click outside blocks the windows below it with
// an application event filter (OutsideClickCloser), installed on the
// dialog's first opening and living as its child. The filter looks only at
// the events Qt sends to the QWindow of a window below the dialog, which
// come before that window's widgets see them; a press there queues the
// dialog's reject() (unless the dialog's keep-open test holds), so the
// coroutine waiting for the dialog never resumes inside the filter. A modal dialog opened over such a dialog blocks the
// same windows through Qt, so their presses never reach the filter: the
// dialog below stays open.
//
// The X11 platform activates a window at a press on it even when a modal
// dialog blocks it, and the window manager may too; the keys would then go
// to the blocked window, where Qt drops them. FocusKeeper hands the
// activation back to the dialog whenever a window below it takes it.
//
// WindowFit keeps every dialog within the window it stands over, at its
// showing and at every change of its size or of that window's while shown
// (a dialog that grows with its text stays centred). It caps the dialog's maximum height to the
// window's room apart from the dialog's own maximum, so the cap rises again
// with the window; and it puts right a size outside the dialog's limits,
// which only a window manager's late answer gives.

#include "ui/foundation/dialog_route.h"

#include "ui/common/one_shot.h"
#include "ui/foundation/app_navigator.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace mivor::ui {
namespace {

// Room for the title bar's icon and buttons beside the title.
constexpr int kTitleBarChrome = 128;

// The window the dialog stands over, or null for a dialog without a parent.
QWidget* windowBelow(const QDialog& dialog) {
    return dialog.parentWidget() != nullptr ? dialog.parentWidget()->window() : nullptr;
}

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
    for (QWidget* below = windowBelow(dialog); below != nullptr;
         below = below->parentWidget() != nullptr ? below->parentWidget()->window() : nullptr) {
        if (below->windowHandle() == window) {
            return true;
        }
    }
    return false;
}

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

class WindowFit final : public QObject {
public:
    explicit WindowFit(QDialog* dialog) : QObject(dialog), m_dialog(dialog) {
        setObjectName(QStringLiteral("windowFit"));
        dialog->installEventFilter(this);
        if (QWidget* below = windowBelow(*dialog)) {
            below->installEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_dialog) {
            // The window below: its room changed.
            if (event->type() == QEvent::Resize) {
                fit();
            }
            return false;
        }
        if (event->type() == QEvent::Show) {
            m_corrections = 0;
            fit();
            // The dialog's own show handling may still size it.
            QMetaObject::invokeMethod(
                this, [this] { fit(); }, Qt::QueuedConnection);
        } else if (event->type() == QEvent::Resize && m_dialog->isVisible()) {
            // A size outside the dialog's limits comes from the window
            // manager (an answer to an older request); it is put right, a
            // few times in a row at most, so a window manager that insists
            // wins rather than being fought for ever.
            const bool within = bounded(m_dialog->size()) == m_dialog->size();
            m_corrections = within ? 0 : m_corrections + 1;
            if (m_corrections <= kMaxCorrections) {
                fit();
            }
        }
        return false;
    }

private:
    static constexpr int kMaxCorrections = 3;

    QSize bounded(QSize size) const {
        return size.boundedTo(m_dialog->maximumSize()).expandedTo(m_dialog->minimumSize());
    }

    // The room the window manager's frame takes around the dialog. Measured
    // while the window manager still answers an older size, the frame can
    // be far off; the frame of the window below bounds it.
    QSize decoration(const QWidget* below) const {
        QSize own = m_dialog->frameGeometry().size() - m_dialog->size();
        own = own.expandedTo(QSize(0, 0));
        if (below == nullptr) {
            return own;
        }
        const QSize window = (below->frameGeometry().size() - below->size()).expandedTo(QSize(0, 0));
        return own.boundedTo(window);
    }

    void fit() {
        if (m_fitting || !m_dialog->isVisible()) {
            return;
        }
        m_fitting = true;
        const QWidget* below = windowBelow(*m_dialog);
        const QScreen* screen = below != nullptr ? below->screen() : m_dialog->screen();
        const QRect room = screen != nullptr ? screen->availableGeometry() : QRect();
        const QRect window = below != nullptr ? below->frameGeometry() : room;
        if (window.isValid()) {
            const QSize frameExtra = decoration(below);
            int tallest = window.height();
            if (room.isValid()) {
                tallest = std::min(tallest, room.height());
            }
            tallest = std::max(1, tallest - frameExtra.height());
            // The dialog's own limit is kept apart from the cap, so the cap
            // follows the window both ways.
            if (m_dialog->maximumHeight() != m_cap) {
                m_ownMaximumHeight = m_dialog->maximumHeight();
            }
            m_cap = std::min(m_ownMaximumHeight, tallest);
            if (m_dialog->minimumHeight() > m_cap) {
                m_dialog->setMinimumHeight(m_cap);
            }
            m_dialog->setMaximumHeight(m_cap);
            // Only a window with a title bar shows its title.
            const bool titled = m_dialog->windowType() == Qt::Dialog &&
                                !m_dialog->windowFlags().testFlag(Qt::FramelessWindowHint);
            const int titleWidth =
                titled ? QFontMetrics(m_dialog->font()).horizontalAdvance(m_dialog->windowTitle()) +
                             kTitleBarChrome
                       : 0;
            const int widest = room.isValid() ? room.width() : window.width();
            const int width = std::max(m_dialog->width(), std::min(titleWidth, widest));
            const QSize size = bounded(QSize(width, m_dialog->height()));
            if (size != m_dialog->size()) {
                m_dialog->resize(size);
            }
            const QSize frame = m_dialog->size() + frameExtra;
            int x = window.center().x() - frame.width() / 2;
            int y = window.center().y() - frame.height() / 2;
            if (room.isValid()) {
                x = std::max(room.left(), std::min(x, room.right() + 1 - frame.width()));
                y = std::max(room.top(), std::min(y, room.bottom() + 1 - frame.height()));
            }
            m_dialog->move(x, y);
        }
        m_fitting = false;
    }

    QDialog* m_dialog;
    bool m_fitting = false;
    int m_corrections = 0;
    // The dialog's maximum height as it set it, and the cap this last set.
    int m_ownMaximumHeight = QWIDGETSIZE_MAX;
    int m_cap = -1;
};

}  // namespace

void keepOpenOnOutsideClickWhile(QDialog* dialog, std::function<bool()> keepsOpen) {
    outsideClickCloser(dialog)->setKeepsOpen(std::move(keepsOpen));
}

void openDialogWindow(QDialog* dialog, OutsideClick outside) {
    // Sized before its window is made, as showing it would size it: a
    // window manager may report a window resized just before it maps at the
    // size it was made at (Qt makes a new dialog's window 100x30).
    if (!dialog->testAttribute(Qt::WA_WState_Created) && !dialog->testAttribute(Qt::WA_Resized)) {
        dialog->ensurePolished();
        dialog->adjustSize();
        // Showing it still adjusts its size, as for any dialog not sized by
        // its own code.
        dialog->setAttribute(Qt::WA_Resized, false);
    }
    if (dialog->findChild<QObject*>(QStringLiteral("windowFit"), Qt::FindDirectChildrenOnly) ==
        nullptr) {
        new WindowFit(dialog);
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
