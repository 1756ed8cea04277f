/*
 * Raises the field's length limit to the largest int value.
 */
#include "ui/common/whole_text_field.h"

#include <QLineEdit>

#include <limits>

namespace mivor::ui {

void takeWholeText(QLineEdit& field) { field.setMaxLength(std::numeric_limits<int>::max()); }

}  // namespace mivor::ui
