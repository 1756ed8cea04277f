#pragma once

// The application-wide pinch zoom around the navigator: two fingers magnify
// the whole interface up to three times, one finger or the mouse moves the
// magnified view. It watches every pointer of the main window at the
// QWindow, before any widget, and takes none of them (the content below
// sees them all).
//
// At scale 1 nothing covers the content. Above 1 a lens child covers it,
// repainted by a frame timer only while zoomed: it paints the content's
// render() through translate(offset) and scale(scale), and passes pointer,
// wheel and touch events to the widget under the inverse-mapped point (the
// pressed widget keeps the moves and the release; a press moves the focus
// as a click would). Moves without a button move the hover as Qt would:
// enter and leave, WA_UnderMouse and hover events along the widgets seen
// under the pointer, and the lens's tool tip is the one of the widget seen
// there. Pop-up windows are windows of their own and stay
// unscaled. The middle-click paste asks the lens what lies under the
// pointer (pointer_lens.h). Interface thread only.

#include "ui/foundation/pinch_zoom_model.h"

#include <QPointer>
#include <QWidget>

#include <chrono>

class QTimer;

namespace mivor::ui {

class ZoomLens;

class GlobalPinchZoom : public QWidget {
    Q_OBJECT

public:
    // The id the mouse has among the pointers (touch points have their own).
    static constexpr int kMousePointer = -1;
    static constexpr std::chrono::milliseconds kFrameInterval{16};

    explicit GlobalPinchZoom(QWidget* parent = nullptr);
    ~GlobalPinchZoom() override;

    // Makes `content` the zoomed child, filling this widget.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content.data(); }

    const PinchZoomModel& model() const noexcept { return m_model; }
    // The lens; shown only above scale 1.
    QWidget* lens() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void watchMouse(QEvent* event);
    void watchTouch(QEvent* event);
    void redraw(bool changed);

    PinchZoomModel m_model;
    QPointer<QWidget> m_content;
    ZoomLens* m_lens;
    QTimer* m_frameTimer;
};

}  // namespace mivor::ui
