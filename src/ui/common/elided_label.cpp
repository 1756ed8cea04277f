#include "ui/common/elided_label.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStringView>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace mivor::ui {
namespace {

// The text as a tooltip paragraph: escaped, so it shows as written, with a
// zero-width space after each character (grapheme) so a word wider than the
// screen wraps too, which a tooltip otherwise never breaks.
QString wrappingToolTip(const QString& text) {
    QString breakable;
    breakable.reserve(text.size() * 2);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    int start = 0;
    for (int end = graphemes.toNextBoundary(); end != -1; end = graphemes.toNextBoundary()) {
        breakable += QStringView(text).mid(start, end - start);
        breakable += QChar(0x200B);
        start = end;
    }
    return QStringLiteral("<p>") + breakable.toHtmlEscaped() + QStringLiteral("</p>");
}

}  // namespace

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setToolTip(wrappingToolTip(text));
}

QSize ElidedLabel::minimumSizeHint() const {
    const QMargins margins = contentsMargins();
    // Room for a letter and the ellipsis.
    const int least = fontMetrics().horizontalAdvance(QStringLiteral("M\u2026"));
    return {least + margins.left() + margins.right(), QLabel::minimumSizeHint().height()};
}

QString ElidedLabel::shownText() const {
    return fontMetrics().elidedText(text(), Qt::ElideRight, std::max(0, contentsRect().width() - 2 * margin()));
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect box = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    style()->drawItemText(&painter, box, QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                          isEnabled(), shownText(), foregroundRole());
}

}  // namespace mivor::ui
