#pragma once

// A plain text drawn with QTextLayout that takes part in the selection of the
// selection area above it (selection_area.h): the area decides what is
// selected, the text draws the highlight and reports the selected part.
// Outside any area it is just a text. Markup is never interpreted.
// Interface thread only.

#include "ui/common/selection_node.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QTextLayout;

namespace mivor::ui {

// The most characters of a user's text (a phrase, a cue) a card or a fitted
// box lays out. A card of this many letters already runs to a dozen lines
// or more; past it a text is no longer read on a card but in the editor, and
// laying it out would cost the interface thread in proportion (far more for
// a long word broken across lines).
inline constexpr int kShownTextLimit = 1000;

class SelectableText : public QWidget, public SelectionNode {
    Q_OBJECT

public:
    explicit SelectableText(const QString& text = {}, QWidget* parent = nullptr);
    ~SelectableText() override;

    const QString& text() const { return m_text; }
    // A new text drops the selection.
    void setText(const QString& text);

    // The colour of the text; absent: the palette's text colour.
    void setTextColour(std::optional<QColor> colour);
    const std::optional<QColor>& textColour() const { return m_colour; }

    // Horizontal and vertical alignment inside the contents rectangle
    // (default: left, top). Text always runs left to right.
    void setAlignment(Qt::Alignment alignment);
    Qt::Alignment alignment() const { return m_alignment; }

    // Wrapping onto several lines at word boundaries, or anywhere for a word
    // wider than the box (default on). Off: one line per line feed.
    void setWordWrap(bool wrap);
    bool wordWrap() const { return m_wordWrap; }

    // When on and the text overflows its box, the text is cut after the last
    // line that fits and ends with "…" (default off).
    void setElideOverflow(bool elide);
    bool elideOverflow() const { return m_elide; }

    // The most characters of the text laid out and drawn; a longer text
    // shows its first ones and "…", which stands for the hidden rest in a
    // selection, so a selection over it still gives the whole text (default:
    // no limit). For a user's text that may be of any length (see
    // kShownTextLimit).
    void setShownLimit(std::optional<int> limit);
    std::optional<int> shownLimit() const { return m_shownLimit; }

    // What is drawn: the text, or its cut form ending with "…".
    QString shownText() const;
    bool isElided() const;

    // The selection as [start, end) with start < end, absent when nothing is
    // selected. Set by the enclosing selection area; out-of-range values are
    // clamped, an empty range clears.
    std::optional<std::pair<int, int>> selectionRange() const { return m_selection; }
    void setSelection(int start, int end);
    void clearSelection();

    // The offset a selection edge takes for a point in this widget's
    // coordinates: 0 above the text, the length below it, else the caret
    // position nearest to the point on the line at its height.
    int edgeOffsetAt(QPointF point) const;

    // The offset of the character under the point on the line nearest to it;
    // the end of that line's text when the point lies after it (so the length
    // of the text after its last character).
    int characterOffsetAt(QPointF point) const;

    // The word around the caret position nearest to the point, as [start,
    // end); empty when the point is not on a word.
    std::pair<int, int> wordRangeAt(QPointF point) const;

    // SelectionNode
    QWidget* selectionWidget() override { return this; }
    const QWidget* selectionWidget() const override { return this; }
    int selectionContentLength() const override { return static_cast<int>(m_text.size()); }
    std::optional<int> selectionReach() const override;
    std::optional<QString> selectedContent() const override;
    std::optional<QRectF> selectionBounds() const override;

    // The height a wrapping text without margins takes at `width` in
    // `font`, as heightForWidth() answers it under the shown limit `limit`:
    // measured without a widget.
    static int wrappedHeight(const QString& text, const QFont& font, int width,
                             std::optional<int> limit = std::nullopt);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    // The font the text is drawn and measured with; the widget's font unless
    // a subclass decides otherwise. Call relayout() when it changes.
    virtual QFont drawFont() const;
    // Drops the cached layout and schedules a repaint and a geometry update.
    void relayout();
    // Called after setText changed the text.
    virtual void textChangedHook() {}

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Laid;

    const Laid& laid() const;
    int shownToContent(int shown) const;
    int contentToShown(int content) const;
    void notifyAreaOfSelectionChange();

    QString m_text;
    std::optional<QColor> m_colour;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignTop;
    bool m_wordWrap = true;
    bool m_elide = false;
    std::optional<int> m_shownLimit;
    std::optional<std::pair<int, int>> m_selection;
    mutable std::unique_ptr<Laid> m_laid;
    // The last few heightForWidth answers, newest first, until relayout():
    // one layout pass of a long list may ask at a few widths, and a single
    // answer made every other ask shape the text again.
    struct HeightCache {
        int width = 0;
        QFont font;
        int height = 0;
    };
    static constexpr std::size_t kHeightCacheSize = 4;
    mutable std::vector<HeightCache> m_heightCache;
};

}  // namespace mivor::ui
