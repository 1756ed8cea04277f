// The handlers of the practice screen: phrase selection, tasks and
// evaluations written by the service, the online probe and the options.
//
// Generation and evaluation ask the service in the deck's task language,
// read from the settings at the start of the operation (so a language saved
// just before takes effect) and checked against the request's languages by
// resolveTaskLanguage.

#include "application/workers/backend_worker.h"

#include "application/usecases/practice_evaluate_answer_use_cases.h"
#include "application/usecases/practice_generate_task_use_cases.h"
#include "application/usecases/practice_use_cases.h"
#include "application/usecases/settings_use_cases.h"
#include "application/workers/connectivity_probe.h"
#include "application/workers/practice_task_language_resolver.h"

#include <string>
#include <utility>
#include <vector>

namespace mivor::app {

namespace {

// Answers at once, without the runner, that the request's use cases are
// missing.
template <WorkerRequest Request>
void refuseUnavailable(const BackendWorker& worker, const Request& request, const char* text) {
    // Only the id, the failure flag and the given text are set; every other field of the response
    // keeps its type's default, and the request is read, not moved, so it stays with the caller.
    worker.sendToMain(
        ResponseOf<Request>{.requestId = request.requestId, .success = false, .error = text});
}

// Looks up the deck's saved task language and passes it, with the content and cue languages, to
// resolveTaskLanguage, whose result is returned as it is.
std::string taskLanguageFor(SettingsUseCases& settings, const std::string& deckUuid,
                            const std::string& contentLanguage,
                            const std::vector<std::string>& cueLanguages) {
    return resolveTaskLanguage(contentLanguage, cueLanguages,
                               settings.getPracticeTaskLanguage(deckUuid));
}

// The host is taken by value, so the coroutine frame owns its copy while the probe is suspended;
// the logger is only borrowed and must outlive the probe.
asio::awaitable<bool> probeOnline(core::AppLogger& logger, std::string host) {
    const bool online = co_await checkDeviceOnline(std::move(host));
    // Only the offline outcome is logged, at debug level; an online device is reported without a
    // log line.
    if (!online) {
        logger.debug("PracticeCheckDeviceOnline: device offline");
    }
    co_return online;
}

// The fill step shared by the fetch, entry and draw handlers; the output is taken by value so its
// phrase list can be moved rather than copied.
void fillPhrases(PracticeSelectPhrasesResponse& response, PracticeSelectPhrasesOutput output) {
    response.phrases = std::move(output.phrases);
}

// The fill step shared by the single and the multi task generation, whose use cases both answer
// with the task's text.
void fillTask(PracticeGenerateTaskResponse& response, std::string task) {
    response.task = std::move(task);
}

// Error texts of the refusals sent when a use case object is absent.
constexpr const char* kGenerateUnavailable = "PracticeGenerateTaskUseCases not available";
constexpr const char* kEvaluateUnavailable = "PracticeEvaluateAnswerUseCases not available";

}  // namespace

// The use case object is captured by reference, so it must outlive the run; the request's deck and
// phrase ids go to the use case unchanged.
void BackendWorker::handle(PracticeFetchByUuidsRequest request) {
    PracticeUseCases& practice = practiceUseCases();
    runner().run(
        std::move(request),
        [&practice](const PracticeFetchByUuidsRequest& current) {
            return practice.fetchByUuids(current.deckUuid, current.phraseUuids);
        },
        fillPhrases);
}

// The saved phrase ids and the min and max phrase counts of the request are copied field by field
// into the use case's input.
void BackendWorker::handle(PracticeResolveOnEntryRequest request) {
    PracticeUseCases& practice = practiceUseCases();
    runner().run(
        std::move(request),
        [&practice](const PracticeResolveOnEntryRequest& current) {
            return practice.resolveOnEntry(PracticeResolveOnEntryInput{
                .deckUuid = current.deckUuid,
                .savedPhraseUuids = current.savedPhraseUuids,
                .minPhraseCount = current.minPhraseCount,
                .maxPhraseCount = current.maxPhraseCount,
            });
        },
        fillPhrases);
}

// Same shape as the entry handler, but the ids are the phrases to leave out of the draw, not ones
// to restore.
void BackendWorker::handle(PracticeDrawMultiNextRequest request) {
    PracticeUseCases& practice = practiceUseCases();
    runner().run(
        std::move(request),
        [&practice](const PracticeDrawMultiNextRequest& current) {
            return practice.drawMultiNext(PracticeDrawMultiNextInput{
                .deckUuid = current.deckUuid,
                .excludedPhraseUuids = current.excludedPhraseUuids,
                .minPhraseCount = current.minPhraseCount,
                .maxPhraseCount = current.maxPhraseCount,
            });
        },
        fillPhrases);
}

// The null check comes before the runner, so a missing generator answers at once with the refusal
// and no work is queued; the request is still intact at that point, which is why refuseUnavailable
// can read its id.
void BackendWorker::handle(PracticeGenerateTaskRequest request) {
    PracticeGenerateTaskUseCases* generator = practiceGenerateTaskUseCases();
    if (generator == nullptr) {
        refuseUnavailable(*this, request, kGenerateUnavailable);
        return;
    }
    SettingsUseCases& settings = settingsUseCases();
    // The generator is captured as a pointer copy and the settings by reference; both must stay
    // alive until the run ends.
    runner().run(
        std::move(request),
        [generator, &settings](const PracticeGenerateTaskRequest& current) {
            // The task language is resolved first and moved into the call, after the content, its
            // language, the cue and the cue languages.
            std::string taskLanguage = taskLanguageFor(
                settings, current.deckUuid, current.contentLanguage, current.cueLanguages);
            return generator->generate(current.content, current.contentLanguage, current.cue,
                                       current.cueLanguages, std::move(taskLanguage));
        },
        fillTask);
}

// The multi-phrase variant takes the list of phrases in place of one content and cue, and uses the
// generator's generateMulti.
void BackendWorker::handle(PracticeGenerateMultiTaskRequest request) {
    PracticeGenerateTaskUseCases* generator = practiceGenerateTaskUseCases();
    if (generator == nullptr) {
        refuseUnavailable(*this, request, kGenerateUnavailable);
        return;
    }
    SettingsUseCases& settings = settingsUseCases();
    runner().run(
        std::move(request),
        [generator, &settings](const PracticeGenerateMultiTaskRequest& current) {
            std::string taskLanguage = taskLanguageFor(
                settings, current.deckUuid, current.contentLanguage, current.cueLanguages);
            return generator->generateMulti(current.contentLanguage, current.cueLanguages,
                                            current.phrases, std::move(taskLanguage));
        },
        fillTask);
}

// The evaluator is checked the same way as the generator; its own refusal text names the
// evaluation use cases.
void BackendWorker::handle(PracticeEvaluateAnswerRequest request) {
    PracticeEvaluateAnswerUseCases* evaluator = practiceEvaluateAnswerUseCases();
    if (evaluator == nullptr) {
        refuseUnavailable(*this, request, kEvaluateUnavailable);
        return;
    }
    SettingsUseCases& settings = settingsUseCases();
    runner().run(
        std::move(request),
        [evaluator, &settings](const PracticeEvaluateAnswerRequest& current) {
            std::string taskLanguage = taskLanguageFor(
                settings, current.deckUuid, current.contentLanguage, current.cueLanguages);
            return evaluator->evaluate(current.contentLanguage, current.cueLanguages,
                                       current.sourcePhrases, std::move(taskLanguage),
                                       current.taskText, current.userAnswer);
        },
        [](PracticeEvaluateAnswerResponse& response,
           const practice::v1::EvaluateAnswerResponse& evaluation) {
            // Only the score and the analysis are copied from the service's evaluation; any other
            // field it carries is not passed on.
            response.score = evaluation.score();
            response.analysis = evaluation.analysis();
        });
}

// The probe host is copied out of the tuning when the handler runs and moved into the lambda, so a
// later change to the tuning does not reach an already queued probe.
void BackendWorker::handle(PracticeCheckDeviceOnlineRequest request) {
    core::AppLogger& log = logger();
    std::string host = tuning().probeHost;
    runner().run(
        std::move(request),
        [&log, host = std::move(host)](const PracticeCheckDeviceOnlineRequest& /*current*/) {
            // The lambda is const, so its captured host is copied again into probeOnline's
            // by-value parameter on each call.
            return probeOnline(log, host);
        },
        [](PracticeCheckDeviceOnlineResponse& response, bool online) { response.online = online; });
}

void BackendWorker::handle(PracticeOptionsLoadRequest request) {
    PracticeUseCases& practice = practiceUseCases();
    runner().run(
        std::move(request),
        [&practice](const PracticeOptionsLoadRequest& /*current*/) {
            return practice.loadOptions();
        },
        [](PracticeOptionsLoadResponse& response, PracticeOptionsLoadOutput output) {
            response.options = std::move(output.options);
        });
}

// The lambda returns nothing and no fill step is given, so the response reports only whether the
// save succeeded.
void BackendWorker::handle(PracticeOptionsSaveRequest request) {
    PracticeUseCases& practice = practiceUseCases();
    runner().run(std::move(request), [&practice](const PracticeOptionsSaveRequest& current) {
        practice.saveOptions(PracticeOptionsSaveInput{.options = current.options});
    });
}

}  // namespace mivor::app
