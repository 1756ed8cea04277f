#pragma once

// The selection area the screens use: a SelectionArea over a
// NewlineSelectionContainer around the child, whose every selection change
// goes to the primary selection and to the enclosing screen's
// ActiveSelectionNotifier (when there is one). Interface thread only.

#include "ui/common/selection_area.h"

#include <QPointer>

namespace mivor::ui {

class ActiveSelectionNotifier;
class NewlineSelectionContainer;

class PrimaryClipboardSelectionArea : public SelectionArea {
    Q_OBJECT

public:
    // child is reparented into a NewlineSelectionContainer inside the area.
    explicit PrimaryClipboardSelectionArea(QWidget* child, QWidget* parent = nullptr);
    ~PrimaryClipboardSelectionArea() override;

    NewlineSelectionContainer* container() const { return m_container; }

private:
    void onSelectionChanged(const std::optional<QString>& content);

    NewlineSelectionContainer* m_container;
    QPointer<ActiveSelectionNotifier> m_notifier;
};

}  // namespace mivor::ui
