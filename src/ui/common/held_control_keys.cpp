#include "ui/common/held_control_keys.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

namespace mivor::ui {
namespace {

// The dynamic property that marks a widget acting on a button's keys.
constexpr const char* kActsAsButton = "mivorActsAsButton";

}  // namespace

HeldControlKeys::HeldControlKeys(QObject* parent) : QObject(parent) {}

void HeldControlKeys::install() {
    static QPointer<HeldControlKeys> installed;
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr || installed) {
        return;
    }
    installed = new HeldControlKeys(application);
    application->installEventFilter(installed);
}

void HeldControlKeys::actsAsButton(QWidget* widget) {
    widget->setProperty(kActsAsButton, true);
}

std::optional<HeldControlKeys::Control> HeldControlKeys::controlOf(const QObject* watched) {
    if (watched->property(kActsAsButton).toBool()) {
        return Control::button;
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(watched)) {
        return button->autoRepeat() ? std::nullopt : std::optional(Control::button);
    }
    // A spin box and a combo box hold the focus and hand the keys to their
    // line edit themselves, past the application's filters.
    const auto* combo = qobject_cast<const QComboBox*>(watched);
    if (qobject_cast<const QLineEdit*>(watched) != nullptr ||
        qobject_cast<const QAbstractSpinBox*>(watched) != nullptr || (combo != nullptr && combo->isEditable())) {
        return Control::singleLineField;
    }
    return std::nullopt;
}

bool HeldControlKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) {
        return false;
    }
    const std::optional<Control> control = controlOf(watched);
    if (!control) {
        return false;
    }
    // Releases pass: a repeat's release is what tells the unmarked press
    // after it, and a control lets go of a key it no longer holds.
    return m_repeats.isActingRepeat(*event, *control == Control::singleLineField) &&
           event->type() == QEvent::KeyPress;
}

}  // namespace mivor::ui
