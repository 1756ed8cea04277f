#pragma once

#include "ui/foundation/app_theme.h"

#include <QApplication>
#include <QString>
#include <QStyle>

namespace mivor::test {

// Makes the program's style (ui::applyAppStyle) the application's for the
// lifetime of the object, then puts a fresh style of the earlier name back,
// so tests and pictures see the fields as the program draws them.
class ScopedAppStyle {
public:
    ScopedAppStyle() : m_previous(QApplication::style()->name()) { ui::applyAppStyle(); }
    ~ScopedAppStyle() { QApplication::setStyle(m_previous); }
    ScopedAppStyle(const ScopedAppStyle&) = delete;
    ScopedAppStyle& operator=(const ScopedAppStyle&) = delete;

private:
    QString m_previous;
};

}  // namespace mivor::test
