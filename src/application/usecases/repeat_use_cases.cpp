/*
 * Reads and writes the review screen's options as one JSON settings row under repeatOptions. A
 * missing row loads as empty options, and saving replaces any earlier row.
 */
#include "application/usecases/repeat_use_cases.h"

#include "database/settings_dao.h"

#include <optional>
#include <string>

namespace mivor::app {

RepeatOptionsLoadOutput RepeatUseCases::loadOptions() {
    const std::optional<std::string> text =
        m_database.settingsDao().getSetting(db::SettingKey::repeatOptions);
    if (!text) {
        return {};
    }
    return RepeatOptionsLoadOutput{db::RepeatOptions::fromJson(*text)};
}

void RepeatUseCases::saveOptions(const RepeatOptionsSaveInput& input) {
    m_database.settingsDao().upsertSetting(db::SettingKey::repeatOptions, input.options.toJson());
}

}  // namespace mivor::app
