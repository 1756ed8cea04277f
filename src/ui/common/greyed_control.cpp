#include "ui/common/greyed_control.h"

#include <QVariant>
#include <QWidget>

namespace mivor::ui {
namespace {

constexpr const char* kGreyed = "mivorGreyed";
// The focus policy to give back when the control is no longer greyed.
constexpr const char* kPolicy = "mivorGreyedFocusPolicy";

}  // namespace

void setGreyed(QWidget& control, bool greyed) {
    if (greyed == isGreyed(control)) {
        return;
    }
    if (greyed) {
        control.setProperty(kPolicy, static_cast<int>(control.focusPolicy()));
        // Changing the policy leaves the focus where it is.
        control.setFocusPolicy(Qt::NoFocus);
    } else {
        control.setFocusPolicy(static_cast<Qt::FocusPolicy>(control.property(kPolicy).toInt()));
    }
    control.setProperty(kGreyed, greyed);
    control.update();
}

bool isGreyed(const QWidget& control) {
    return control.property(kGreyed).toBool();
}

}  // namespace mivor::ui
