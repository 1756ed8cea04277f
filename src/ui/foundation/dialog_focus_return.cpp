// The opener is remembered by a child of the dialog that watches the
// dialog's own hiding (a hide the program asks for, not a minimise). The
// focus is set at once, so a caller that sets another one later wins; the
// window below is activated a turn later, and only when no window has the
// keyboard, also when no control of it has the focus given back.

#include "ui/foundation/dialog_focus_return.h"

#include "ui/foundation/opener_button.h"
#include "ui/foundation/window_fit.h"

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
        const bool below = focused != nullptr && focused->window() != m_dialog;
        const bool inDialogBelow = below && qobject_cast<const QDialog*>(focused->window()) != nullptr;
        // On a screen, only a button that just opens something: the
        // screen's anchor takes the focus from any other (NavigateOnKeys).
        m_opener = inDialogBelow || (below && opensOnly(focused)) ? focused : nullptr;
        m_below = below ? focused->window() : windowOver(*m_dialog);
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
        QPointer<QWidget> below = m_below;
        m_below = nullptr;
        if (below == nullptr || !below->isVisible()) {
            return;
        }
        // The user may have gone to another window meanwhile.
        const QWidget* focused = QApplication::focusWidget();
        if (focused != nullptr && focused->window() != m_dialog && focused->window() != below) {
            return;
        }
        if (opener != nullptr && opener->window() == below && opener->isVisible() && opener->isEnabled()) {
            opener->setFocus(Qt::OtherFocusReason);
        }
        // Where the window system gives the keyboard to no window when the
        // active one goes (a bare X server, the offscreen platform), the
        // window below takes it, and with it its own focus or the one just
        // given back; a window manager gives it there itself.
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
    // The window the dialog stood over as it opened.
    QPointer<QWidget> m_below;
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
