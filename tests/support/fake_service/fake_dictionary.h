#pragma once

// The fake service's dictionaries: the supported-dictionaries list and the
// three long tasks (lookup, grep, lookup by article id) over an article
// fixture.
//
// A start call answers 202 with a TASK_STATUS_PENDING Task; each poll
// (GET <same path>?task_id=) counts, and the poll numbered
// `pollsUntilDone` answers 200 with the outcome (SUCCESS carrying the result
// computed at the start). An id the fake never issued, or one polled on
// another task kind's path, answers 404. Thread-safe.

#include "support/fake_service/fake_http.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace mivor::test {

enum class DictTaskKind { Lookup, Grep, LookupUuid };

enum class TaskOutcome {
    Success,
    Failed,         // TASK_STATUS_FAILED, with "errorMessage" when one is set
    Canceled,       // TASK_STATUS_CANCELED
    Unreadable,     // a Task with a member that names no field
    UnknownStatus,  // status "TASK_STATUS_EXPLODED"
    NeverEnds,      // TASK_STATUS_PENDING for ever
};

struct LongTaskKnobs {
    // The poll that gives the outcome; 0: the start call answers it (200).
    int pollsUntilDone = 2;
    TaskOutcome outcome = TaskOutcome::Success;
    // With Failed: written as "errorMessage" when set (also when empty).
    std::optional<std::string> errorMessage{};
    // The id of the tasks started from now on; a fresh UUID each when unset.
    std::optional<std::string> taskId{};
};

class FakeDictionary {
public:
    // The fixture the fake starts with: one dictionary English → German
    // holding two articles, "house" and "home".
    static constexpr const char* kDictionaryUuid = "6f1c2b8e-9a4d-4c3b-8e7f-1a2b3c4d5e6f";
    static constexpr const char* kHouseArticleUuid = "0d3e5c1a-7b2f-4e6a-9c8d-2f1e0a9b8c7d";
    static constexpr const char* kHomeArticleUuid = "5a9b8c7d-6e5f-4a3b-8c2d-1e0f9a8b7c6d";

    FakeDictionary();

    // Replaces the dictionaries (Dictionary messages) POST /v1/dict/supported
    // chooses from.
    void setDictionaries(std::vector<FakeJson> dictionaries);
    // Adds an Article message to a dictionary's fixture.
    void addArticle(const std::string& dictionaryUuid, FakeJson article);
    // Forgets every article.
    void clearArticles();
    // Applies to tasks started from now on.
    void setLongTaskKnobs(LongTaskKnobs knobs);

    // Polls made of a task so far; 0 for an unknown id.
    int pollCount(const std::string& taskId) const;
    // Ids of the tasks started, in order.
    std::vector<std::string> taskIds() const;

    // POST /v1/dict/supported with a SupportedDictionariesRequest: the
    // dictionaries whose language pair is one of the request's.
    FakeResponse supported(const FakeRequest& request) const;
    // POST /v1/dict/lookup, /grep, /lookup-uuid.
    FakeResponse start(DictTaskKind kind, const FakeRequest& request);
    // GET of the same paths with ?task_id=.
    FakeResponse poll(DictTaskKind kind, const FakeRequest& request);

private:
    struct Task {
        DictTaskKind kind;
        LongTaskKnobs knobs;
        FakeJson result;  // a LookupResponse, GrepResponse or LookupByUuidResponse
        int polls = 0;
    };

    FakeJson lookupLocked(const FakeJson& request) const;
    FakeJson grepLocked(const FakeJson& request) const;
    std::optional<FakeJson> lookupUuidLocked(const FakeJson& request) const;
    FakeResponse answerLocked(const std::string& taskId, const Task& task, bool finished) const;

    mutable std::mutex m_mutex;
    std::vector<FakeJson> m_dictionaries;
    std::map<std::string, std::vector<FakeJson>> m_articles;
    LongTaskKnobs m_knobs;
    std::map<std::string, Task> m_tasks;
    std::vector<std::string> m_taskOrder;
};

}  // namespace mivor::test
