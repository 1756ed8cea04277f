/*
 * Turns plain text into finished QTextLayouts and measures them. layoutExcerpt caps what is laid
 * out, and layOutText does every layout. measureText builds on layOutText and layoutHeight. A
 * thread-local chain of LayoutLengthProbe objects sees the length of each text layOutText is
 * given, which lets a test check the cap.
 */
#include "ui/common/text_measure.h"

#include <QFontMetricsF>
#include <QTextBoundaryFinder>
#include <QTextOption>

#include <algorithm>

namespace mivor::ui {

namespace {

constexpr QChar kEllipsis(0x2026);

// The innermost live probe of this thread.
thread_local LayoutLengthProbe* t_probe = nullptr;

}  // namespace

QString toLayoutText(QString text) {
    text.replace(u'\n', QChar(QChar::LineSeparator));
    return text;
}

LayoutExcerpt layoutExcerpt(const QString& text, std::optional<int> limit) {
    if (!limit || text.size() <= *limit) {
        // Here the text is shown whole, which happens with no limit or a text no longer than it.
        return {toLayoutText(text), -1};
    }
    // The boundary at the limit depends on the characters around it only:
    // the finder reads one past it, never the whole text.
    const int wanted = std::max(0, *limit);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, QStringView(text).left(wanted + 1).toString());
    finder.setPosition(wanted);
    int cut = wanted;
    if (!finder.isAtBoundary()) {
        // For example, with limit 5 and a combining mark at index 5 after a letter at 4, position
        // 5 is no boundary, so the cut moves back to 4 and the letter leaves with its mark. If no
        // boundary is found, the result is clamped to 0.
        cut = std::max<int>(0, static_cast<int>(finder.toPreviousBoundary()));
    }
    QString shown = toLayoutText(text.left(cut));
    shown.append(kEllipsis);
    return {std::move(shown), cut};
}

// Pushes this probe onto the thread's chain. The destructor pops by restoring m_outer, so probes
// must end in reverse order of creation, as scoped objects do.
LayoutLengthProbe::LayoutLengthProbe() : m_outer(t_probe) { t_probe = this; }

LayoutLengthProbe::~LayoutLengthProbe() {
    t_probe = m_outer;
    if (m_outer != nullptr) {
        // Hands its maximum outward, so an enclosing probe also counts what was laid out during
        // this one's life.
        m_outer->m_longest = std::max(m_outer->m_longest, m_longest);
    }
}

void noteLaidOutLength(int length) {
    if (t_probe != nullptr) {
        t_probe->m_longest = std::max(t_probe->m_longest, length);
    }
}

std::unique_ptr<QTextLayout> layOutText(const QString& layoutText, const QFont& font, qreal width,
                                        bool wrap, Qt::Alignment alignment) {
    noteLaidOutLength(static_cast<int>(layoutText.size()));
    auto layout = std::make_unique<QTextLayout>(layoutText, font);
    QTextOption option;
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    // Only horizontal flags are kept; lines always start at y = 0.
    option.setAlignment(alignment & Qt::AlignHorizontal_Mask);
    option.setTextDirection(Qt::LeftToRight);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    qreal y = 0;
    // A negative width is treated as 0, which leaves each line as narrow as the layout allows.
    const qreal lineWidth = std::max<qreal>(width, 0);
    // Lines are created until the text runs out, each placed directly below the one before.
    while (true) {
        QTextLine line = layout->createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(lineWidth);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout->endLayout();
    return layout;
}

qreal layoutHeight(const QTextLayout& layout) {
    qreal height = 0;
    for (int i = 0; i < layout.lineCount(); ++i) {
        height += layout.lineAt(i).height();
    }
    return height;
}

TextMeasure measureText(const QString& text, const QFont& font, qreal width) {
    const QString layoutText = toLayoutText(text);
    TextMeasure measure;
    {
        // Two separate layouts are made. The wrapped one gives the height and line count. The
        // unwrapped one, which still breaks at line separators, gives the widest paragraph.
        const auto wrapped = layOutText(layoutText, font, width, true, Qt::AlignLeft);
        measure.height = layoutHeight(*wrapped);
        measure.lineCount = wrapped->lineCount();
    }
    {
        const auto unwrapped = layOutText(layoutText, font, width, false, Qt::AlignLeft);
        for (int i = 0; i < unwrapped->lineCount(); ++i) {
            measure.oneLineWidth = std::max(measure.oneLineWidth, unwrapped->lineAt(i).naturalTextWidth());
        }
    }
    return measure;
}

qreal fontLineHeight(const QFont& font) {
    const QFontMetricsF metrics(font);
    // Ascent plus descent, without the font's leading.
    return metrics.ascent() + metrics.descent();
}

}  // namespace mivor::ui
