// The opener is remembered by a child of the dialog that watches the
// dialog's own hiding (a hide the program asks for, not a minimise). The
// focus is set at once, so a caller that sets another one later wins; the
// window below is activated a turn later, and only when no window has the
// keyboard.

#include "ui/foundation/dialog_focus_return.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace mivor::ui {
namespace {

class FocusReturn final : public QObject {
public:
    explicit FocusReturn(QDialog* dialog) : QObject(dialog), m_dialog(dialog) {
        setObjectName(QStringLiteral("focusReturn"));
        dialog->installEventFilter(this);
    }

    void rememberOpener() {
        QWidget* focused = QApplication::focusWidget();
        const bool inDialogBelow = focused != nullptr && focused->window() != m_dialog &&
                                   qobject_cast<const QDialog*>(focused->window()) != nullptr;
        m_opener = inDialogBelow ? focused : nullptr;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_dialog && event->type() == QEvent::Hide && !event->spontaneous()) {
            giveBack();
        }
        return false;
    }

private:
    void giveBack() {
        QWidget* opener = m_opener.data();
        m_opener = nullptr;
        if (opener == nullptr || !opener->isVisible() || !opener->isEnabled() || !opener->window()->isVisible()) {
            return;
        }
        // The user may have gone to another window meanwhile.
        const QWidget* focused = QApplication::focusWidget();
        if (focused != nullptr && focused->window() != m_dialog && focused->window() != opener->window()) {
            return;
        }
        opener->setFocus(Qt::OtherFocusReason);
        // Where the window system gives the keyboard to no window when the
        // active one goes (a bare X server, the offscreen platform), the
        // dialog below takes it; a window manager gives it there itself.
        QPointer<QWidget> below = opener->window();
        QPointer<QDialog> closed = m_dialog;
        QMetaObject::invokeMethod(
            below,
            [below, closed] {
                const QWindow* active = QGuiApplication::focusWindow();
                const bool none = active == nullptr || (closed && active == closed->windowHandle());
                if (below && below->isVisible() && none) {
                    below->activateWindow();
                }
            },
            Qt::QueuedConnection);
    }

    QDialog* m_dialog;
    QPointer<QWidget> m_opener;
};

}  // namespace

void returnFocusOnClose(QDialog* dialog) {
    auto* keeper = dialog->findChild<FocusReturn*>(QStringLiteral("focusReturn"), Qt::FindDirectChildrenOnly);
    if (keeper == nullptr) {
        keeper = new FocusReturn(dialog);
    }
    keeper->rememberOpener();
}

}  // namespace mivor::ui
