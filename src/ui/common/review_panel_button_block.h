#pragma once

// The portrait button block of the review panels: a 176-px-high stack laid
// out as if max(w, 356) px wide for the width w it is given, with a row of
// controls spread evenly at its top and one control at its bottom centre,
// then shrunk by s = clamp(w / 356, 0.7, 1.0) about its top centre. The block
// reserves 176 × s px of height; below 249.2 px (356 × 0.7) the shrunk stack
// is wider than the block and overflows sideways.
//
// The shrinking is done by the layout itself: each control is told the scale
// and then placed at its scaled size, so the controls stay ordinary widgets
// of the window (a control that grabs the mouse, such as the skip dial, keeps
// working, which it would not inside a graphics-view proxy). Interface thread
// only.

#include <QLayout>
#include <QRect>

#include <functional>
#include <memory>
#include <vector>

namespace mivor::ui {

class ReviewPanelButtonBlockLayout : public QLayout {
    Q_OBJECT

public:
    // Applies a scale to a control; afterwards the control's sizeHint() is its
    // size at that scale.
    using Scaler = std::function<void(double scale)>;

    static constexpr double kReferenceWidth = 356;
    static constexpr double kMinScale = 0.7;
    static constexpr double kMaxScale = 1.0;
    static constexpr double kHeight = 176;

    // s for a block w px wide.
    static double scaleForWidth(double width);
    // The width the stack is laid out in before shrinking: w above 356, else 356.
    static double layoutWidthForWidth(double width);
    // The height the block reserves at width w: 176 × s, rounded.
    static int reservedHeightForWidth(double width);

    explicit ReviewPanelButtonBlockLayout(QWidget* parent = nullptr);
    ~ReviewPanelButtonBlockLayout() override;

    // Appends a control to the top row (the layout adopts the widget).
    void addRowControl(QWidget* control, Scaler scaler);
    // The control at the bottom centre, drawn over the row; replaces an
    // earlier one (which goes back to no layout, still owned by its parent).
    void setBottomControl(QWidget* control, Scaler scaler);

    // The scale and layout width of the last geometry (1 and 356 before any).
    double scale() const { return m_scale; }
    double layoutWidth() const { return m_layoutWidth; }

    // QLayout. addItem appends a row item that is not scaled.
    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;

private:
    struct Entry {
        std::unique_ptr<QLayoutItem> item;
        Scaler scaler;
        bool bottom = false;
    };

    void applyScale(double scale);

    std::vector<Entry> m_entries;
    double m_scale = 1;
    double m_layoutWidth = kReferenceWidth;
    // The scale last given to the controls; none given yet when negative.
    double m_appliedScale = -1;
};

}  // namespace mivor::ui
