#pragma once

// The fake service's account permissions (GET /v1/info) and the practice
// endpoints they gate: without the permission "llm" every practice endpoint
// answers 403. Thread-safe.

#include "support/fake_service/fake_http.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace mivor::test {

class FakePractice {
public:
    // The permissions GET /v1/info lists; ["llm"] at the start.
    void setPermissions(std::vector<std::string> permissions);
    // The task text both generate endpoints answer; when unset the text is
    // made from the request: "Write a sentence with: " + the contents joined
    // by ", ".
    void setTaskText(std::optional<std::string> text);
    // What evaluate-answer answers; "Well done." and 90 at the start.
    void setEvaluation(std::string analysis, int score);

    FakeResponse info(const FakeRequest& request) const;
    FakeResponse generateTask(const FakeRequest& request) const;
    FakeResponse generateTaskMulti(const FakeRequest& request) const;
    FakeResponse evaluateAnswer(const FakeRequest& request) const;

private:
    bool mayUseLlmLocked() const;
    FakeResponse taskAnswerLocked(const std::vector<std::string>& contents) const;

    mutable std::mutex m_mutex;
    std::vector<std::string> m_permissions{"llm"};
    std::optional<std::string> m_taskText;
    std::string m_analysis = "Well done.";
    int m_score = 90;
};

}  // namespace mivor::test
