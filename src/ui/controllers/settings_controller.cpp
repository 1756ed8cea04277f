/*
 * Carries out each settings, account and login call by building one worker request, sending it
 * through m_client and unwrapping the answer. Most calls pass through sendOrThrow or
 * sendWriteOrThrow, labelled with the method's name. submitMagicCode instead sends on its own with
 * a time limit taken from the request, so it can tell a wrong code apart from other failures. The
 * object holds no state of its own beyond the client and the last-used-deck callback.
 */
#include "ui/controllers/settings_controller.h"

#include "core/errors.h"

#include <chrono>
#include <utility>

namespace mivor::ui {
// The optional nightMode is passed on unchanged, so an absent value stays nullopt.
QCoro::Task<std::optional<bool>> SettingsControllerImpl::getNightMode() {
    app::SettingsGetNightModeRequest request;
    auto response = co_await sendOrThrow(m_client, std::move(request), "getNightMode");
    co_return response.nightMode;
}

QCoro::Task<void> SettingsControllerImpl::saveNightMode(bool enabled) {
    app::SettingsSaveNightModeRequest request;
    request.nightMode = enabled;
    co_await sendWriteOrThrow(m_client, std::move(request), "saveNightMode");
}

QCoro::Task<std::optional<std::string>> SettingsControllerImpl::getLastUsedDeckUuid() {
    app::SettingsGetLastUsedDeckUuidRequest request;
    auto response = co_await sendOrThrow(m_client, std::move(request), "getLastUsedDeckUuid");
    co_return response.deckUuid;
}

// The uuid is copied rather than moved, because the callback needs it after the write. The
// callback runs only once the write has returned, so a failed write throws before anyone is
// notified.
QCoro::Task<void> SettingsControllerImpl::saveLastUsedDeckUuid(std::string deckUuid) {
    app::SettingsSaveLastUsedDeckUuidRequest request;
    request.deckUuid = deckUuid;
    co_await sendWriteOrThrow(m_client, std::move(request), "saveLastUsedDeckUuid");
    if (m_onLastUsedDeckChanged) {
        m_onLastUsedDeckChanged(std::move(deckUuid));
    }
}

QCoro::Task<db::OrientationLockMode> SettingsControllerImpl::getOrientationLockMode() {
    app::SettingsGetOrientationLockModeRequest request;
    auto response = co_await sendOrThrow(m_client, std::move(request), "getOrientationLockMode");
    // A successful answer without a mode is raised as StateError instead of falling back to a
    // default.
    if (!response.mode) {
        throw core::StateError("getOrientationLockMode returned success=true with null mode");
    }
    co_return *response.mode;
}

QCoro::Task<PracticePhraseRange> SettingsControllerImpl::getPracticePhraseRange(std::string deckUuid) {
    app::SettingsGetPracticePhraseRangeRequest request;
    request.deckUuid = std::move(deckUuid);
    auto response = co_await sendOrThrow(m_client, std::move(request), "getPracticePhraseRange");
    // min and max are copied as the worker sent them; their order is not checked here.
    PracticePhraseRange range;
    range.max = response.max;
    range.min = response.min;
    co_return range;
}

QCoro::Task<void> SettingsControllerImpl::savePracticePhraseRange(std::string deckUuid, std::int64_t min,
                                                                  std::int64_t max) {
    app::SettingsSavePracticePhraseRangeRequest request;
    request.deckUuid = std::move(deckUuid);
    request.min = min;
    request.max = max;
    co_await sendWriteOrThrow(m_client, std::move(request), "savePracticePhraseRange");
}

QCoro::Task<std::string> SettingsControllerImpl::getPracticeTaskLanguage(std::string deckUuid) {
    app::SettingsGetPracticeTaskLanguageRequest request;
    request.deckUuid = std::move(deckUuid);
    auto response = co_await sendOrThrow(m_client, std::move(request), "getPracticeTaskLanguage");
    co_return response.language;
}

QCoro::Task<void> SettingsControllerImpl::savePracticeTaskLanguage(std::string deckUuid,
                                                                   std::optional<std::string> language) {
    app::SettingsSavePracticeTaskLanguageRequest request;
    request.deckUuid = std::move(deckUuid);
    // The language is passed on as given, and an absent one is sent as absent.
    request.language = std::move(language);
    co_await sendWriteOrThrow(m_client, std::move(request), "savePracticeTaskLanguage");
}

QCoro::Task<core::Config> SettingsControllerImpl::loadConfig() {
    app::SettingsLoadConfigRequest request;
    auto response = co_await sendOrThrow(m_client, std::move(request), "loadConfig");
    if (!response.config) {
        throw core::StateError("loadConfig returned success=true with null config");
    }
    // Moves the config out of the response instead of copying it.
    co_return *std::move(response.config);
}

QCoro::Task<void> SettingsControllerImpl::saveEmail(std::string email) {
    app::SettingsSaveEmailRequest request;
    request.email = std::move(email);
    co_await sendWriteOrThrow(m_client, std::move(request), "saveEmail");
}

QCoro::Task<void> SettingsControllerImpl::clearSettings() {
    app::SettingsClearRequest request;
    co_await sendWriteOrThrow(m_client, std::move(request), "clearSettings");
}

QCoro::Task<void> SettingsControllerImpl::clearDictCaches() {
    app::ClearDictCachesRequest request;
    co_await sendWriteOrThrow(m_client, std::move(request), "clearDictCaches");
}

QCoro::Task<void> SettingsControllerImpl::requestMagicCode(std::string email) {
    app::AuthRequestMagicCodeRequest request;
    request.email = std::move(email);
    // The answer carries nothing the caller needs, so only its success is checked.
    co_await sendOrThrow(m_client, std::move(request), "requestMagicCode");
}

QCoro::Task<void> SettingsControllerImpl::submitMagicCode(std::string code) {
    app::AuthSubmitMagicCodeRequest request;
    request.code = std::move(code);
    // The worker stores the tokens once the service answers, so a shorter
    // wait could call a login that took place failed.
    const auto limit = workerAnswerLimit(request);
    // Sent directly rather than through sendOrThrow, so the invalidCode flag can be read before
    // the general success check.
    auto response = co_await m_client->send(std::move(request), limit);
    // A wrong code raises InvalidMagicCodeException; any other failure goes through requireSuccess
    // labelled "submitMagicCode".
    if (!response.success && response.invalidCode) {
        throw InvalidMagicCodeException();
    }
    requireSuccess(response.success, response.error, "submitMagicCode");
}

QCoro::Task<void> SettingsControllerImpl::cancelLogin() {
    app::AuthCancelLoginRequest request;
    co_await sendOrThrow(m_client, std::move(request), "cancelLogin");
}

QCoro::Task<void> SettingsControllerImpl::logout() {
    app::AuthLogoutRequest request;
    co_await sendWriteOrThrow(m_client, std::move(request), "logout");
}

QCoro::Task<void> SettingsControllerImpl::logoutEverywhere() {
    app::AuthLogoutEverywhereRequest request;
    co_await sendWriteOrThrow(m_client, std::move(request), "logoutEverywhere");
}

QCoro::Task<void> SettingsControllerImpl::deleteAccount() {
    app::AccountDeleteRequest request;
    co_await sendWriteOrThrow(m_client, std::move(request), "deleteAccount");
}

QCoro::Task<void> SettingsControllerImpl::purgeSyncData() {
    app::AccountPurgeSyncDataRequest request;
    co_await sendWriteOrThrow(m_client, std::move(request), "purgeSyncData");
}

// The only call here that builds no request; it just awaits the client's own token clearing.
QCoro::Task<void> SettingsControllerImpl::clearTokensLocally() { co_await m_client->clearTokens(); }

}  // namespace mivor::ui
