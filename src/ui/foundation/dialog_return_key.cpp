// A child of the dialog follows the application's focus changes and the
// dialog's showing, and gives the default to the dialog's focus widget when
// that is a push button, taking it from every other button. It is also the
// event filter of each tool button with a menu that takes the focus, so
// that Return opens the menu there before the key goes on to a parent that
// acts on it (the history pop-up's list would choose its entry).

#include "ui/foundation/dialog_return_key.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

namespace mivor::ui {
namespace {

constexpr const char* kName = "returnPressesFocusedButton";

bool isReturn(const QKeyEvent& key) {
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) &&
           (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

class DefaultOnFocus final : public QObject {
public:
    explicit DefaultOnFocus(QDialog* dialog) : QObject(dialog), m_dialog(dialog) {
        setObjectName(QString::fromLatin1(kName));
        dialog->installEventFilter(this);
        connect(qApp, &QApplication::focusChanged, this, [this](const QWidget* old, const QWidget* now) {
            if (m_dialog->isVisible() && (inDialog(old) || inDialog(now))) {
                follow();
            }
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_dialog) {
            if (event->type() == QEvent::Show) {
                // A button box names its default as it shows, before this;
                // the dialog its first auto-default button, after this.
                follow();
                QMetaObject::invokeMethod(this, [this] { follow(); }, Qt::QueuedConnection);
            }
            return false;
        }
        auto* tool = qobject_cast<QToolButton*>(watched);
        if (event->type() != QEvent::KeyPress || tool == nullptr || tool->menu() == nullptr || !tool->hasFocus() ||
            !isReturn(static_cast<const QKeyEvent&>(*event))) {
            return false;
        }
        // A turn later, as the menu runs its own loop: the key has been
        // taken by then.
        QMetaObject::invokeMethod(
            tool,
            [button = QPointer<QToolButton>(tool)] {
                if (button != nullptr && button->isVisible() && button->isEnabled()) {
                    button->showMenu();
                }
            },
            Qt::QueuedConnection);
        return true;
    }

private:
    bool inDialog(const QWidget* widget) const { return widget != nullptr && widget->window() == m_dialog; }

    void follow() {
        // Hidden, it has nothing to press; and a dialog being destroyed
        // hides before its children go, whose going moves the focus.
        if (!m_dialog->isVisible()) {
            return;
        }
        QWidget* focused = m_dialog->focusWidget();
        auto* focusedButton = qobject_cast<QPushButton*>(focused);
        for (QPushButton* button : m_dialog->findChildren<QPushButton*>()) {
            // A dialog over this one keeps its own.
            if (button->window() == m_dialog && button != focusedButton && button->isDefault()) {
                button->setDefault(false);
            }
        }
        if (focusedButton != nullptr && focusedButton->window() == m_dialog && !focusedButton->isDefault()) {
            focusedButton->setDefault(true);
        }
        auto* tool = qobject_cast<QToolButton*>(focused);
        if (tool != nullptr && tool->window() == m_dialog && tool->menu() != nullptr) {
            tool->installEventFilter(this);
        }
    }

    QDialog* m_dialog;
};

}  // namespace

void returnPressesFocusedButton(QDialog* dialog) {
    if (dialog->findChild<QObject*>(QString::fromLatin1(kName), Qt::FindDirectChildrenOnly) == nullptr) {
        new DefaultOnFocus(dialog);
    }
}

}  // namespace mivor::ui
