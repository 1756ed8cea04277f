#pragma once

// The strip along the bottom of the search screen that scrolls a looked-up
// article's long lines sideways: 12 px high, 16 px in from the left and
// right edges of its parent, a grey rounded thumb, and taps and horizontal
// drags anywhere on it. It follows one QScrollBar (the article view's
// horizontal scroll; that view's own bar stays hidden) and hides itself,
// taking no room and no input, while there is nothing to scroll: no
// article attached, an article that fits (largest offset 0), or a strip
// too narrow for a thumb to travel. The geometry, the drag and tap
// mappings and the repaint rule are pure functions below. Interface thread
// only.

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <optional>

class QScrollBar;

namespace mivor::ui {

// A horizontal scroll position in px: the offset, the largest offset (M)
// and the visible width (V).
struct ArticleHScrollPosition {
    double pixels = 0;
    double maxScrollExtent = 0;
    double viewportDimension = 0;

    friend bool operator==(const ArticleHScrollPosition&, const ArticleHScrollPosition&) = default;
};

// The thumb on a strip of width W: its width T = V / (M + V) × W and the
// travel W − T it moves along.
struct ArticleHScrollGeometry {
    double thumbWidth = 0;
    double travel = 0;
};

// None without a position, with M not above 0, or when the travel is not
// above 0 (also a strip of width 0 or less).
std::optional<ArticleHScrollGeometry> scrollbarGeometry(double width,
                                                        const std::optional<ArticleHScrollPosition>& position);

// Where a horizontal drag by `dx` px moves the offset from `fromPixels`:
// fromPixels + dx × M / travel, clamped to 0..M. None without geometry.
std::optional<double> scrollbarDragTarget(double dx, double width, double fromPixels,
                                          const std::optional<ArticleHScrollPosition>& position);

// Where a tap at `x` px moves the offset so that the thumb centres on it:
// (x − T / 2) × M / travel, clamped to 0..M. None without geometry.
std::optional<double> scrollbarTapTarget(double x, double width,
                                         const std::optional<ArticleHScrollPosition>& position);

// The painted thumb on a strip of the width: from (left, 2) to
// (left + T, 10) with left = offset / M × (W − T), each clamped to the
// strip. None when nothing is painted (no position, M not above 0, or a
// strip of width 0 or less).
std::optional<QRectF> scrollbarThumbRect(double width, const std::optional<ArticleHScrollPosition>& position);

// Whether the strip must be painted again when its position changes from
// `before` to `after`: when one is known and the other is not, or when both
// are known and any of their values differ.
bool scrollbarNeedsRepaint(const std::optional<ArticleHScrollPosition>& before,
                           const std::optional<ArticleHScrollPosition>& after);

// The offset over the largest offset, clamped to 0..1; 0 without a
// position or with M not above 0.
double articleHorizontalFraction(const std::optional<ArticleHScrollPosition>& position);

class ArticleHScrollbar : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 12;
    static constexpr int kSideInset = 16;

    // Follows `controller` (the caller keeps it; the strip lets go when it
    // is destroyed) and places itself along the bottom of `parent`.
    ArticleHScrollbar(QScrollBar* controller, QWidget* parent);

    // Whether an article's scroll view is attached to the controller; the
    // strip shows nothing while none is.
    void setAttached(bool attached);
    bool isAttached() const { return m_attached; }

    // The controller's position while an article is attached; none
    // otherwise.
    std::optional<ArticleHScrollPosition> position() const;
    // The geometry for the strip's present width; none while nothing shows.
    std::optional<ArticleHScrollGeometry> thumbGeometry() const;
    // Moves the article to the offset (rounded to whole px, clamped by the
    // controller). Nothing while no article is attached.
    void jumpTo(double pixels);
    // How often the strip asked to be painted again (tests).
    int repaintCount() const { return m_repaintCount; }

signals:
    // The strip appeared or went.
    void shownChanged(bool shown);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void place();
    // Follows a change of the controller, the attachment or the width.
    void refresh();

    QPointer<QScrollBar> m_controller;
    bool m_attached = false;
    // The position the strip was last painted for.
    std::optional<ArticleHScrollPosition> m_painted;
    int m_repaintCount = 0;
    // A press in progress: where it went down and the pointer's last x;
    // a drag once it moved beyond the slop, with the offset it drives (kept
    // fractional, so slow drags over a long article add up).
    std::optional<double> m_pressX;
    double m_lastX = 0;
    bool m_dragging = false;
    double m_dragPixels = 0;
};

}  // namespace mivor::ui
