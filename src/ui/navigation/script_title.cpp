/*
 * Draws one line of title text centred in the widget in a bold cursive font, in the palette's
 * window-text colour. sizeHint reports the text's natural size, but minimumSizeHint lets a layout
 * shrink the widget to nothing. When the widget is narrower or shorter than the text, paintEvent
 * either scales the painter down by drawScale (in a portrait or square top-level window) or draws
 * at full size clipped to the widget.
 */
#include "ui/navigation/script_title.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace mivor::ui {

QFont scriptTitleFont(int pixelSize) {
    QFont font;
    // Fontconfig falls back along the list when Dancing Script is missing;
    // the style hint covers a system without any cursive face.
    font.setFamilies({QString::fromLatin1(kTitleFontFamily), QStringLiteral("cursive")});
    font.setStyleHint(QFont::Cursive);
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Bold);
    return font;
}

ScriptTitle::ScriptTitle(const QString& text, QWidget* parent) : QWidget(parent), m_text(text) {
    setObjectName(QStringLiteral("screenTitle"));
    setAccessibleName(text);
    setFont(scriptTitleFont(kPixelSize));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

double ScriptTitle::drawScale() const {
    const QWidget* top = window();
    // window() is the top-level widget, so the orientation follows the whole window and not this
    // widget's own box; a square window counts as portrait.
    const bool portrait = top != nullptr && top->height() >= top->width();
    if (!portrait) {
        return 1.0;
    }
    const QFontMetricsF metrics(font());
    const double textWidth = metrics.horizontalAdvance(m_text);
    const double textHeight = metrics.height();
    if (textWidth <= 0 || textHeight <= 0) {
        return 1.0;
    }
    // The smaller of the two ratios wins and the clamp keeps the result at most 1, so the text
    // only shrinks. For example, text 300 by 36 in a 240 by 40 widget gives min(0.8, 1.11), a
    // scale of 0.8.
    return std::clamp(std::min(width() / textWidth, height() / textHeight), 0.0, 1.0);
}

QSize ScriptTitle::sizeHint() const {
    const QFontMetricsF metrics(font());
    return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(m_text))),
                 static_cast<int>(std::ceil(metrics.height())));
}

QSize ScriptTitle::minimumSizeHint() const {
    return QSize(0, 0);
}

void ScriptTitle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(palette().color(QPalette::WindowText));
    const double scale = drawScale();
    const QPointF centre = QRectF(rect()).center();
    painter.translate(centre);
    painter.scale(scale, scale);
    // The box is in unscaled units, so after the scale it covers exactly the widget: a 240-pixel
    // width at scale 0.8 becomes a 300-unit box, centred on the origin set by the translate.
    const QSizeF box(width() / scale, height() / scale);
    painter.setClipRect(QRectF(QPointF(-box.width() / 2, -box.height() / 2), box));
    // Plain text: a title never carries markup.
    painter.drawText(QRectF(QPointF(-box.width() / 2, -box.height() / 2), box), Qt::AlignCenter | Qt::TextSingleLine,
                     m_text);
}

}  // namespace mivor::ui
