#pragma once

// The two application-wide values every screen may follow: who is logged in
// and which theme is shown. Interface thread only.

#include "ui/foundation/observable_value.h"

#include <optional>
#include <string>

namespace mivor::ui {

enum class ThemeMode { light, dark };

// The logged-in user's e-mail; absent means logged out. Initially absent.
// Set by start-up and by the login screen.
ObservableValue<std::optional<std::string>>& loggedInEmail();

// The theme shown; initially light. Set by start-up from the saved night
// mode and by the drawer's night-mode switch.
ObservableValue<ThemeMode>& appThemeMode();

}  // namespace mivor::ui
