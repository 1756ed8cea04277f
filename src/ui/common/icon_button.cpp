/*
 * Builds the flat, auto-raised tool button that repeats its tooltip as its accessible name and
 * carries the given object name.
 */
#include "ui/common/icon_button.h"

#include <QIcon>
#include <QToolButton>

namespace mivor::ui {

QToolButton* makeIconButton(const QIcon& icon, const QString& tooltip, const QString& name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(icon);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setAutoRaise(true);
    return button;
}

}  // namespace mivor::ui
