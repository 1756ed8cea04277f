#pragma once

#include <QFont>

namespace mivor::ui {

// base in the "monospace" family (the system's fixed-pitch font).
inline QFont monospaceFont(QFont base) {
    base.setFamily(QStringLiteral("monospace"));
    base.setStyleHint(QFont::Monospace);
    return base;
}

}  // namespace mivor::ui
