#include "ui/login/login_validation.h"

#include "core/white_space.h"

#include <QRegularExpression>

namespace mivor::ui {
namespace {

// The system's white-space set spelled out: QRegularExpression's \s follows
// Unicode properties, which differ from it (U+0085, U+FEFF).
constexpr const char* kWhiteSpaceClass =
    "\\x{0009}-\\x{000D}\\x{0020}\\x{0085}\\x{00A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}"
    "\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}";

const QRegularExpression& emailPattern() {
    static const QRegularExpression pattern = [] {
        const QString part = QStringLiteral("[^@") + QString::fromLatin1(kWhiteSpaceClass) + QStringLiteral("]+");
        // anchoredPattern ends at the very end: "$" would also match before
        // a final line break.
        return QRegularExpression(
            QRegularExpression::anchoredPattern(part + QStringLiteral("@") + part + QStringLiteral("\\.") + part));
    }();
    return pattern;
}

const QRegularExpression& codePattern() {
    // [0-9], not \d: QRegularExpression's \d takes every Unicode digit.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{6}")));
    return pattern;
}

}  // namespace

QString trimmedEmail(const QString& text) {
    return QString::fromStdString(core::trimWhiteSpace(text.toStdString()));
}

bool isValidEmail(const QString& text) {
    const QString trimmed = trimmedEmail(text);
    return !trimmed.isEmpty() && emailPattern().match(trimmed).hasMatch();
}

bool isValidMagicCode(const QString& text) {
    return codePattern().match(text).hasMatch();
}

}  // namespace mivor::ui
