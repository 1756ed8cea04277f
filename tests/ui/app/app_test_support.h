#pragma once

// What tests of the running application share: the process-wide values the
// application sets, the worker's answers to a plain start-up, and an
// environment over a scripted worker, an in-memory secret store and virtual
// timers.

#include "ui/app/mivor_app.h"
#include "ui/app/shell_fakes.h"
#include "ui/common/manual_ui_timers.h"
#include "ui/foundation/app_globals.h"
#include "ui/foundation/notifiers.h"

#include "../support/fake_audio_player.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace mivor::test {

// Puts back what a previous application left in the process-wide values.
inline void resetAppGlobals() {
    ui::loggedInEmail().set(std::nullopt);
    ui::appThemeMode().set(ui::ThemeMode::light);
    ui::ErrorNotifier::install(nullptr);
    ui::InfoNotifier::install(nullptr);
}

// The answers a start-up asks for: day mode, `lastUsedDeck`, automatic
// orientation, the default configuration, and the history flush of a close.
inline void scriptStartUp(WorkerScript& script, std::optional<std::string> lastUsedDeck = std::nullopt) {
    script.succeed<app::SettingsGetNightModeRequest>();
    script.succeed<app::SettingsGetLastUsedDeckUuidRequest>(
        [deck = std::move(lastUsedDeck)](auto& response) { response.deckUuid = deck; });
    script.succeed<app::SettingsGetOrientationLockModeRequest>(
        [](auto& response) { response.mode = db::OrientationLockMode::automatic; });
    script.succeed<app::SettingsLoadConfigRequest>([](auto& response) { response.config = core::Config{}; });
    script.succeed<app::FlushAllPendingHistorySyncRequest>();
}

// An environment whose worker is `script`, whose data lives under
// `folder`/mivor and whose timers are `timers`; closing does nothing.
inline ui::MivorAppEnvironment fakeAppEnvironment(const std::shared_ptr<WorkerScript>& script,
                                                  const std::shared_ptr<MemorySecretStore>& store,
                                                  ManualUiTimers& timers, const std::filesystem::path& folder) {
    ui::MivorAppEnvironment environment;
    environment.makeChannel = [script] { return std::make_unique<FakeWorkerChannel>(script); };
    environment.documentsPath = [folder] { return (folder / "mivor").string(); };
    environment.secretStore = store;
    environment.clientOptions.timers = &timers;
    environment.clientOptions.platformPaths = [] { return ui::PlatformPaths{}; };
    environment.timers = &timers;
    environment.makeAudioPlayer = [] { return std::make_unique<FakeAudioPlayer>(); };
    environment.onClosed = [] {};
    return environment;
}

}  // namespace mivor::test
