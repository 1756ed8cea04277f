/*
 * Simulates the service's dictionary endpoints for tests: a dictionary list filtered by language
 * pair, and lookup, grep and lookup-by-id run as long tasks. start computes a task's whole result
 * at once from the seeded articles and stores it, with a copy of the current LongTaskKnobs, under
 * its task id. poll counts calls for that id and reports the planned outcome once enough polls
 * have happened. All state is guarded by m_mutex, and the Locked helpers expect it already held.
 */
#include "support/fake_service/fake_dictionary.h"

#include "core/uuid.h"

#include <cstdint>
#include <string_view>
#include <utility>

namespace mivor::test {

namespace {

// Lowers only ASCII letters and keeps the byte length, so match offsets in the lowered text are
// also offsets in the original.
std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// The UTF-16 length of a UTF-8 text: the unit the screens index lines by.
std::uint32_t utf16Length(std::string_view utf8) {
    std::uint32_t units = 0;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        // Counts one unit per character start byte and skips continuation bytes (10xxxxxx). A
        // four-byte lead (0xF0 and above) counts as two units, a surrogate pair. So "é" (two
        // bytes) gives 1 and a four-byte emoji gives 2.
        if ((byte & 0xC0) != 0x80) {
            units += byte >= 0xF0 ? 2 : 1;
        }
    }
    return units;
}

// Splits on '\n' and keeps empty pieces: "" gives one empty line, and "a\n" gives "a" and "".
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find('\n', start);
        // For the last piece end is npos, which substr reads as "to the end".
        lines.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) {
            return lines;
        }
        start = end + 1;
    }
}

// Unreadable still reports success, and answerLocked then leaves out the result and adds an extra
// member. UnknownStatus reports a status name that no other outcome uses.
const char* statusName(TaskOutcome outcome) {
    switch (outcome) {
        case TaskOutcome::Success:
        case TaskOutcome::Unreadable:
            return "TASK_STATUS_SUCCESS";
        case TaskOutcome::Failed:
            return "TASK_STATUS_FAILED";
        case TaskOutcome::Canceled:
            return "TASK_STATUS_CANCELED";
        case TaskOutcome::UnknownStatus:
            return "TASK_STATUS_EXPLODED";
        case TaskOutcome::NeverEnds:
            return "TASK_STATUS_PENDING";
    }
    return "TASK_STATUS_UNSPECIFIED";
}

// Gives the member that carries a finished task's result for each task kind.
const char* resultMemberName(DictTaskKind kind) {
    switch (kind) {
        case DictTaskKind::Lookup:
            return "lookupResponse";
        case DictTaskKind::Grep:
            return "grepResponse";
        case DictTaskKind::LookupUuid:
            return "lookupUuidResponse";
    }
    return "";
}

FakeJson article(const char* uuid, const char* title, const char* body) {
    return FakeJson{{"articleUuid", uuid}, {"title", title}, {"body", body}};
}

}  // namespace

// Seeds one English-German dictionary with two articles. The house body holds both "house" and
// "House", so case-sensitive and case-insensitive greps differ.
FakeDictionary::FakeDictionary() {
    m_dictionaries.push_back(FakeJson{{"dictionaryUuid", kDictionaryUuid},
                                      {"name", "Fake English-German"},
                                      {"sourceLanguage", "eng"},
                                      {"targetLanguage", "deu"}});
    m_articles[kDictionaryUuid] = {
        article(kHouseArticleUuid, "house", "house\nn. das Haus\nthe house is big; a House"),
        article(kHomeArticleUuid, "home", "home\nn. das Heim, das Zuhause"),
    };
}

void FakeDictionary::setDictionaries(std::vector<FakeJson> dictionaries) {
    std::lock_guard lock(m_mutex);
    m_dictionaries = std::move(dictionaries);
}

// Articles are appended, so a title may occur twice, and a lookup then returns both.
void FakeDictionary::addArticle(const std::string& dictionaryUuid, FakeJson article) {
    std::lock_guard lock(m_mutex);
    m_articles[dictionaryUuid].push_back(std::move(article));
}

void FakeDictionary::clearArticles() {
    std::lock_guard lock(m_mutex);
    // Leaves the dictionary list in place, so lookups afterwards find no articles in any
    // dictionary.
    m_articles.clear();
}

void FakeDictionary::setLongTaskKnobs(LongTaskKnobs knobs) {
    std::lock_guard lock(m_mutex);
    m_knobs = std::move(knobs);
}

int FakeDictionary::pollCount(const std::string& taskId) const {
    std::lock_guard lock(m_mutex);
    const auto found = m_tasks.find(taskId);
    return found == m_tasks.end() ? 0 : found->second.polls;
}

std::vector<std::string> FakeDictionary::taskIds() const {
    std::lock_guard lock(m_mutex);
    return m_taskOrder;
}

FakeResponse FakeDictionary::supported(const FakeRequest& request) const {
    const FakeJson body = parseJsonObject(request.body);
    const FakeJson* pairs = findMember(body, "pairs");
    // An absent pairs list is allowed and selects nothing; only a present value that is not a list
    // is refused.
    if (pairs != nullptr && !pairs->is_array()) {
        throw FakeBadRequest("pairs is not a list");
    }
    std::lock_guard lock(m_mutex);
    FakeJson chosen = FakeJson::array();
    for (const FakeJson& dictionary : m_dictionaries) {
        const auto source = stringMember(dictionary, "sourceLanguage");
        const auto target = stringMember(dictionary, "targetLanguage");
        bool wanted = false;
        if (pairs != nullptr) {
            // A dictionary is chosen when any requested pair has both languages equal. A language
            // missing on both sides also counts as equal, since both optionals are empty.
            for (const FakeJson& pair : *pairs) {
                wanted = wanted || (stringMember(pair, "sourceLanguage") == source &&
                                    stringMember(pair, "targetLanguage") == target);
            }
        }
        if (wanted) {
            chosen.push_back(dictionary);
        }
    }
    FakeJson answer = FakeJson::object();
    // With no match, the dictionaries member is left out instead of sent as an empty list.
    if (!chosen.empty()) {
        answer["dictionaries"] = std::move(chosen);
    }
    return FakeResponse::json(200, answer);
}

FakeResponse FakeDictionary::start(DictTaskKind kind, const FakeRequest& request) {
    const FakeJson body = parseJsonObject(request.body);
    std::lock_guard lock(m_mutex);
    // The knobs are copied into the task now, so later setLongTaskKnobs calls do not change this
    // task.
    Task task{kind, m_knobs, FakeJson::object(), 0};
    switch (kind) {
        case DictTaskKind::Lookup:
            task.result = lookupLocked(body);
            break;
        case DictTaskKind::Grep:
            task.result = grepLocked(body);
            break;
        case DictTaskKind::LookupUuid:
            if (auto found = lookupUuidLocked(body)) {
                task.result = std::move(*found);
            } else if (task.knobs.outcome == TaskOutcome::Success) {
                task.knobs.outcome = TaskOutcome::Failed;
                task.knobs.errorMessage = "Article not found";
            }
            break;
    }
    // A fixed id from the knobs replaces an earlier task with that id, and taskIds then lists the
    // id once per start.
    const std::string taskId = task.knobs.taskId.value_or(core::uuidV4());
    m_tasks.insert_or_assign(taskId, task);
    m_taskOrder.push_back(taskId);
    // With pollsUntilDone at 0 or less, the first answer is already final with status 200;
    // otherwise it is pending with 202. For example, with 2: start is pending, the first poll is
    // pending and the second poll is final.
    FakeResponse answer = answerLocked(taskId, task, task.knobs.pollsUntilDone <= 0);
    if (task.knobs.pollsUntilDone > 0) {
        answer.status = 202;
    }
    return answer;
}

FakeResponse FakeDictionary::poll(DictTaskKind kind, const FakeRequest& request) {
    const auto taskId = request.queryValue("task_id");
    if (!taskId) {
        throw FakeBadRequest("task_id is required");
    }
    std::lock_guard lock(m_mutex);
    const auto found = m_tasks.find(*taskId);
    // A task id asked for through another kind's endpoint counts as not found.
    if (found == m_tasks.end() || found->second.kind != kind) {
        return FakeResponse::json(404, FakeJson{{"detail", "Task not found"}});
    }
    Task& task = found->second;
    ++task.polls;
    // Every poll is counted, even after the task has finished; once polls reaches pollsUntilDone,
    // each later poll keeps giving the final answer.
    return answerLocked(*taskId, task, task.polls >= task.knobs.pollsUntilDone);
}

FakeJson FakeDictionary::lookupLocked(const FakeJson& request) const {
    const std::string dictionaryUuid = stringMember(request, "dictionaryUuid").value_or("");
    const FakeJson* queries = findMember(request, "queries");
    // A missing queries member yields an answer without articles; only a value that is not a list
    // is refused.
    if (queries != nullptr && !queries->is_array()) {
        throw FakeBadRequest("queries is not a list");
    }
    // An unknown or missing dictionary id is not an error: each query then gets an empty entry.
    const auto articles = m_articles.find(dictionaryUuid);
    FakeJson byQuery = FakeJson::object();
    if (queries != nullptr) {
        for (const FakeJson& query : *queries) {
            if (!query.is_string()) {
                throw FakeBadRequest("a query is not a string");
            }
            FakeJson found = FakeJson::array();
            if (articles != m_articles.end()) {
                for (const FakeJson& candidate : articles->second) {
                    // The whole title must equal the whole query, compared case-insensitively in
                    // ASCII only.
                    if (asciiLower(stringMember(candidate, "title").value_or("")) ==
                        asciiLower(query.get<std::string>())) {
                        found.push_back(candidate);
                    }
                }
            }
            FakeJson list = FakeJson::object();
            if (!found.empty()) {
                list["articles"] = std::move(found);
            }
            // Entries are keyed by the query as sent, so a repeated query overwrites the same key.
            byQuery[query.get<std::string>()] = std::move(list);
        }
    }
    FakeJson response{{"dictionaryUuid", dictionaryUuid}};
    if (!byQuery.empty()) {
        response["articles"] = std::move(byQuery);
    }
    return response;
}

FakeJson FakeDictionary::grepLocked(const FakeJson& request) const {
    const std::string dictionaryUuid = stringMember(request, "dictionaryUuid").value_or("");
    const std::string query = stringMember(request, "query").value_or("");
    const FakeJson* caseSensitiveMember = findMember(request, "caseSensitive");
    // caseSensitive counts only when it is a boolean true; anything else searches
    // case-insensitively.
    const bool caseSensitive = caseSensitiveMember != nullptr && caseSensitiveMember->is_boolean() &&
                               caseSensitiveMember->get<bool>();
    const std::string needle = caseSensitive ? query : asciiLower(query);

    FakeJson grepArticles = FakeJson::array();
    const auto articles = m_articles.find(dictionaryUuid);
    // An empty needle yields no articles; searching for it would also keep find at the same
    // position forever.
    if (articles != m_articles.end() && !needle.empty()) {
        for (const FakeJson& candidate : articles->second) {
            const std::string body = stringMember(candidate, "body").value_or("");
            FakeJson matchedLines = FakeJson::array();
            const auto lines = splitLines(body);
            for (std::size_t number = 0; number < lines.size(); ++number) {
                const std::string haystack =
                    caseSensitive ? std::string(lines[number]) : asciiLower(lines[number]);
                FakeJson matches = FakeJson::array();
                // Matches do not overlap, because the next search starts after the whole match.
                // Searching "house" in "the house is big; a House" without case finds 4 to 9 and
                // 20 to 25.
                for (auto at = haystack.find(needle); at != std::string::npos;
                     at = haystack.find(needle, at + needle.size())) {
                    // The byte offset becomes UTF-16 units counted on the original line, which
                    // matches the searched text byte for byte.
                    const std::uint32_t start = utf16Length(lines[number].substr(0, at));
                    matches.push_back(FakeJson{{"start", start}, {"end", start + utf16Length(needle)}});
                }
                if (!matches.empty()) {
                    // lineNumber counts from 0 within the article body.
                    matchedLines.push_back(FakeJson{{"lineNumber", number},
                                                    {"lineText", std::string(lines[number])},
                                                    {"grepMatches", std::move(matches)}});
                }
            }
            if (!matchedLines.empty()) {
                FakeJson grepArticle{{"articleUuid", stringMember(candidate, "articleUuid").value_or("")},
                                     {"title", stringMember(candidate, "title").value_or("")},
                                     {"grepMatchedLines", std::move(matchedLines)}};
                grepArticles.push_back(std::move(grepArticle));
            }
        }
    }
    FakeJson response{{"dictionaryUuid", dictionaryUuid}, {"query", query}};
    if (!grepArticles.empty()) {
        response["grepArticles"] = std::move(grepArticles);
    }
    return response;
}

// Finds the article by exact id in the given dictionary, or nullopt when the dictionary or article
// is unknown, which start turns into a failure.
std::optional<FakeJson> FakeDictionary::lookupUuidLocked(const FakeJson& request) const {
    const std::string dictionaryUuid = stringMember(request, "dictionaryUuid").value_or("");
    const std::string articleUuid = stringMember(request, "articleUuid").value_or("");
    const auto articles = m_articles.find(dictionaryUuid);
    if (articles == m_articles.end()) {
        return std::nullopt;
    }
    for (const FakeJson& candidate : articles->second) {
        if (stringMember(candidate, "articleUuid") == articleUuid) {
            // The one article, keyed by its title as a lookup keys by query.
            FakeJson byTitle{{stringMember(candidate, "title").value_or(""),
                              FakeJson{{"articles", FakeJson::array({candidate})}}}};
            FakeJson result{{"dictionaryUuid", dictionaryUuid}, {"articles", std::move(byTitle)}};
            // This result is wrapped under "result", while lookup and grep results are stored
            // bare.
            return FakeJson{{"result", std::move(result)}};
        }
    }
    return std::nullopt;
}

FakeResponse FakeDictionary::answerLocked(const std::string& taskId, const Task& task,
                                          bool finished) const {
    // A task still short of its polls reports pending whatever its planned outcome, and a
    // NeverEnds outcome stays pending even when finished.
    const TaskOutcome outcome = finished ? task.knobs.outcome : TaskOutcome::NeverEnds;
    FakeJson record{{"taskId", taskId}, {"status", statusName(outcome)}};
    // Members in field-number order: the lookup-by-id result is field 7.
    const bool success = outcome == TaskOutcome::Success;
    // The result is sent only for a real Success, never for Unreadable, which also reports
    // success.
    if (success && task.kind != DictTaskKind::LookupUuid) {
        record[resultMemberName(task.kind)] = task.result;
    }
    // Every answer carries a celery id derived from the task id.
    record["celeryTaskId"] = "celery-" + taskId;
    // An error message is sent only for a failure, and only when the knobs or a missing article
    // set one.
    if (outcome == TaskOutcome::Failed && task.knobs.errorMessage) {
        record["errorMessage"] = *task.knobs.errorMessage;
    }
    if (success && task.kind == DictTaskKind::LookupUuid) {
        record[resultMemberName(task.kind)] = task.result;
    }
    // Unreadable adds a member that no other outcome sends.
    if (outcome == TaskOutcome::Unreadable) {
        record["surpriseField"] = true;
    }
    // The HTTP status is always 200 here; start alone changes it to 202 for a pending first
    // answer.
    return FakeResponse::json(200, record);
}

}  // namespace mivor::test
