/*
 * Builds each end-to-end test's world in a fixed order: the temporary directory, then the fake
 * service, then the start data derived from that directory. The constructor points that start data
 * at the database under documents and at a support directory it creates. startWorker seeds the
 * fake's address before it starts the client, and the create helpers post requests through send,
 * turning a refusal into a test failure plus an empty row. queryInteger and executeSql each open
 * their own connection on the calling thread for every call.
 */
#include "application/workers/worker_e2e_fixture.h"

#include "core/clock.h"
#include "database/database_connection.h"
#include "database/result_row.h"

#include <stdexcept>
#include <utility>
#include <variant>

namespace mivor::test {

using namespace std::chrono_literals;

WorkerE2eTest::WorkerE2eTest()
    : m_service(std::make_unique<FakeService>(core::systemClock())),
      m_init(HeadlessClient::initIn(m_temp.path())) {
    // Created here because the next lines hand it to the worker as its application-support path.
    std::filesystem::create_directories(root() / "support");
    m_init.databasePath = databasePath().string();
    m_init.applicationSupportPath = (root() / "support").string();

    app::BackendWorkerTuning& tuning = m_options.host.tuning;
    tuning.syncTimings.initialWait = 1h;
    tuning.syncTimings.maxWait = 1h;
    tuning.bridgeTimeout = 5s;
    tuning.probeHost = "localhost";
}

WorkerE2eTest::~WorkerE2eTest() {
    // m_client is null when the test never started the worker, and then there is nothing to stop.
    if (m_client) {
        m_client->stop();
    }
    m_client.reset();
    m_service.reset();
}

void WorkerE2eTest::startWorker() {
    HeadlessClient::seedApiBaseUrl(m_init.databasePath, m_service->baseUrl());
    startWorkerAsIs();
    ASSERT_TRUE(m_client->waitReady()) << "the worker did not become ready";
}

void WorkerE2eTest::startWorkerAsIs() {
    m_client = std::make_unique<HeadlessClient>(m_options);
    m_client->start(m_init);
}

void WorkerE2eTest::logIn(const std::string& email) {
    // The email step comes first; the submit then sends the fixture's fixed code, and the last
    // check confirms that a token reached the client.
    const auto requested = send(app::AuthRequestMagicCodeRequest{.email = email});
    ASSERT_TRUE(requested.success) << requested.error.value_or("");
    const auto submitted = send(app::AuthSubmitMagicCodeRequest{.code = kMagicCode});
    ASSERT_TRUE(submitted.success) << submitted.error.value_or("");
    ASSERT_TRUE(m_client->accessToken().has_value());
}

db::Deck WorkerE2eTest::createDeck(const std::string& name, const std::string& sourceLanguage,
                                   const std::vector<std::string>& targetLanguages) {
    auto response = send(app::DeckCreateRequest{
        .name = name, .sourceLanguage = sourceLanguage, .targetLanguages = targetLanguages});
    EXPECT_TRUE(response.success) << response.error.value_or("");
    // On a refusal the expectation records the error and a default-constructed deck is returned,
    // so the test can go on to its other checks.
    return response.deck.value_or(db::Deck{});
}

db::Phrase WorkerE2eTest::createPhrase(const std::string& deckUuid, const std::string& content,
                                       const std::string& cue) {
    auto response =
        send(app::PhraseCreateRequest{.deckUuid = deckUuid, .content = content, .cue = cue});
    EXPECT_TRUE(response.success) << response.error.value_or("");
    return response.phrase.value_or(db::Phrase{});
}

std::int64_t WorkerE2eTest::queryInteger(const std::string& sql) const {
    const auto connection = db::openMivorDatabaseConnection(databasePath().string());
    const auto row = connection->selectFirst(sql);
    // An empty result or a row without columns throws instead of returning a value, with the
    // statement in the message.
    if (!row || row->size() == 0) {
        throw std::runtime_error("no value from: " + sql);
    }
    // Only a value held as the 64-bit integer alternative of the stored variant is accepted; any
    // other alternative throws.
    const auto* value = std::get_if<std::int64_t>(&row->at(0).storage());
    if (value == nullptr) {
        throw std::runtime_error("no integer from: " + sql);
    }
    return *value;
}

void WorkerE2eTest::executeSql(const std::string& sql) const {
    // The connection lives only for this statement and is dropped when the call returns.
    db::openMivorDatabaseConnection(databasePath().string())->execute(sql);
}

}  // namespace mivor::test
