// The handlers of settings, option records, the phrase list and the phrase
// search. Each runs its use case through the request runner and puts the
// result into its response; an error response carries its type's payload
// defaults ("eng" for the task language, 1 and 3 for the phrase range,
// everything else absent) and, for a search, the request's tag.
//
// The phrase search is the one operation that is stopped rather than left to
// finish: its statements stop at the end of the request's budget, so that a
// slow pattern cannot hold up the requests behind it on the worker's thread.

#include "application/workers/backend_worker.h"

#include "application/usecases/phrase_inputs.h"
#include "application/usecases/phrase_use_cases.h"
#include "application/usecases/repeat_use_cases.h"
#include "application/usecases/search_inputs.h"
#include "application/usecases/search_use_cases.h"
#include "application/usecases/settings_use_cases.h"
#include "application/workers/dto/settings_dto.h"
#include "core/async/with_budget.h"
#include "core/clock.h"
#include "core/config.h"
#include "database/rows/orientation_lock_mode.h"
#include "database/search_deadline.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>

namespace mivor::app {

namespace {

// The end of a search's budget on the worker's clock, failing with the
// budget's own time-out, so a stopped search answers exactly as a spent
// budget does. None for a budget below 1 (no limit).
std::optional<db::SearchDeadline> searchDeadline(const core::Clock& clock,
                                                 const std::string& requestId,
                                                 std::int64_t timeoutMs) {
    // A budget of 0 or a negative one, for example -5, means no limit, so the search runs without
    // a deadline.
    if (timeoutMs < 1) {
        return std::nullopt;
    }
    // The current time is read once, so the deadline and the overflow check below use the same
    // instant.
    const core::UtcMicros now = clock.now();
    // The budget is converted by the same helper the request budgets use, so both measure the same
    // span.
    const std::int64_t budget = core::async::detail::budgetMicros(timeoutMs);
    constexpr core::UtcMicros kLatest = std::numeric_limits<core::UtcMicros>::max();
    // A saturating sum: when now plus the budget would pass the type's maximum, the deadline is
    // clamped to that maximum instead of overflowing. For example, with now at max minus 10 and a
    // budget of 50, the deadline is max.
    const core::UtcMicros at = budget > kLatest - now ? kLatest : now + budget;
    // The deadline carries the time-out built from the request's id and its budget in
    // milliseconds.
    return db::SearchDeadline{at, core::async::detail::budgetTimeout(requestId, timeoutMs)};
}

}  // namespace

// --- Settings --------------------------------------------------------------------

void BackendWorker::handle(SettingsLoadConfigRequest request) {
    // The loaded config is moved whole into the response.
    SettingsUseCases& settings = settingsUseCases();
    runner().run(
        std::move(request),
        [&settings](const SettingsLoadConfigRequest&) { return settings.loadConfig(); },
        [](SettingsLoadConfigResponse& response, core::Config config) {
            response.config = std::move(config);
        });
}

// The lambda returns nothing, so the response reports only whether the email was saved.
void BackendWorker::handle(SettingsSaveEmailRequest request) {
    SettingsUseCases& settings = settingsUseCases();
    runner().run(std::move(request),
                 [&settings](const SettingsSaveEmailRequest& r) { settings.saveEmail(r.email); });
}

void BackendWorker::handle(SettingsClearRequest request) {
    SettingsUseCases& settings = settingsUseCases();
    runner().run(std::move(request),
                 [&settings](const SettingsClearRequest&) { settings.clearSettings(); });
}

// An absent deck id is passed on as absent; the response does not replace it with an empty string.
void BackendWorker::handle(SettingsGetLastUsedDeckUuidRequest request) {
    SettingsUseCases& settings = settingsUseCases();
    runner().run(
        std::move(request),
        [&settings](const SettingsGetLastUsedDeckUuidRequest&) {
            return settings.getLastUsedDeckUuid();
        },
        [](SettingsGetLastUsedDeckUuidResponse& response, std::optional<std::string> deckUuid) {
            response.deckUuid = std::move(deckUuid);
        });
}

void BackendWorker::handle(SettingsSaveLastUsedDeckUuidRequest request) {
    SettingsUseCases& settings = settingsUseCases();
    runner().run(std::move(request), [&settings](const SettingsSaveLastUsedDeckUuidRequest& r) {
        settings.saveLastUsedDeckUuid(r.deckUuid);
    });
}

// The optional is copied as it is, so the main side can tell an unset night mode from a saved
// false.
void BackendWorker::handle(SettingsGetNightModeRequest request) {
    SettingsUseCases& settings = settingsUseCases();
    runner().run(
        std::move(request),
        [&settings](const SettingsGetNightModeRequest&) { return settings.getNightMode(); },
        [](SettingsGetNightModeResponse& response, std::optional<bool> nightMode) {
            response.nightMode = nightMode;
        });
}

void BackendWorker::handle(SettingsSaveNightModeRequest request) {
    SettingsUseCases& settings = settingsUseCases();
    runner().run(std::move(request), [&settings](const SettingsSaveNightModeRequest& r) {
        settings.saveNightMode(r.nightMode);
    });
}

// Unlike night mode, the lock mode is always a value, never absent.
void BackendWorker::handle(SettingsGetOrientationLockModeRequest request) {
    SettingsUseCases& settings = settingsUseCases();
    runner().run(
        std::move(request),
        [&settings](const SettingsGetOrientationLockModeRequest&) {
            return settings.getOrientationLockMode();
        },
        [](SettingsGetOrientationLockModeResponse& response, db::OrientationLockMode mode) {
            response.mode = mode;
        });
}

// The language is read per deck, by the same settings call the practice task handlers use.
void BackendWorker::handle(SettingsGetPracticeTaskLanguageRequest request) {
    SettingsUseCases& settings = settingsUseCases();
    runner().run(
        std::move(request),
        [&settings](const SettingsGetPracticeTaskLanguageRequest& r) {
            return settings.getPracticeTaskLanguage(r.deckUuid);
        },
        [](SettingsGetPracticeTaskLanguageResponse& response, std::string language) {
            response.language = std::move(language);
        });
}

// The practice generation and evaluation handlers read this value again when they next run.
void BackendWorker::handle(SettingsSavePracticeTaskLanguageRequest request) {
    SettingsUseCases& settings = settingsUseCases();
    runner().run(std::move(request), [&settings](const SettingsSavePracticeTaskLanguageRequest& r) {
        settings.savePracticeTaskLanguage(r.deckUuid, r.language);
    });
}

// The range's two bounds are copied into separate fields of the response.
void BackendWorker::handle(SettingsGetPracticePhraseRangeRequest request) {
    SettingsUseCases& settings = settingsUseCases();
    runner().run(
        std::move(request),
        [&settings](const SettingsGetPracticePhraseRangeRequest& r) {
            return settings.getPracticePhraseRange(r.deckUuid);
        },
        [](SettingsGetPracticePhraseRangeResponse& response, PracticePhraseRange range) {
            response.min = range.min;
            response.max = range.max;
        });
}

void BackendWorker::handle(SettingsSavePracticePhraseRangeRequest request) {
    SettingsUseCases& settings = settingsUseCases();
    runner().run(std::move(request), [&settings](const SettingsSavePracticePhraseRangeRequest& r) {
        // The bounds share a type, so a swap would compile: name each.
        settings.savePracticePhraseRange(r.deckUuid, /*min=*/r.min, /*max=*/r.max);
    });
}

// --- Option records ----------------------------------------------------------------

void BackendWorker::handle(AddedPhrasesOptionsLoadRequest request) {
    // The options are moved out of the output into the response.
    PhraseUseCases& phrases = phraseUseCases();
    runner().run(
        std::move(request),
        [&phrases](const AddedPhrasesOptionsLoadRequest&) { return phrases.loadOptions(); },
        [](AddedPhrasesOptionsLoadResponse& response, AddedPhrasesOptionsLoadOutput output) {
            response.options = std::move(output.options);
        });
}

void BackendWorker::handle(AddedPhrasesOptionsSaveRequest request) {
    PhraseUseCases& phrases = phraseUseCases();
    runner().run(std::move(request), [&phrases](const AddedPhrasesOptionsSaveRequest& r) {
        // The request is const here, so its options are copied into the input rather than moved.
        phrases.saveOptions(AddedPhrasesOptionsSaveInput{r.options});
    });
}

void BackendWorker::handle(RepeatOptionsLoadRequest request) {
    RepeatUseCases& repeat = repeatUseCases();
    runner().run(
        std::move(request),
        [&repeat](const RepeatOptionsLoadRequest&) { return repeat.loadOptions(); },
        [](RepeatOptionsLoadResponse& response, RepeatOptionsLoadOutput output) {
            response.options = std::move(output.options);
        });
}

void BackendWorker::handle(RepeatOptionsSaveRequest request) {
    RepeatUseCases& repeat = repeatUseCases();
    runner().run(std::move(request), [&repeat](const RepeatOptionsSaveRequest& r) {
        repeat.saveOptions(RepeatOptionsSaveInput{r.options});
    });
}

void BackendWorker::handle(SearchOptionsLoadRequest request) {
    SearchUseCases& search = searchUseCases();
    runner().run(
        std::move(request),
        [&search](const SearchOptionsLoadRequest&) { return search.loadOptions(); },
        [](SearchOptionsLoadResponse& response, SearchOptionsLoadOutput output) {
            response.options = std::move(output.options);
        });
}

void BackendWorker::handle(SearchOptionsSaveRequest request) {
    SearchUseCases& search = searchUseCases();
    runner().run(std::move(request), [&search](const SearchOptionsSaveRequest& r) {
        search.saveOptions(SearchOptionsSaveInput{r.options});
    });
}

// --- Phrase list and phrase search -----------------------------------------------

void BackendWorker::handle(PhraseListByDeckRequest request) {
    // The fourth input field asks for the total; the fill step receives the request as well, to
    // check the same flag.
    PhraseUseCases& phrases = phraseUseCases();
    runner().run(
        std::move(request),
        [&phrases](const PhraseListByDeckRequest& r) {
            return phrases.listByDeck(
                ListByDeckInput{r.deckUuid, r.unansweredOnly, r.page, r.includeTotalCount});
        },
        [](PhraseListByDeckResponse& response, ListByDeckOutput output,
           const PhraseListByDeckRequest& r) {
            response.phrases = std::move(output.phrases);
            // Without the flag, the total count is left at the response's default even if the
            // output carries one.
            if (r.includeTotalCount) {
                response.totalCount = output.totalCount;
            }
        });
}

// The worker's clock is captured by reference and read inside the lambda, so the budget is counted
// from when the search starts to run.
void BackendWorker::handle(SearchPhrasesRequest request) {
    SearchUseCases& search = searchUseCases();
    const core::Clock& workerClock = clock();
    runner().run(
        std::move(request),
        [&search, &workerClock](const SearchPhrasesRequest& r) {
            // The search receives its input plus an optional deadline; with no deadline its
            // statements are not stopped.
            return search.search(
                SearchPhrasesInput{r.deckUuid, r.query, r.options, r.page, r.includeTotalCount},
                searchDeadline(workerClock, r.requestId, r.timeoutMs));
        },
        [](SearchPhrasesResponse& response, SearchPhrasesOutput output,
           const SearchPhrasesRequest& r) {
            response.phrases = std::move(output.phrases);
            if (r.includeTotalCount) {
                response.totalCount = output.totalCount;
            }
            // The tag is copied on success so that the sender can match the answer to its query.
            response.queryTag = r.queryTag;
        },
        // The sender tells a stale answer by its tag, also a failed one.
        [](SearchPhrasesResponse& response, const SearchPhrasesRequest& r) {
            response.queryTag = r.queryTag;
        });
}

}  // namespace mivor::app
