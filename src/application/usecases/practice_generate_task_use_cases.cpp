/*
 * Builds the service's task-generation request for one phrase (generate) or for several
 * (generateMulti), awaits the matching API client call and returns only the task text of the
 * response. Both paths handle failure the same way. The exception is captured, logged once under
 * kSubject by warnPracticeServiceFailure and rethrown unchanged, so callers still see the client's
 * own exception types.
 */
#include "application/usecases/practice_generate_task_use_cases.h"

#include "application/usecases/practice_service_warnings.h"
#include "protocol/messages/service_messages.h"

#include <exception>
#include <optional>
#include <utility>

namespace mivor::app {

namespace {

// One subject serves both calls, so single and multi requests leave warnings that read alike.
constexpr const char* kSubject = "AI task generation";

}  // namespace

asio::awaitable<std::string> PracticeGenerateTaskUseCases::generate(
    std::string content, std::string contentLanguage, std::string cue,
    std::vector<std::string> cueLanguages, std::string taskLanguage) {
    practice::v1::GenerateTaskRequest request;
    request.set_content(std::move(content));
    // An empty cue leaves the field unset rather than setting it to an empty text.
    if (!cue.empty()) {
        request.set_cue(std::move(cue));
    }
    request.set_content_language(std::move(contentLanguage));
    for (std::string& language : cueLanguages) {
        request.add_cue_languages(std::move(language));
    }
    request.set_task_language(std::move(taskLanguage));

    // Set only when the call returns; otherwise failure holds the exception, so response is
    // dereferenced below only after success.
    std::optional<practice::v1::GenerateTaskResponse> response;
    std::exception_ptr failure;
    try {
        response = co_await m_api.generatePracticeTask(std::move(request));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        warnPracticeServiceFailure(m_logger, kSubject, failure);
        std::rethrow_exception(failure);
    }
    co_return response->task();
}

asio::awaitable<std::string> PracticeGenerateTaskUseCases::generateMulti(
    std::string contentLanguage, std::vector<std::string> cueLanguages,
    std::vector<PracticePhraseText> phrases, std::string taskLanguage) {
    practice::v1::GenerateTaskMultiRequest request;
    // Phrases keep their input order in the request; content and cue are moved out of the method's
    // own copy of the vector.
    for (PracticePhraseText& phrase : phrases) {
        *request.add_phrases() =
            proto::makePhraseEntry({std::move(phrase.content), std::move(phrase.cue)});
    }
    request.set_content_language(std::move(contentLanguage));
    for (std::string& language : cueLanguages) {
        request.add_cue_languages(std::move(language));
    }
    request.set_task_language(std::move(taskLanguage));

    std::optional<practice::v1::GenerateTaskResponse> response;
    std::exception_ptr failure;
    try {
        response = co_await m_api.generatePracticeTaskMulti(std::move(request));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        warnPracticeServiceFailure(m_logger, kSubject, failure);
        std::rethrow_exception(failure);
    }
    // The multi call answers with the same response type as the single one, so the result is again
    // just its task text.
    co_return response->task();
}

}  // namespace mivor::app
