#pragma once

#include <QString>

namespace mivor::ui {

// The text trimmed at both ends with every inner run of white space turned
// into one space (the system's white-space set, core/white_space.h), and its
// first character in lower case; later characters are kept. White space
// only gives "". Pure.
QString decapitaliseText(const QString& text);

}  // namespace mivor::ui
