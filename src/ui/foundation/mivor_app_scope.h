#pragma once

// The widget above the application's screens through which any screen part
// reaches the shared objects: the worker client, the settings controller,
// the drawer navigator, the orientation-lock controller and the shared
// input-history controller. A part finds the scope by walking up its
// parent widgets, so dialogs and menus opened with a parent inside the
// frame find it too. Interface thread only.

#include <QWidget>

namespace mivor::ui {

class BackendClientBase;
class DrawerNavigator;
class InputHistoryController;
class OrientationLockController;
class SettingsControllerImpl;

// What the scope offers; each may be null.
struct MivorAppScopeData {
    BackendClientBase* client = nullptr;
    SettingsControllerImpl* settingsController = nullptr;
    OrientationLockController* orientationLockController = nullptr;
    // The shared one; the add-phrase screen's own is not offered here.
    InputHistoryController* inputHistoryController = nullptr;
    // The top menu's and the drawer's navigator.
    DrawerNavigator* drawerNavigator = nullptr;
};

class MivorAppScope : public QWidget {
    Q_OBJECT

public:
    explicit MivorAppScope(MivorAppScopeData data, QWidget* parent = nullptr);

    const MivorAppScopeData& data() const noexcept { return m_data; }
    // Replaces the data; emits changed() when updateShouldNotify(old) holds.
    void setData(MivorAppScopeData data);
    // True when the client or the settings controller differs from `old`'s.
    bool updateShouldNotify(const MivorAppScopeData& old) const;

    // The nearest scope at or above `widget`, or null.
    static MivorAppScope* find(const QWidget* widget);
    // The worker client, or null outside a scope. A widget that keeps what
    // it gets follows changed() of find(widget).
    static BackendClientBase* maybeOf(const QWidget* widget);
    static SettingsControllerImpl* settingsControllerOf(const QWidget* widget);
    static OrientationLockController* orientationLockControllerOf(const QWidget* widget);
    // The drawer navigator, or null outside a scope.
    static DrawerNavigator* drawerNavigatorOf(const QWidget* widget);
    // The shared input-history controller, or null outside a scope.
    static InputHistoryController* inputHistoryControllerOf(const QWidget* widget);

signals:
    // The client or the settings controller changed.
    void changed();

private:
    MivorAppScopeData m_data;
};

}  // namespace mivor::ui
