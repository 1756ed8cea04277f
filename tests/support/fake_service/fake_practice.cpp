/*
 * Answers the practice endpoints from settable fixture values; each call locks m_mutex and then
 * checks for the "llm" permission before answering. Both generate endpoints share
 * taskAnswerLocked, and evaluate-answer returns the stored analysis and score whatever answer was
 * sent.
 */
#include "support/fake_service/fake_practice.h"

#include <algorithm>
#include <utility>

namespace mivor::test {

namespace {

FakeResponse forbidden() {
    return FakeResponse::json(403, FakeJson{{"detail", "The llm permission is required"}});
}

}  // namespace

void FakePractice::setPermissions(std::vector<std::string> permissions) {
    std::lock_guard lock(m_mutex);
    m_permissions = std::move(permissions);
}

void FakePractice::setTaskText(std::optional<std::string> text) {
    std::lock_guard lock(m_mutex);
    m_taskText = std::move(text);
}

void FakePractice::setEvaluation(std::string analysis, int score) {
    std::lock_guard lock(m_mutex);
    m_analysis = std::move(analysis);
    m_score = score;
}

FakeResponse FakePractice::info(const FakeRequest&) const {
    std::lock_guard lock(m_mutex);
    FakeJson answer = FakeJson::object();
    // An empty permission list leaves "permissions" out, giving {}.
    if (!m_permissions.empty()) {
        answer["permissions"] = m_permissions;
    }
    return FakeResponse::json(200, answer);
}

FakeResponse FakePractice::generateTask(const FakeRequest& request) const {
    // The body is parsed before the permission check, so malformed JSON answers 400 even without
    // "llm".
    const FakeJson body = parseJsonObject(request.body);
    std::lock_guard lock(m_mutex);
    if (!mayUseLlmLocked()) {
        return forbidden();
    }
    return taskAnswerLocked({stringMember(body, "content").value_or("")});
}

FakeResponse FakePractice::generateTaskMulti(const FakeRequest& request) const {
    const FakeJson body = parseJsonObject(request.body);
    const FakeJson* phrases = findMember(body, "phrases");
    if (phrases != nullptr && !phrases->is_array()) {
        throw FakeBadRequest("phrases is not a list");
    }
    std::vector<std::string> contents;
    if (phrases != nullptr) {
        for (const FakeJson& phrase : *phrases) {
            // A phrase that is not an object, or has no content, contributes an empty text.
            contents.push_back(stringMember(phrase, "content").value_or(""));
        }
    }
    std::lock_guard lock(m_mutex);
    if (!mayUseLlmLocked()) {
        return forbidden();
    }
    return taskAnswerLocked(contents);
}

FakeResponse FakePractice::evaluateAnswer(const FakeRequest& request) const {
    // The body is only checked to be a JSON object; its members are not read.
    parseJsonObject(request.body);
    std::lock_guard lock(m_mutex);
    if (!mayUseLlmLocked()) {
        return forbidden();
    }
    return FakeResponse::json(200, FakeJson{{"analysis", m_analysis}, {"score", m_score}});
}

bool FakePractice::mayUseLlmLocked() const {
    // Needs an exact "llm" entry; a different case or extra text does not match.
    return std::find(m_permissions.begin(), m_permissions.end(), "llm") != m_permissions.end();
}

FakeResponse FakePractice::taskAnswerLocked(const std::vector<std::string>& contents) const {
    // A set text wins even when empty. Otherwise contents {"house", "home"} give "Write a sentence
    // with: house, home", and no contents give just the prefix.
    if (m_taskText) {
        return FakeResponse::json(200, FakeJson{{"task", *m_taskText}});
    }
    std::string text = "Write a sentence with: ";
    for (std::size_t i = 0; i < contents.size(); ++i) {
        text += (i == 0 ? "" : ", ") + contents[i];
    }
    return FakeResponse::json(200, FakeJson{{"task", text}});
}

}  // namespace mivor::test
