#pragma once

// The application over a real worker for interface benchmarks: a fresh
// documents folder whose database the benchmark fills first, logged out,
// with the local fake service on loopback as its service, and the window
// shown at 600 × 900. Interface thread only; make it after the
// QApplication and let it go before (see atUiTeardown).

#include "application/workers/worker_host.h"
#include "bench_corpus.h"
#include "core/clock.h"
#include "core/config.h"
#include "database/database_connection.h"
#include "database/deck_dao.h"
#include "database/mivor_database.h"
#include "database/phrase_dao.h"
#include "database/rows/setting_key.h"
#include "database/settings_dao.h"
#include "support/fake_service/fake_service.h"
#include "ui/app/mivor_app.h"
#include "ui/app/mivor_paths.h"
#include "ui/common/app_window.h"
#include "ui/foundation/notifiers.h"
#include "ui/repeat/repeat_screen_store.h"
#include "ui/shell/screen_shell.h"
#include "ui_bench_wait.h"

#include "../tests/ui/app/shell_fakes.h"

#include <fmt/format.h>

#include <QCoreApplication>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

namespace mivor::bench {

// Fills a database with one deck, made the last used, of `count` phrases
// whose content starts with `query` and words follow, created a second
// apart 30 days ago; phrase i has the uuid base + i. With `mixedLines`
// phrase i has i % 3 more lines, so rows differ in height.
inline void fillMatchingDeck(db::MivorDatabase& database, const std::string& deckUuid,
                             const std::string& query, int count, int uuidBase, bool mixedLines) {
    constexpr core::UtcMicros kSecond = 1'000'000;
    constexpr core::UtcMicros kDay = 86'400 * kSecond;
    const core::UtcMicros now = core::systemClock().now();
    db::Deck deck;
    deck.deckUuid = deckUuid;
    deck.name = "Bench";
    deck.sourceLanguage = "spa";
    deck.targetLanguages = R"(["eng"])";
    deck.createdAt = now - 400 * kDay;
    database.deckDao().createDeck(deck);
    database.settingsDao().upsertSetting(db::SettingKey::lastUsedDeckUuid, deckUuid);
    std::mt19937_64 random(42);
    Words words(random);
    insertPhrasesInPages(database, count, [&](int i) {
        const core::UtcMicros createdAt = now - 30 * kDay + i * kSecond;
        db::Phrase phrase;
        phrase.phraseUuid = fmt::format("01890a5d-ac96-774b-bcce-{:012x}", uuidBase + i);
        phrase.deckUuid = deckUuid;
        phrase.content = query + " " + words.words(3);
        for (int line = 0; mixedLines && line < i % 3; ++line) {
            phrase.content += "\n" + words.words(2);
        }
        phrase.cue = words.words(2);
        phrase.nextRepeatAt = createdAt;
        phrase.postponeRepeatTill = createdAt;
        phrase.createdAt = createdAt;
        return phrase;
    });
}

// The review screen keeps its state across screens in a store that lives as
// long as the process: empty while this lives, and left empty after it.
// Make it before the application.
class RepeatStoreScope {
public:
    RepeatStoreScope() { ui::RepeatScreenStore::reset(); }
    ~RepeatStoreScope() { ui::RepeatScreenStore::reset(); }
    RepeatStoreScope(const RepeatStoreScope&) = delete;
    RepeatStoreScope& operator=(const RepeatStoreScope&) = delete;
};

// What a benchmark may change about the application it runs.
struct UiBenchAppOptions {
    // Writes the database file at the path it gets before anything opens it;
    // absent: nothing.
    std::function<void(const std::filesystem::path&)> writeFile;
    // Makes the channel to the worker; absent: a WorkerHost with its defaults.
    std::function<std::unique_ptr<app::WorkerChannel>()> makeChannel;
    // Logged in to the local fake service (its tokens in the secret store),
    // so each wake-up starts a synchronisation.
    bool loggedIn = false;
};

// The screen shell a route's page is or holds (its top menu, its drawer);
// throws when it has none.
inline ui::ScreenShell& shellOf(QWidget* page) {
    auto* shell = qobject_cast<ui::ScreenShell*>(page);
    if (shell == nullptr) {
        shell = page->findChild<ui::ScreenShell*>();
    }
    if (shell == nullptr) {
        throw std::runtime_error("the current screen stands in no shell");
    }
    return *shell;
}

class UiBenchApp {
public:
    // Writes the database: `fill` gets it with the service address already
    // stored. Throws the start-up failure.
    UiBenchApp(const std::string& prefix, const std::function<void(db::MivorDatabase&)>& fill)
        : UiBenchApp(prefix, fill, UiBenchAppOptions{}) {}

    UiBenchApp(const std::string& prefix, const std::function<void(db::MivorDatabase&)>& fill,
               UiBenchAppOptions options)
        : m_dir(prefix), m_service(core::systemClock()) {
        const std::string documents = ui::getMivorDocumentsPath(m_dir.path());
        {
            const std::filesystem::path path = ui::getMivorDatabasePath(documents, "mivor");
            std::filesystem::create_directories(path.parent_path());
            if (options.writeFile) {
                options.writeFile(path);
            }
            db::MivorDatabase database(db::openMivorDatabaseConnection(path.string()));
            database.settingsDao().upsertSetting(db::SettingKey::apiBaseUrl, m_service.baseUrl());
            if (options.loggedIn) {
                database.settingsDao().upsertSetting(db::SettingKey::email, "bench@example.org");
            }
            fill(database);
        }
        auto secrets = std::make_shared<test::MemorySecretStore>();
        if (options.loggedIn) {
            const test::IssuedTokens tokens = m_service.auth().issueTokens();
            const std::string entry = core::getStaticConfig().tokenStoragePrefix;
            secrets->entries[QString::fromStdString(entry + "_access_token")] =
                QString::fromStdString(tokens.accessToken);
            secrets->entries[QString::fromStdString(entry + "_refresh_token")] =
                QString::fromStdString(tokens.refreshToken);
        }
        ui::MivorAppEnvironment environment;
        if (!options.makeChannel) {
            options.makeChannel = [] {
                return std::unique_ptr<app::WorkerChannel>(std::make_unique<app::WorkerHost>());
            };
        }
        environment.makeChannel = std::move(options.makeChannel);
        environment.documentsPath = [documents] { return documents; };
        environment.secretStore = std::move(secrets);
        environment.clientOptions.platformPaths = [downloads =
                                                       (m_dir.path() / "downloads").string()] {
            return ui::PlatformPaths{downloads, std::nullopt, std::nullopt};
        };
        environment.onClosed = [this] { m_closed = true; };
        m_app = std::make_unique<ui::MivorApp>(core::AppLogger::instance("main"),
                                               std::move(environment));
        m_app->window().resize(600, 900);
        m_app->window().show();
        m_app->start();
        waitUntil([this] { return m_app->initializeFinished(); });
        if (m_app->initError()) {
            throw std::runtime_error(*m_app->initError());
        }
    }

    ~UiBenchApp() {
        m_app->window().close();
        try {
            waitUntil([this] { return m_closed; });
        } catch (...) {
        }
        m_app.reset();
        ui::ErrorNotifier::install(nullptr);
        ui::InfoNotifier::install(nullptr);
    }

    UiBenchApp(const UiBenchApp&) = delete;
    UiBenchApp& operator=(const UiBenchApp&) = delete;

    ui::MivorApp& app() { return *m_app; }
    test::FakeService& service() { return m_service; }

private:
    ScratchDir m_dir;
    test::FakeService m_service;
    std::unique_ptr<ui::MivorApp> m_app;
    bool m_closed = false;
};

}  // namespace mivor::bench
