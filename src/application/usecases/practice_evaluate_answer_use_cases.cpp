/*
 * Builds an EvaluateAnswerRequest from the task, its languages, the source phrases and the user's
 * answer, then sends it through the API client and returns the service's response as it came. A
 * failure of the call is caught, logged through warnPracticeServiceFailure and then rethrown as it
 * was.
 */
#include "application/usecases/practice_evaluate_answer_use_cases.h"

#include "application/usecases/practice_service_warnings.h"
#include "protocol/messages/service_messages.h"

#include <exception>
#include <optional>
#include <utility>

namespace mivor::app {

asio::awaitable<practice::v1::EvaluateAnswerResponse> PracticeEvaluateAnswerUseCases::evaluate(
    std::string contentLanguage, std::vector<std::string> cueLanguages,
    std::vector<PracticePhraseText> sourcePhrases, std::string taskLanguage, std::string taskText,
    std::string userAnswer) {
    practice::v1::EvaluateAnswerRequest request;
    request.set_task_text(std::move(taskText));
    request.set_task_language(std::move(taskLanguage));
    request.set_content_language(std::move(contentLanguage));
    for (std::string& language : cueLanguages) {
        request.add_cue_languages(std::move(language));
    }
    for (PracticePhraseText& phrase : sourcePhrases) {
        *request.add_source_phrases() =
            proto::makePhraseEntry({std::move(phrase.content), std::move(phrase.cue)});
    }
    request.set_user_answer(std::move(userAnswer));

    // response is set only when the awaited call returns; when it throws, failure holds the
    // exception instead, so exactly one of the two is set after the try.
    std::optional<practice::v1::EvaluateAnswerResponse> response;
    std::exception_ptr failure;
    try {
        response = co_await m_api.evaluateAnswer(std::move(request));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        warnPracticeServiceFailure(m_logger, "AI answer evaluation", failure);
        std::rethrow_exception(failure);
    }
    // Reached only with response set, since every failure was rethrown above.
    co_return std::move(*response);
}

}  // namespace mivor::app
