#include "ui/common/held_button_keys.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QPointer>

namespace mivor::ui {

HeldButtonKeys::HeldButtonKeys(QObject* parent) : QObject(parent) {}

void HeldButtonKeys::install() {
    static QPointer<HeldButtonKeys> installed;
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr || installed) {
        return;
    }
    installed = new HeldButtonKeys(application);
    application->installEventFilter(installed);
}

bool HeldButtonKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) {
        return false;
    }
    const auto* button = qobject_cast<QAbstractButton*>(watched);
    if (button == nullptr || button->autoRepeat()) {
        return false;
    }
    // Releases pass: a repeat's release is what tells the unmarked press
    // after it, and a button lets go of a key it no longer holds.
    return m_repeats.isActingRepeat(*event, false) && event->type() == QEvent::KeyPress;
}

}  // namespace mivor::ui
