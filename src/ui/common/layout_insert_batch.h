#pragma once

// Adds a batch of new widgets to the layout of a shown widget in one layout
// pass. Left to itself, Qt shows each new child later, one at a time, and
// every show lays out the whole chain of layouts from the parent upwards
// again: a page of n rows added to a list of N costs n passes over N rows.
// A batch holds the layout still while the widgets go in, shows them itself
// when it ends, then lays the chain out once, as after the last of Qt's own
// shows; what lies above the chain (a scroll area sizing its page) follows
// in the next turn of the event loop, as it would anyway.
// Interface thread only.

#include <QPointer>
#include <QWidget>

#include <vector>

class QLayout;

namespace mivor::ui {

class LayoutInsertBatch {
public:
    explicit LayoutInsertBatch(QLayout& layout);
    ~LayoutInsertBatch();
    LayoutInsertBatch(const LayoutInsertBatch&) = delete;
    LayoutInsertBatch& operator=(const LayoutInsertBatch&) = delete;

    // Takes a new widget that is about to go into the layout: it stays hidden
    // until the batch ends, then is shown if it is in the layout's widget.
    // Returns the widget.
    template <typename Widget>
    Widget* adopt(Widget* widget) {
        hold(widget);
        return widget;
    }

private:
    void hold(QWidget* widget);

    QLayout& m_layout;
    const bool m_wasEnabled;
    std::vector<QPointer<QWidget>> m_widgets;
};

}  // namespace mivor::ui
