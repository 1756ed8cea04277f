/*
 * Builds the service-test environment and hands out its parts. The constructor installs a log hook
 * that copies every record, and starts a worker loop whose fatal handler keeps each failure's
 * text; both lists share one mutex. It then gives the fake's tokens to the token storage and opens
 * the database on the loop thread. The client and use cases are built lazily on first request and
 * must be reached from the loop thread. The destructor stops the loop before checking that no
 * failure reached the fatal hook.
 */
#include "dict_service_fixture.h"

#include "core/squeeze_bridge_plugin.h"
#include "database/database_connection.h"
#include "database/settings_dao.h"

namespace mivor::test {

DictServiceFixture::DictServiceFixture()
    : m_hook([this](const core::LogRecord& record) {
          // The hook can fire from the loop thread while the test thread reads the list, so
          // appends take the same lock as the readers.
          const std::lock_guard lock(m_mutex);
          m_records.push_back(record);
      }),
      m_loop(std::make_unique<core::async::WorkerLoop>(m_scheduler,
                                                       [this](std::exception_ptr failure) {
                                                           // This text is kept when the failure is not a
                                                           // std::exception, because the empty catch below
                                                           // leaves it unchanged.
                                                           std::string text = "unknown failure";
                                                           try {
                                                               // Rethrowing is the only way to reach what() through
                                                               // an exception_ptr.
                                                               std::rethrow_exception(failure);
                                                           } catch (const std::exception& error) {
                                                               text = error.what();
                                                           } catch (...) {
                                                           }
                                                           const std::lock_guard lock(m_mutex);
                                                           m_fatalTexts.push_back(text);
                                                       })) {
    // The client built later reads its tokens from this storage, so it starts with tokens the fake
    // issued.
    const IssuedTokens tokens = m_service.auth().issueTokens();
    m_storage.setTokens(tokens.accessToken, tokens.refreshToken);
    const std::string path = (m_dir.path() / "mivor.db").string();
    const std::string baseUrl = m_service.baseUrl();
    // Path and URL are captured by value because the lambda runs on the loop thread; run() waits
    // for it, so the constructor returns with the database open.
    onLoop([this, path, baseUrl] {
        core::SqueezeBridgePlugin::registerWith();
        m_database = std::make_unique<db::MivorDatabase>(db::openMivorDatabaseConnection(path),
                                                         m_scheduler.fakeClock());
        // The client is built over this settings DAO, so storing the fake's base URL here points
        // the client's requests at the loopback fake.
        m_database->settingsDao().upsertSetting(db::SettingKey::apiBaseUrl, baseUrl);
    });
}

DictServiceFixture::~DictServiceFixture() {
    // The loop is stopped in the body, before the check below and ahead of every other member's
    // destruction.
    m_loop.reset();
    EXPECT_EQ(fatalTexts(), std::vector<std::string>{});
}

protocol::ApiClient& DictServiceFixture::api() {
    // The client takes m_limits when it is first built, so useLimits() has to come before the
    // first call.
    if (!m_api) {
        m_api =
            std::make_unique<protocol::ApiClient>(m_storage, m_http, m_database->settingsDao(),
                                                  m_scheduler.fakeClock(), m_randomness, m_limits);
    }
    return *m_api;
}

core::AppLogger& DictServiceFixture::backendLogger() {
    return core::AppLogger::instance("backend");
}

app::DictUseCases& DictServiceFixture::dict() {
    if (!m_dict) {
        // Calling api() here means every use case shares the one client.
        m_dict = std::make_unique<app::DictUseCases>(api(), *m_database, backendLogger());
    }
    return *m_dict;
}

app::DictCacheUseCases& DictServiceFixture::dictCache() {
    if (!m_dictCache) {
        m_dictCache = std::make_unique<app::DictCacheUseCases>(*m_database);
    }
    return *m_dictCache;
}

app::PracticeGenerateTaskUseCases& DictServiceFixture::generator() {
    if (!m_generator) {
        m_generator = std::make_unique<app::PracticeGenerateTaskUseCases>(api(), backendLogger());
    }
    return *m_generator;
}

app::PracticeEvaluateAnswerUseCases& DictServiceFixture::evaluator() {
    if (!m_evaluator) {
        m_evaluator = std::make_unique<app::PracticeEvaluateAnswerUseCases>(api(), backendLogger());
    }
    return *m_evaluator;
}

std::vector<std::string> DictServiceFixture::logged(std::string_view loggerName,
                                                    core::LogLevel level) const {
    // Records are filtered under the lock and returned as a copy, in capture order, so the caller
    // never sees the list while the hook appends to it.
    const std::lock_guard lock(m_mutex);
    std::vector<std::string> messages;
    for (const core::LogRecord& record : m_records) {
        if (record.loggerName == loggerName && record.level == level) {
            messages.push_back(record.message);
        }
    }
    return messages;
}

void DictServiceFixture::clearLogged() {
    const std::lock_guard lock(m_mutex);
    m_records.clear();
}

std::vector<std::string> DictServiceFixture::fatalTexts() const {
    const std::lock_guard lock(m_mutex);
    return m_fatalTexts;
}

}  // namespace mivor::test
