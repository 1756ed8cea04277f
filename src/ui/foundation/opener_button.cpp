#include "ui/foundation/opener_button.h"

#include <QAbstractButton>
#include <QVariant>
#include <QWidget>

namespace mivor::ui {
namespace {

// The dynamic property that marks a button that only opens something.
constexpr const char* kOpensOnly = "mivorOpensOnly";

}  // namespace

void markOpensOnly(QAbstractButton& button) {
    button.setProperty(kOpensOnly, true);
}

bool opensOnly(const QWidget* widget) {
    return qobject_cast<const QAbstractButton*>(widget) != nullptr && widget->property(kOpensOnly).toBool();
}

}  // namespace mivor::ui
