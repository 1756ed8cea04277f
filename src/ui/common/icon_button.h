#pragma once

// The flat icon button of cards and form rows: an icon, its tooltip doubling
// as the accessible name, an object name for tests and styles.

#include <QString>

class QIcon;
class QToolButton;
class QWidget;

namespace mivor::ui {

QToolButton* makeIconButton(const QIcon& icon, const QString& tooltip, const QString& name, QWidget* parent);

}  // namespace mivor::ui
