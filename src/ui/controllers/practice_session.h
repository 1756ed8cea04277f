#pragma once

// The values the practice controller and screen pass around: the task
// plaques shown above the phrases (ten fixed prompts and a generated task),
// a draw, a restore and the session remembered when the screen closes.
// Plain values; any thread.

#include "database/rows/phrase.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace mivor::ui {

// The ten fixed task prompts; a HardCodedTaskPlaque's index selects one.
extern const std::array<const char*, 10> kPracticeTaskTexts;

// A fixed prompt: an index 0..9 into kPracticeTaskTexts.
struct HardCodedTaskPlaque {
    int index = 0;

    friend bool operator==(const HardCodedTaskPlaque&, const HardCodedTaskPlaque&) = default;
};

enum class AiTaskStatus { loading, ready, failed };

// The generated task: loading, ready with its text, or failed.
class AiTaskPlaque {
public:
    // Throws ArgumentError "task must be non-null when status is ready" for
    // a ready plaque without a task.
    explicit AiTaskPlaque(AiTaskStatus status, std::optional<std::string> task = std::nullopt);

    static AiTaskPlaque loading() { return AiTaskPlaque(AiTaskStatus::loading); }
    static AiTaskPlaque failed() { return AiTaskPlaque(AiTaskStatus::failed); }
    static AiTaskPlaque ready(std::string task) { return AiTaskPlaque(AiTaskStatus::ready, std::move(task)); }

    AiTaskStatus status() const noexcept { return m_status; }
    const std::optional<std::string>& task() const noexcept { return m_task; }

    friend bool operator==(const AiTaskPlaque&, const AiTaskPlaque&) = default;

private:
    AiTaskStatus m_status;
    std::optional<std::string> m_task;
};

using TaskPlaque = std::variant<HardCodedTaskPlaque, AiTaskPlaque>;

// The first plaque as a generated task, or null.
const AiTaskPlaque* firstAiPlaque(const std::vector<TaskPlaque>& plaques);
// True when the first plaque is a generated task still loading.
bool isAiPlaquePending(const std::vector<TaskPlaque>& plaques);
// The plaques with the first replaced by `plaque` (unchanged when empty).
std::vector<TaskPlaque> withFirstPlaque(std::vector<TaskPlaque> plaques, TaskPlaque plaque);

// What the screen showed when it closed. Equal when both lists and both
// pages are equal.
struct PracticeSession {
    std::vector<db::Phrase> phrases;
    std::vector<TaskPlaque> plaques;
    int taskPage = 0;
    int phrasePage = 0;

    friend bool operator==(const PracticeSession&, const PracticeSession&) = default;
};

// A new draw; both sliders start at page 0. `drawId` names the draw in the
// generated-task reports that belong to it.
struct PracticeDrawResult {
    std::vector<db::Phrase> phrases;
    std::vector<TaskPlaque> plaques;
    std::int64_t drawId = 0;

    friend bool operator==(const PracticeDrawResult&, const PracticeDrawResult&) = default;
};

// What the screen shows on entry: a restored session at its pages, or a new
// draw at pages 0.
struct PracticeResolveResult {
    std::vector<db::Phrase> phrases;
    std::vector<TaskPlaque> plaques;
    int taskPage = 0;
    int phrasePage = 0;
    std::int64_t drawId = 0;

    friend bool operator==(const PracticeResolveResult&, const PracticeResolveResult&) = default;
};

// The service's evaluation of a typed answer.
struct EvaluateAnswerResult {
    std::int64_t score = 0;
    std::string analysis;

    friend bool operator==(const EvaluateAnswerResult&, const EvaluateAnswerResult&) = default;
};

}  // namespace mivor::ui
