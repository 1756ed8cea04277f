#pragma once

// A widget that shows other widgets transformed (the pinch-zoom lens) and
// passes pointer events on to them. Code that finds a widget by position on
// its own (the middle-click paste) asks the lens what the user sees under a
// point, since QApplication::widgetAt finds only the lens. Interface thread
// only.

#include <QPointF>

class QWidget;

namespace mivor::ui {

class PointerLens {
public:
    virtual ~PointerLens() = default;

    // The widget shown under the global point `global`, and that point
    // mapped to where the widget lies untransformed (in global coordinates,
    // so mapFromGlobal on the widget gives its local position). Null when
    // nothing is shown there.
    virtual QWidget* widgetUnder(QPointF global, QPointF& untransformedGlobal) const = 0;
};

// The widget at `global` as the user sees it, looking through a lens that
// covers it; `position` becomes the point in untransformed global
// coordinates.
QWidget* widgetSeenAt(QPointF& position);

}  // namespace mivor::ui
