#pragma once

// The screen-orientation lock: the saved mode, read once at start-up and
// applied to the platform, and whether the orientation button must stay
// hidden because the platform refused. Nothing changes the mode after
// start-up. Interface thread only.

#include "database/rows/orientation_lock_mode.h"
#include "ui/controllers/settings_controller.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>
#include <vector>

namespace mivor::ui {

enum class ScreenOrientation { portraitUp, landscapeLeft, landscapeRight };

// Restricts the window to the listed orientations (an empty list: no
// restriction). Throws when the platform refuses.
using ApplyOrientations = std::function<void(const std::vector<ScreenOrientation>&)>;

// The orientations a mode allows: every one for automatic (an empty list),
// portrait-up for portrait, both landscapes for landscape.
std::vector<ScreenOrientation> allowedOrientations(db::OrientationLockMode mode);

// Two observable values: `mode` (initially automatic) and `hideButton`
// (initially false). Each signal fires when its value changes.
class OrientationLockController : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual db::OrientationLockMode mode() const = 0;
    virtual bool hideButton() const = 0;

signals:
    void modeChanged(mivor::db::OrientationLockMode mode);
    void hideButtonChanged(bool hide);
};

class OrientationLockControllerImpl final : public OrientationLockController {
    Q_OBJECT

public:
    // `settings` must outlive every initialize task. `apply` empty: the
    // desktop accepts any restriction and does nothing.
    explicit OrientationLockControllerImpl(SettingsController& settings, ApplyOrientations apply = {},
                                           QObject* parent = nullptr);

    db::OrientationLockMode mode() const override { return m_mode; }
    bool hideButton() const override { return m_hideButton; }

    // Reads the saved mode (automatic when that fails, with the warning
    // "Failed to load orientation lock mode; defaulting to auto" on the
    // logger "OrientationLockController"), sets `mode` and applies it. When
    // the platform refuses, logs at severe level and sets `hideButton` for
    // the rest of the run. Never throws; does nothing further once the
    // controller is disposed or destroyed.
    QCoro::Task<void> initialize();

    // Releases both values: their listeners are disconnected and they no
    // longer change.
    void dispose();

private:
    void applyMode(db::OrientationLockMode mode);

    SettingsController* m_settings;
    ApplyOrientations m_apply;
    db::OrientationLockMode m_mode = db::OrientationLockMode::automatic;
    bool m_hideButton = false;
    bool m_disposed = false;
};

}  // namespace mivor::ui
