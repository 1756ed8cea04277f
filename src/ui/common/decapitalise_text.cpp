#include "ui/common/decapitalise_text.h"

#include "core/white_space.h"

namespace mivor::ui {

QString decapitaliseText(const QString& text) {
    QString normalised = QString::fromStdString(core::normalizeWhiteSpace(text.toStdString()));
    if (normalised.isEmpty()) {
        return normalised;
    }
    // The first character is a whole code point, both halves of a pair.
    const qsizetype firstLength = normalised.front().isHighSurrogate() && normalised.size() > 1 ? 2 : 1;
    return normalised.left(firstLength).toLower() + normalised.mid(firstLength);
}

}  // namespace mivor::ui
