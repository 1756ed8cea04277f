#pragma once

// A fixture for the engine against the local fake service on a real worker
// loop: two clients, A and B, each with its own database file and engine, one
// API client and one FakeClock shared by both and the fake. Database work runs
// on the worker thread, which owns the connections.

#include "core/answer_history.h"
#include "core/uuid.h"
#include "database/database_connection.h"
#include "database/deck_dao.h"
#include "database/outbox_dao.h"
#include "database/phrase_dao.h"
#include "database/result_row.h"
#include "database/stats_dao.h"
#include "database/sync_lock_dao.h"
#include "database/sync_metadata_dao.h"
#include "protocol/outbox_payloads.h"
#include "protocol/service_test_support.h"
#include "protocol/sync/sync_test_support.h"
#include "protocol/sync/synchronization.h"
#include "support/patience.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace mivor::protocol {

class SynchronizationLiveTest : public test::LiveServiceTest {
protected:
    explicit SynchronizationLiveTest(ApiTimeLimits limits = {}) {
        useLimits(limits);
        storeTokens(m_service.auth().issueTokens());
        onLoop([this] {
            m_a = test::openSyncDatabase(m_dir, "a.db", m_clock);
            m_b = test::openSyncDatabase(m_dir, "b.db", m_clock);
            auto notify = [this](const std::string& text) {
                const std::lock_guard lock(m_notifyMutex);
                m_notified.push_back(text);
            };
            m_syncA = std::make_unique<Synchronization>(api(), *m_a, notify, m_clock);
            m_syncB = std::make_unique<Synchronization>(api(), *m_b, notify, m_clock);
        });
    }

    ~SynchronizationLiveTest() override {
        onLoop([this] {
            m_syncA.reset();
            m_syncB.reset();
            m_a.reset();
            m_b.reset();
        });
    }

    // Runs `body` on the worker thread, which owns the database connections.
    void onLoop(std::function<void()> body) {
        run([body = std::move(body)]() -> asio::awaitable<void> {
            body();
            co_return;
        });
    }

    void synchronize(Synchronization& sync) {
        auto pending = start([&sync] { return sync.synchronize(); });
        if (pending.wait_for(test::kPatience) != std::future_status::ready) {
            throw std::runtime_error("no outcome within " +
                                     std::to_string(test::kPatience.count()) + " s");
        }
        pending.get();
    }

    // The text form of the failure the run ends with; a run that succeeds
    // fails the test.
    std::string syncFailure(Synchronization& sync) {
        try {
            synchronize(sync);
            ADD_FAILURE() << "no failure";
        } catch (const core::Error& failure) {
            return failure.what();
        } catch (const std::exception& other) {
            ADD_FAILURE() << "another failure: " << other.what();
        }
        return {};
    }

    std::vector<std::string> notified() {
        const std::lock_guard lock(m_notifyMutex);
        return m_notified;
    }

    // Every queued item, whatever its retry time (up to one batch).
    std::vector<db::OutboxItem> outbox(db::MivorDatabase& database) {
        std::vector<db::OutboxItem> items;
        onLoop([&] { items = database.outboxDao().getItemsToSend(m_clock.now() + 1'000'000'000'000LL); });
        return items;
    }

    std::int64_t foreignKeys(db::MivorDatabase& database) {
        std::int64_t value = -1;
        onLoop([&] { value = database.connection().selectFirst("PRAGMA foreign_keys")->integer("foreign_keys"); });
        return value;
    }

    // Whether nobody holds the sync lease of `database` (probed by taking it
    // and giving it back).
    bool leaseIsFree(db::MivorDatabase& database) {
        bool free = false;
        onLoop([&] {
            free = database.syncLockDao().acquireLock("probe");
            database.syncLockDao().releaseLock("probe");
        });
        return free;
    }

    // A local deck and phrase, queued as the use cases would queue them.
    void createQueued(db::MivorDatabase& database) {
        onLoop([&] { test::queueNewDeckAndPhrase(database, m_clock); });
    }

    // An offline edit of the phrase: new content and one more answer, queued.
    void editPhraseOffline(db::MivorDatabase& database, const std::string& content, core::UtcMicros answeredAt) {
        onLoop([&] {
            db::Phrase phrase = *database.phraseDao().getPhraseByUuidIncludingDeleted(test::kSyncPhrase);
            std::vector<core::Answer> answers = core::decodeAnswerHistory(phrase.answers, phrase.lastAnsweredAt);
            answers.emplace_back(answeredAt, true);
            phrase.content = content;
            phrase.answers = core::encodeAnswerHistory(answers);
            phrase.lastAnsweredAt = answeredAt;
            phrase.updatedAt = answeredAt;
            database.phraseDao().upsertFromServer(phrase);
            db::insertOrReplace(database, test::syncOutboxItem(core::uuidV7(m_clock), test::kSyncPhrase, "phrase",
                                                               serializePhraseToProto3Json(phrase), phrase.version,
                                                               m_clock.now()));
        });
    }

    db::Phrase phraseOf(db::MivorDatabase& database) {
        db::Phrase phrase;
        onLoop([&] { phrase = *database.phraseDao().getPhraseByUuidIncludingDeleted(test::kSyncPhrase); });
        return phrase;
    }

    test::TempDir m_dir;
    test::SyncLogCapture m_log;
    std::mutex m_notifyMutex;
    std::vector<std::string> m_notified;
    std::unique_ptr<db::MivorDatabase> m_a;
    std::unique_ptr<db::MivorDatabase> m_b;
    std::unique_ptr<Synchronization> m_syncA;
    std::unique_ptr<Synchronization> m_syncB;
};

}  // namespace mivor::protocol
