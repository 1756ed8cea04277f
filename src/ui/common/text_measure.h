#pragma once

// Laying out plain text with QTextLayout: the shared rules of the text
// widgets (line feeds break lines, wrapping at word boundaries and inside a
// word wider than the line, left-to-right) and the measurements the font
// fitting needs. Interface thread only (fonts).

#include <QFont>
#include <QString>
#include <QTextLayout>

#include <memory>
#include <optional>

namespace mivor::ui {

// The text with every line feed turned into a line separator, which
// QTextLayout breaks at; offsets are unchanged.
QString toLayoutText(QString text);

// What a widget lays out of a text it shows at most `limit` characters of:
// the text whole, or its first characters (cut where a character ends, so a
// letter keeps its marks and a surrogate pair stays whole) and one "…" that
// stands for the hidden rest. Laying out is linear in the text at best, and
// worse for a long word broken across lines, so a user's text of any length
// costs a card no more than the limit does.
struct LayoutExcerpt {
    // The layout text (line separators for line feeds), ending with "…"
    // when cut.
    QString layoutText;
    // Characters of the text kept before the "…", -1 when whole.
    int cut = -1;
};
LayoutExcerpt layoutExcerpt(const QString& text, std::optional<int> limit);

// Records, while it lives, the longest text layOutText lays out on this
// thread: a test's way to see that a screen never lays a long text out
// whole. Probes nest; each sees what was laid out during its own life.
class LayoutLengthProbe {
public:
    LayoutLengthProbe();
    ~LayoutLengthProbe();
    LayoutLengthProbe(const LayoutLengthProbe&) = delete;
    LayoutLengthProbe& operator=(const LayoutLengthProbe&) = delete;

    // The length in characters of the longest text laid out so far; 0 when
    // none was.
    int longest() const { return m_longest; }

private:
    friend void noteLaidOutLength(int length);
    LayoutLengthProbe* m_outer;
    int m_longest = 0;
};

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
