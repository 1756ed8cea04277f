/*
 * Keeps each application-wide observable in a function-local static, created on first call and
 * then shared by every caller.
 */
#include "ui/foundation/app_globals.h"

namespace mivor::ui {

ObservableValue<std::optional<std::string>>& loggedInEmail() {
    static ObservableValue<std::optional<std::string>> value{std::nullopt};
    return value;
}

ObservableValue<ThemeMode>& appThemeMode() {
    static ObservableValue<ThemeMode> value{ThemeMode::light};
    return value;
}

}  // namespace mivor::ui
