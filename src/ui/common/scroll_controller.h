#pragma once

// The scroll views a screen drives from outside (keyboard scrolling, the
// screen shell's body): a controller holds the views attached to it, so a
// key handler can tell "exactly one view" from "none" or "several".
// Interface thread only.

#include <QObject>
#include <QPointer>

#include <vector>

class QAbstractScrollArea;

namespace mivor::ui {

class ScrollController : public QObject {
    Q_OBJECT

public:
    explicit ScrollController(QObject* parent = nullptr);
    ~ScrollController() override;

    // Attaches a view; attaching it again changes nothing. A view that is
    // destroyed counts as detached.
    void attach(QAbstractScrollArea* area);
    void detach(QAbstractScrollArea* area);

    // The attached views that still exist, in attachment order.
    std::vector<QAbstractScrollArea*> positions() const;
    bool hasClients() const { return !positions().empty(); }

    // The one attached view when it scrolls vertically (its vertical
    // scroll-bar policy is not "always off"); null when no view or more
    // than one view is attached.
    QAbstractScrollArea* singleVerticalView() const;

private:
    std::vector<QPointer<QAbstractScrollArea>> m_areas;
};

// The view a set of attached views offers to keyboard scrolling: the only
// one, when it scrolls vertically; else null.
QAbstractScrollArea* singleVerticalViewOf(const std::vector<QAbstractScrollArea*>& areas);

}  // namespace mivor::ui
