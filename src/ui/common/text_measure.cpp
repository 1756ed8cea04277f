#include "ui/common/text_measure.h"

#include <QFontMetricsF>
#include <QTextOption>

#include <algorithm>

namespace mivor::ui {

QString toLayoutText(QString text) {
    text.replace(u'\n', QChar(QChar::LineSeparator));
    return text;
}

std::unique_ptr<QTextLayout> layOutText(const QString& layoutText, const QFont& font, qreal width,
                                        bool wrap, Qt::Alignment alignment) {
    auto layout = std::make_unique<QTextLayout>(layoutText, font);
    QTextOption option;
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setAlignment(alignment & Qt::AlignHorizontal_Mask);
    option.setTextDirection(Qt::LeftToRight);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    qreal y = 0;
    const qreal lineWidth = std::max<qreal>(width, 0);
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
    return metrics.ascent() + metrics.descent();
}

}  // namespace mivor::ui
