#pragma once

// A circular progress indicator of unknown length: an arc that turns while
// the widget is shown. Interface thread only.

#include <QWidget>

class QVariantAnimation;

namespace mivor::ui {

class BusyIndicator : public QWidget {
    Q_OBJECT

public:
    explicit BusyIndicator(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    // The arc's width in px (4 unless set); small indicators use thinner arcs.
    void setStrokeWidth(int width);
    // Whether the arc is turning (only while shown).
    bool isSpinning() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QVariantAnimation* m_spin;
    int m_angle = 0;
    int m_stroke;
};

}  // namespace mivor::ui
