#pragma once

// Laying out plain text with QTextLayout: the shared rules of the text
// widgets (line feeds break lines, wrapping at word boundaries and inside a
// word wider than the line, left-to-right) and the measurements the font
// fitting needs. Interface thread only (fonts).

#include <QFont>
#include <QString>
#include <QTextLayout>

#include <memory>

namespace mivor::ui {

// The text with every line feed turned into a line separator, which
// QTextLayout breaks at; offsets are unchanged.
QString toLayoutText(QString text);

// A finished layout of `layoutText`: lines of `width` (wrapping when `wrap`),
// stacked from y = 0, aligned horizontally by `alignment`.
std::unique_ptr<QTextLayout> layOutText(const QString& layoutText, const QFont& font, qreal width,
                                        bool wrap, Qt::Alignment alignment);

// The total height of a layout's lines.
qreal layoutHeight(const QTextLayout& layout);

struct TextMeasure {
    // Height when wrapped at the width.
    qreal height = 0;
    int lineCount = 0;
    // Width of the widest line when nothing wraps.
    qreal oneLineWidth = 0;
};

// Measures a plain text (line feeds allowed) in the font at a width.
TextMeasure measureText(const QString& text, const QFont& font, qreal width);

// The height of one line of the font, as layouts stack lines.
qreal fontLineHeight(const QFont& font);

}  // namespace mivor::ui
