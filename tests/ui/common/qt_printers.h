#pragma once

// Readable GoogleTest output for Qt values (found by argument-dependent
// lookup; QString lives in the global namespace).

#include <QString>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
