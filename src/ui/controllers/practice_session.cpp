/*
 * Builds and checks the task plaques shown with a practice draw. The plaque list is either empty
 * or has a generated-task plaque at its front, and these helpers only ever look at or replace that
 * front element. Index 5 of the fixed prompts uses an em dash written as an escape.
 */
#include "ui/controllers/practice_session.h"

#include "core/errors.h"

#include <utility>

namespace mivor::ui {

// The dash of indexes 5 and 8 is an em dash; the inner quotation marks of 5
// and 6 are part of the texts.
const std::array<const char*, 10> kPracticeTaskTexts = {
    "Imagine a situation where you could use this in real life, adapting slightly if needed.",
    "Change the situation to a different place.",
    "Change the situation to a different time.",
    "Replace one word, keeping the rest the same.",
    "Add a time reference.",
    "Extend it by adding more information \u2014 \"also\", \"and\", \"as well\", etc.",
    "Add a comparison using \"like\", \"as\", or similar.",
    "Turn it into a two-line dialogue.",
    "Turn it into a question \u2014 or answer it, if it is already a question.",
    "Think of how you could have used this yesterday, modifying slightly if needed.",
};

AiTaskPlaque::AiTaskPlaque(AiTaskStatus status, std::optional<std::string> task)
    : m_status(status), m_task(std::move(task)) {
    // A loading or failed plaque may carry a task or not, but a ready one must have one. That lets
    // readers of a ready plaque dereference task() without checking it.
    if (m_status == AiTaskStatus::ready && !m_task) {
        throw core::ArgumentError("task must be non-null when status is ready");
    }
}

const AiTaskPlaque* firstAiPlaque(const std::vector<TaskPlaque>& plaques) {
    // An empty list or a fixed prompt at the front both give null, so callers need no separate
    // empty check.
    return plaques.empty() ? nullptr : std::get_if<AiTaskPlaque>(&plaques.front());
}

bool isAiPlaquePending(const std::vector<TaskPlaque>& plaques) {
    const AiTaskPlaque* first = firstAiPlaque(plaques);
    return first != nullptr && first->status() == AiTaskStatus::loading;
}

// The list is taken by value and handed back, so the caller's list is left alone. On an empty list
// nothing is inserted, so `plaque` is dropped.
std::vector<TaskPlaque> withFirstPlaque(std::vector<TaskPlaque> plaques, TaskPlaque plaque) {
    if (!plaques.empty()) {
        plaques.front() = std::move(plaque);
    }
    return plaques;
}

}  // namespace mivor::ui
