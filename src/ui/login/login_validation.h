#pragma once

// What the login screen and its code dialog accept. Pure; any thread.

#include <QString>

namespace mivor::ui {

// True when the text, trimmed of white space, is one at sign between two
// parts without white space or another at sign, the second holding a dot
// with at least one character on each side.
bool isValidEmail(const QString& text);

// True when the text, untrimmed, is exactly six ASCII digits.
bool isValidMagicCode(const QString& text);

// The e-mail field's text as it is sent and saved: trimmed of white space.
QString trimmedEmail(const QString& text);

}  // namespace mivor::ui
