#pragma once

// Sideways scrolling shared by every row of the statistics table: one offset
// that the header's strip, each row's strip and the screen's scrollbar all
// show, each clamped to its own maximum. Whoever the user moves (a strip by
// a horizontal or Shift+wheel, the scrollbar) writes the offset; the others
// follow when it changes. A strip made later starts at the offset. There is
// no scroll view per row: a strip is a clipping window that moves its
// content. Interface thread only.

#include <QObject>
#include <QWidget>

namespace mivor::ui {

class StatsHorizontalScroll : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The offset last written (px, 0 or more).
    double offset() const { return m_offset; }
    // Writes the offset; announces it when it changed by more than 0.001 px.
    void setOffset(double offset);

signals:
    void offsetChanged(double offset);

private:
    double m_offset = 0;
};

// A window `width()` wide onto a content `contentWidth` wide, showing the
// shared offset clamped to [0, contentWidth − width()].
class StatsStrip : public QWidget {
    Q_OBJECT

public:
    // Takes `content` (its height follows the strip's); `scroll` must
    // outlive the strip.
    StatsStrip(StatsHorizontalScroll& scroll, QWidget* content, int contentWidth, QWidget* parent = nullptr);

    // How far this strip can move: the content's overhang, 0 or more.
    double maxExtent() const;
    // The offset shown now.
    double shownOffset() const { return m_shown; }
    QWidget* content() const { return m_content; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void follow();

    StatsHorizontalScroll* m_scroll;
    QWidget* m_content;
    int m_contentWidth;
    double m_shown = 0;
};

}  // namespace mivor::ui
