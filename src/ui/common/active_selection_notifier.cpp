/*
 * Keeps the set of owners that hold an active selection and emits changed() only when an owner
 * reports active. A scope is found by walking up the parent widgets to the first one that has a
 * notifier as a direct child.
 */
#include "ui/common/active_selection_notifier.h"

#include <QWidget>

namespace mivor::ui {

ActiveSelectionNotifier::ActiveSelectionNotifier(QObject* parent) : QObject(parent) {}

void ActiveSelectionNotifier::update(const QObject* owner, bool active) {
    if (active) {
        // Emits even when the owner was already in the set, so repeated active reports each
        // notify.
        m_owners.insert(owner);
        emit changed();
    } else {
        m_owners.erase(owner);
    }
}

void ActiveSelectionNotifier::remove(const QObject* owner) { m_owners.erase(owner); }

ActiveSelectionNotifier* ActiveSelectionScope::install(QWidget* host, ActiveSelectionNotifier* notifier) {
    notifier->setParent(host);
    return notifier;
}

ActiveSelectionNotifier* ActiveSelectionScope::maybeOf(const QWidget* widget) {
    // Only direct children of each ancestor are searched, so the nearest host's notifier wins over
    // any further up.
    for (const QWidget* current = widget; current != nullptr; current = current->parentWidget()) {
        if (auto* notifier =
                current->findChild<ActiveSelectionNotifier*>(QString(), Qt::FindDirectChildrenOnly)) {
            return notifier;
        }
    }
    return nullptr;
}

}  // namespace mivor::ui
