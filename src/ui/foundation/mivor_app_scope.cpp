/*
 * Holds one set of shared object pointers on a widget and lets any descendant reach them by
 * walking up its parent chain. setData swaps in new data and emits changed() only when the client
 * or the settings controller differs; the other fields change silently. Each ...Of accessor goes
 * through find and returns null when no scope lies at or above the widget.
 */
#include "ui/foundation/mivor_app_scope.h"

#include <utility>

namespace mivor::ui {

MivorAppScope::MivorAppScope(MivorAppScopeData data, QWidget* parent) : QWidget(parent), m_data(data) {
    setObjectName(QStringLiteral("mivorAppScope"));
}

void MivorAppScope::setData(MivorAppScopeData data) {
    // std::exchange keeps the old data so the comparison can run after the new data is stored;
    // updateShouldNotify reads m_data as the new side.
    const MivorAppScopeData old = std::exchange(m_data, data);
    if (updateShouldNotify(old)) {
        emit changed();
    }
}

// Replacing only the navigator, the orientation-lock or the input-history controller emits
// nothing, so widgets that cached those are not told.
bool MivorAppScope::updateShouldNotify(const MivorAppScopeData& old) const {
    return m_data.client != old.client || m_data.settingsController != old.settingsController;
}

MivorAppScope* MivorAppScope::find(const QWidget* widget) {
    // The walk starts at the widget itself, so a scope passed in finds itself; a null widget
    // returns null at once.
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        // The nearest match wins, so an inner scope shadows an outer one for everything below it.
        if (auto* scope = qobject_cast<MivorAppScope*>(const_cast<QWidget*>(w))) {
            return scope;
        }
    }
    return nullptr;
}

BackendClientBase* MivorAppScope::maybeOf(const QWidget* widget) {
    const MivorAppScope* scope = find(widget);
    return scope != nullptr ? scope->m_data.client : nullptr;
}

SettingsControllerImpl* MivorAppScope::settingsControllerOf(const QWidget* widget) {
    const MivorAppScope* scope = find(widget);
    return scope != nullptr ? scope->m_data.settingsController : nullptr;
}

OrientationLockController* MivorAppScope::orientationLockControllerOf(const QWidget* widget) {
    const MivorAppScope* scope = find(widget);
    return scope != nullptr ? scope->m_data.orientationLockController : nullptr;
}

DrawerNavigator* MivorAppScope::drawerNavigatorOf(const QWidget* widget) {
    const MivorAppScope* scope = find(widget);
    return scope != nullptr ? scope->m_data.drawerNavigator : nullptr;
}

InputHistoryController* MivorAppScope::inputHistoryControllerOf(const QWidget* widget) {
    const MivorAppScope* scope = find(widget);
    return scope != nullptr ? scope->m_data.inputHistoryController : nullptr;
}

}  // namespace mivor::ui
