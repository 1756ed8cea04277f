#include "ui/common/tap_target.h"

#include <QVariant>
#include <QWidget>

namespace mivor::ui {
namespace {

constexpr const char* kTapTargetProperty = "mivorTapTarget";

}  // namespace

void markTapTarget(QWidget& widget, bool taps) {
    widget.setProperty(kTapTargetProperty, taps);
}

bool isTapTarget(const QWidget& widget) {
    return widget.property(kTapTargetProperty).toBool();
}

}  // namespace mivor::ui
