#pragma once

// The settings and account operations the screens ask the worker for: night
// mode, the last used deck, the orientation lock, a deck's practice settings,
// the configuration, login and the account. Every failed response throws
// PlainException "<method> failed: <error>" (a rejected login code throws
// InvalidMagicCodeException instead); the worker client's own failures pass
// unchanged. Interface thread only.

#include "core/config.h"
#include "database/rows/orientation_lock_mode.h"
#include "ui/controllers/controller.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace mivor::ui {

// A deck's practice phrase range.
struct PracticePhraseRange {
    std::int64_t max = 0;
    std::int64_t min = 0;

    friend bool operator==(const PracticePhraseRange&, const PracticePhraseRange&) = default;
};

class SettingsController {
public:
    virtual ~SettingsController() = default;

    // The saved night mode; absent when never saved.
    virtual QCoro::Task<std::optional<bool>> getNightMode() = 0;
    // Waits for the worker's own answer (workerAnswerLimit).
    virtual QCoro::Task<void> saveNightMode(bool enabled) = 0;
    // The last used deck; absent when none is saved.
    virtual QCoro::Task<std::optional<std::string>> getLastUsedDeckUuid() = 0;
    // Saves it, then tells the deck-change callback. Every save below waits
    // for the worker's own answer (workerAnswerLimit).
    virtual QCoro::Task<void> saveLastUsedDeckUuid(std::string deckUuid) = 0;
    // Throws StateError "getOrientationLockMode returned success=true with
    // null mode" for a successful response without a mode.
    virtual QCoro::Task<db::OrientationLockMode> getOrientationLockMode() = 0;
    virtual QCoro::Task<PracticePhraseRange> getPracticePhraseRange(std::string deckUuid) = 0;
    virtual QCoro::Task<void> savePracticePhraseRange(std::string deckUuid, std::int64_t min, std::int64_t max) = 0;
    // The language code of the deck's practice tasks.
    virtual QCoro::Task<std::string> getPracticeTaskLanguage(std::string deckUuid) = 0;
    // Absent removes the deck's choice.
    virtual QCoro::Task<void> savePracticeTaskLanguage(std::string deckUuid, std::optional<std::string> language) = 0;
    // Throws StateError "loadConfig returned success=true with null config"
    // for a successful response without one.
    virtual QCoro::Task<core::Config> loadConfig() = 0;
    // These three wait for the worker's own answer too.
    virtual QCoro::Task<void> saveEmail(std::string email) = 0;
    virtual QCoro::Task<void> clearSettings() = 0;
    virtual QCoro::Task<void> clearDictCaches() = 0;
    virtual QCoro::Task<void> requestMagicCode(std::string email) = 0;
    // Throws InvalidMagicCodeException when the service rejected the code.
    // It and logout store or clear the tokens, so they wait for the worker's
    // own answer; requestMagicCode and cancelLogin wait the client's 10 s.
    virtual QCoro::Task<void> submitMagicCode(std::string code) = 0;
    virtual QCoro::Task<void> cancelLogin() = 0;
    virtual QCoro::Task<void> logout() = 0;
    // The three account operations wait for the worker's own answer too.
    virtual QCoro::Task<void> logoutEverywhere() = 0;
    virtual QCoro::Task<void> deleteAccount() = 0;
    virtual QCoro::Task<void> purgeSyncData() = 0;
    // Clears both tokens in the secret store, without the worker. Throws
    // SecretStoreException when the store fails.
    virtual QCoro::Task<void> clearTokensLocally() = 0;
};

class SettingsControllerImpl final : public SettingsController {
public:
    using DeckChangedCallback = std::function<void(std::optional<std::string>)>;

    // `client` must outlive the controller.
    explicit SettingsControllerImpl(BackendClientBase& client) : m_client(&client) {}

    SettingsControllerImpl(const SettingsControllerImpl&) = delete;
    SettingsControllerImpl& operator=(const SettingsControllerImpl&) = delete;

    // Called with the deck after each successful saveLastUsedDeckUuid; may be
    // empty. What it throws reaches saveLastUsedDeckUuid's caller.
    void setOnLastUsedDeckChanged(DeckChangedCallback callback) { m_onLastUsedDeckChanged = std::move(callback); }

    QCoro::Task<std::optional<bool>> getNightMode() override;
    QCoro::Task<void> saveNightMode(bool enabled) override;
    QCoro::Task<std::optional<std::string>> getLastUsedDeckUuid() override;
    QCoro::Task<void> saveLastUsedDeckUuid(std::string deckUuid) override;
    QCoro::Task<db::OrientationLockMode> getOrientationLockMode() override;
    QCoro::Task<PracticePhraseRange> getPracticePhraseRange(std::string deckUuid) override;
    QCoro::Task<void> savePracticePhraseRange(std::string deckUuid, std::int64_t min, std::int64_t max) override;
    QCoro::Task<std::string> getPracticeTaskLanguage(std::string deckUuid) override;
    QCoro::Task<void> savePracticeTaskLanguage(std::string deckUuid, std::optional<std::string> language) override;
    QCoro::Task<core::Config> loadConfig() override;
    QCoro::Task<void> saveEmail(std::string email) override;
    QCoro::Task<void> clearSettings() override;
    QCoro::Task<void> clearDictCaches() override;
    QCoro::Task<void> requestMagicCode(std::string email) override;
    QCoro::Task<void> submitMagicCode(std::string code) override;
    QCoro::Task<void> cancelLogin() override;
    QCoro::Task<void> logout() override;
    QCoro::Task<void> logoutEverywhere() override;
    QCoro::Task<void> deleteAccount() override;
    QCoro::Task<void> purgeSyncData() override;
    QCoro::Task<void> clearTokensLocally() override;

private:
    BackendClientBase* m_client;
    DeckChangedCallback m_onLastUsedDeckChanged;
};

}  // namespace mivor::ui
