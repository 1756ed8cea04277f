/*
 * Wraps a child widget in a newline-aware selection container. Every selection change of the area
 * goes to the primary selection and to the nearest active-selection scope. The area remembers
 * which scope's notifier it last reported to, so it can unregister when the scope changes or the
 * area is destroyed.
 */
#include "ui/common/primary_clipboard_selection_area.h"

#include "ui/common/active_selection_notifier.h"
#include "ui/common/newline_selection.h"
#include "ui/common/primary_clipboard.h"

namespace mivor::ui {

PrimaryClipboardSelectionArea::PrimaryClipboardSelectionArea(QWidget* child, QWidget* parent)
    : SelectionArea(new NewlineSelectionContainer(child), parent),
      m_container(static_cast<NewlineSelectionContainer*>(SelectionArea::child())) {
    setSelectionChangedHandler([this](const std::optional<QString>& content) { onSelectionChanged(content); });
}

PrimaryClipboardSelectionArea::~PrimaryClipboardSelectionArea() {
    if (m_notifier != nullptr) {
        m_notifier->remove(this);
    }
}

void PrimaryClipboardSelectionArea::onSelectionChanged(const std::optional<QString>& content) {
    PrimaryClipboardMixin::onPrimaryClipboardSelectionChanged(content);
    // The scope is looked up again each time: the area may have moved.
    ActiveSelectionNotifier* notifier = ActiveSelectionScope::maybeOf(this);
    // Leaves the previous scope's notifier when the area has moved out of it, so that notifier
    // keeps no stale entry.
    if (m_notifier != nullptr && m_notifier != notifier) {
        m_notifier->remove(this);
    }
    m_notifier = notifier;
    if (notifier != nullptr) {
        notifier->update(this, content.has_value() && !content->isEmpty());
    }
}

}  // namespace mivor::ui
