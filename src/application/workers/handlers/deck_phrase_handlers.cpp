// The handlers of decks, phrases and review actions. Each maps its request's
// fields to the use case's input, runs the use case through the request
// runner under the request's budget and puts the result into its response;
// the runner sends exactly one response. An error response carries the
// payload defaults of its type (empty lists and maps, zeros, false).
//
// The operations hold references to use cases the worker owns; the worker
// outlives every operation its loop runs.

#include "application/workers/backend_worker.h"

#include "application/usecases/deck_inputs.h"
#include "application/usecases/deck_use_cases.h"
#include "application/usecases/phrase_inputs.h"
#include "application/usecases/phrase_use_cases.h"
#include "application/workers/dto/deck_phrase_dto.h"
#include "core/app_logger.h"
#include "database/rows/deck.h"
#include "database/rows/phrase.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mivor::app {

// --- Decks -------------------------------------------------------------------

void BackendWorker::handle(DeckCreateRequest request) {
    // The use case is fetched once, before the request is moved, and captured by reference. The
    // operation then reaches it without capturing the worker itself.
    DeckUseCases& decks = deckUseCases();
    // The request is moved into the runner. The operation reads it only through the const
    // reference `r` that the runner hands back, so the moved-from parameter is never touched
    // again.
    runner().run(
        std::move(request),
        [&decks](const DeckCreateRequest& r) {
            // Name, source language and target languages fill the input positionally in that
            // order, so reordering the input's fields would silently swap them. The returned deck
            // is moved into the response by the second lambda.
            return decks.create(CreateDeckInput{r.name, r.sourceLanguage, r.targetLanguages});
        },
        [](DeckCreateResponse& response, db::Deck deck) { response.deck = std::move(deck); });
}

void BackendWorker::handle(DeckGetAllRequest request) {
    DeckUseCases& decks = deckUseCases();
    // The request carries nothing the operation reads. The whole deck list comes back as one
    // vector and is moved into the response unchanged.
    runner().run(
        std::move(request), [&decks](const DeckGetAllRequest&) { return decks.getAll(); },
        [](DeckGetAllResponse& response, std::vector<db::Deck> all) {
            response.decks = std::move(all);
        });
}

void BackendWorker::handle(DeckUpdateRequest request) {
    DeckUseCases& decks = deckUseCases();
    // With no filler lambda, the operation's result is discarded and nothing beyond what the
    // runner itself sets goes into the response.
    runner().run(std::move(request), [&decks](const DeckUpdateRequest& r) {
        // All four fields are passed on every update, positionally, in the order UUID, name,
        // source language, target languages.
        decks.update(UpdateDeckInput{r.deckUuid, r.name, r.sourceLanguage, r.targetLanguages});
    });
}

void BackendWorker::handle(DeckDeleteRequest request) {
    DeckUseCases& decks = deckUseCases();
    runner().run(std::move(request), [&decks](const DeckDeleteRequest& r) {
        decks.deleteDeck(DeleteDeckInput{r.deckUuid});
    });
}

// --- Phrases -----------------------------------------------------------------

void BackendWorker::handle(PhraseCreateRequest request) {
    PhraseUseCases& phrases = phraseUseCases();
    runner().run(
        std::move(request),
        [&phrases](const PhraseCreateRequest& r) {
            // The input is built positionally as deck UUID, content, cue; the created phrase is
            // moved into the response below.
            return phrases.create(CreatePhraseInput{r.deckUuid, r.content, r.cue});
        },
        [](PhraseCreateResponse& response, db::Phrase phrase) {
            response.phrase = std::move(phrase);
        });
}

void BackendWorker::handle(PhraseGetByUuidRequest request) {
    PhraseUseCases& phrases = phraseUseCases();
    runner().run(
        std::move(request),
        [&phrases](const PhraseGetByUuidRequest& r) {
            return phrases.getByUuid(GetPhraseByUuidInput{r.phraseUuid});
        },
        // No such phrase is a success without a phrase.
        [](PhraseGetByUuidResponse& response, std::optional<db::Phrase> phrase) {
            response.phrase = std::move(phrase);
        });
}

void BackendWorker::handle(PhraseUpdateRequest request) {
    PhraseUseCases& phrases = phraseUseCases();
    runner().run(std::move(request), [&phrases](const PhraseUpdateRequest& r) {
        // The deck UUID is passed alongside the phrase's own UUID, content and cue, in that
        // positional order.
        phrases.update(UpdatePhraseInput{r.phraseUuid, r.deckUuid, r.content, r.cue});
    });
}

void BackendWorker::handle(PhraseDeleteRequest request) {
    PhraseUseCases& phrases = phraseUseCases();
    runner().run(std::move(request), [&phrases](const PhraseDeleteRequest& r) {
        phrases.deletePhrase(DeletePhraseInput{r.phraseUuid});
    });
}

void BackendWorker::handle(PhraseRecordAnswerRequest request) {
    PhraseUseCases& phrases = phraseUseCases();
    runner().run(std::move(request), [&phrases](const PhraseRecordAnswerRequest& r) {
        // The answer's time is the one the request carries, not a time taken on the worker, and
        // `correct` records whether it was right.
        phrases.recordAnswer(RecordAnswerInput{r.phraseUuid, r.answeredAt, r.correct});
    });
}

void BackendWorker::handle(PhraseSetAnswerCorrectnessRequest request) {
    PhraseUseCases& phrases = phraseUseCases();
    runner().run(std::move(request), [&phrases](const PhraseSetAnswerCorrectnessRequest& r) {
        // The request's answer identifies the recorded answer to change by its timestamp and its
        // current correctness, while `correct` is the new value. Designated initialisers keep the
        // two correctness flags from being swapped.
        phrases.setAnswerCorrectness(SetAnswerCorrectnessInput{
            .phraseUuid = r.phraseUuid,
            .targetTimestamp = r.answer.timestamp,
            .targetCorrect = r.answer.correct,
            .correct = r.correct,
        });
    });
}

void BackendWorker::handle(PhraseCancelAnswerRequest request) {
    PhraseUseCases& phrases = phraseUseCases();
    runner().run(std::move(request), [&phrases](const PhraseCancelAnswerRequest& r) {
        // Every sender gives 0 hours: the phrase is due again now. Other
        // hours postpone it from now, as a cancellation with postponement.
        if (r.hours == 0.0) {
            phrases.cancelAnswer(CancelAnswerInput{r.phraseUuid, r.answer});
        } else {
            // Any value other than exactly 0.0 lands here. For example, hours 2.5 builds the same
            // input that a PhraseCancelAndPostponeRequest with 2.5 would, and a tiny non-zero
            // value such as 0.0001 also postpones.
            phrases.cancelAndPostpone(CancelAndPostponeInput{r.phraseUuid, r.answer, r.hours});
        }
    });
}

void BackendWorker::handle(PhraseCancelAndPostponeRequest request) {
    PhraseUseCases& phrases = phraseUseCases();
    runner().run(std::move(request), [&phrases](const PhraseCancelAndPostponeRequest& r) {
        // Unlike the cancel above, this always takes the postponing path, even when hours is 0.
        phrases.cancelAndPostpone(CancelAndPostponeInput{r.phraseUuid, r.answer, r.hours});
    });
}

void BackendWorker::handle(PhrasePostponeRequest request) {
    PhraseUseCases& phrases = phraseUseCases();
    runner().run(std::move(request), [&phrases](const PhrasePostponeRequest& r) {
        // Only the UUID and the hours are passed. Unpostponing below needs the UUID alone.
        phrases.postpone(PostponeInput{r.phraseUuid, r.hours});
    });
}

void BackendWorker::handle(PhraseUnpostponeRequest request) {
    PhraseUseCases& phrases = phraseUseCases();
    runner().run(std::move(request), [&phrases](const PhraseUnpostponeRequest& r) {
        phrases.unpostpone(UnpostponeInput{r.phraseUuid});
    });
}

// --- Review figures and maintenance -------------------------------------------

void BackendWorker::handle(DeckGetLatestAnswersRequest request) {
    DeckUseCases& decks = deckUseCases();
    runner().run(
        std::move(request),
        [&decks](const DeckGetLatestAnswersRequest& r) {
            // The limit is passed through as given. The output holds the answers and the phrases
            // they refer to, which are moved into two separate response fields.
            return decks.getLatestAnswers(GetLatestAnswersInput{r.deckUuid, r.limit});
        },
        [](DeckGetLatestAnswersResponse& response, GetLatestAnswersOutput latest) {
            response.answers = std::move(latest.answers);
            response.phrasesByUuid = std::move(latest.phrases);
        });
}

void BackendWorker::handle(DeckGetPhrasesForReviewRequest request) {
    DeckUseCases& decks = deckUseCases();
    runner().run(
        std::move(request),
        [&decks](const DeckGetPhrasesForReviewRequest& r) {
            // Only the deck UUID is needed; the use case decides which phrases are due, and that
            // list is the whole payload.
            return decks.getPhrasesForReview(GetPhrasesForReviewInput{r.deckUuid});
        },
        [](DeckGetPhrasesForReviewResponse& response, std::vector<db::Phrase> due) {
            response.phrases = std::move(due);
        });
}

void BackendWorker::handle(DeckGetPhraseCountsRequest request) {
    DeckUseCases& decks = deckUseCases();
    runner().run(
        std::move(request),
        [&decks](const DeckGetPhraseCountsRequest& r) {
            // The list of deck UUIDs goes to the use case directly, with no input struct, and the
            // resulting map is moved whole into the response.
            return decks.getPhraseCounts(r.deckUuids);
        },
        [](DeckGetPhraseCountsResponse& response, std::map<std::string, std::int64_t> counts) {
            response.counts = std::move(counts);
        });
}

void BackendWorker::handle(DeckGetLearnedPhraseQuantitiesRequest request) {
    DeckUseCases& decks = deckUseCases();
    runner().run(
        std::move(request),
        [&decks](const DeckGetLearnedPhraseQuantitiesRequest& r) {
            // Same shape as the counts above, but the values are doubles rather than integers.
            return decks.getLearnedPhraseQuantities(r.deckUuids);
        },
        [](DeckGetLearnedPhraseQuantitiesResponse& response,
           std::map<std::string, double> quantities) {
            response.quantities = std::move(quantities);
        });
}

void BackendWorker::handle(DeckGetQuickStatsRequest request) {
    DeckUseCases& decks = deckUseCases();
    runner().run(
        std::move(request),
        [&decks](const DeckGetQuickStatsRequest& r) {
            return decks.getQuickStats(GetQuickStatsInput{r.deckUuid});
        },
        [](DeckGetQuickStatsResponse& response, QuickStatsOutput stats) {
            // Only these two figures of the stats output are copied; anything else the output
            // holds is dropped.
            response.dueCount = stats.dueCount;
            response.answeredToday = stats.answeredToday;
        });
}

void BackendWorker::handle(DeckDetectNextRepeatAtDiscrepancyRequest request) {
    DeckUseCases& decks = deckUseCases();
    // The logger is captured as well because both the discrepancy check and the recalculation take
    // it as an argument.
    core::AppLogger& log = logger();
    runner().run(
        std::move(request),
        [&decks, &log](const DeckDetectNextRepeatAtDiscrepancyRequest& r) {
            // The single boolean result is the response's whole payload.
            return decks.detectNextRepeatAtDiscrepancy(
                DetectNextRepeatAtDiscrepancyInput{r.deckUuid}, log);
        },
        [](DeckDetectNextRepeatAtDiscrepancyResponse& response, bool discrepancy) {
            response.discrepancy = discrepancy;
        });
}

void BackendWorker::handle(DeckRecalculateNextRepeatAtRequest request) {
    DeckUseCases& decks = deckUseCases();
    core::AppLogger& log = logger();
    runner().run(
        std::move(request),
        // Returns the use case's coroutine, which yields between its batches
        // so that other requests run meanwhile.
        [&decks, &log](const DeckRecalculateNextRepeatAtRequest& r) {
            return decks.recalculateNextRepeatAt(RecalculateNextRepeatAtInput{r.deckUuid}, log);
        },
        [](DeckRecalculateNextRepeatAtResponse& response, RecalculateNextRepeatAtOutput output) {
            // Only the count of updated phrases from the output reaches the response.
            response.updatedCount = output.updatedCount;
        });
}

void BackendWorker::handle(DeckPredictMinRepsRequest request) {
    DeckUseCases& decks = deckUseCases();
    runner().run(
        std::move(request),
        [&decks](const DeckPredictMinRepsRequest& r) {
            // The horizon in hours goes through unchanged; the predicted minimum is a 64-bit
            // count.
            return decks.predictMinRepsForDeck(
                PredictMinRepsForDeckInput{r.deckUuid, r.horizonHours});
        },
        [](DeckPredictMinRepsResponse& response, std::int64_t minReps) {
            response.minReps = minReps;
        });
}

// --- Bulk operations -----------------------------------------------------------

void BackendWorker::handle(PhraseBulkCreateRequest request) {
    PhraseUseCases& phrases = phraseUseCases();
    runner().run(std::move(request), [&phrases](const PhraseBulkCreateRequest& r) {
        // Every phrase in the request goes into one use case call, and nothing from it is reported
        // back in the response.
        phrases.bulkCreate(BulkCreatePhrasesInput{r.deckUuid, r.phrases});
    });
}

void BackendWorker::handle(PhraseBulkCancelAnswersRequest request) {
    PhraseUseCases& phrases = phraseUseCases();
    runner().run(std::move(request), [&phrases](const PhraseBulkCancelAnswersRequest& r) {
        // The request's items are handed over as one list; each names an answer to cancel.
        phrases.bulkCancelAnswers(BulkCancelAnswersInput{r.items});
    });
}

void BackendWorker::handle(PhraseBulkDeleteRequest request) {
    PhraseUseCases& phrases = phraseUseCases();
    runner().run(std::move(request), [&phrases](const PhraseBulkDeleteRequest& r) {
        // All UUIDs are deleted in one call, with no count returned.
        phrases.bulkDeletePhrases(BulkDeletePhrasesInput{r.phraseUuids});
    });
}

void BackendWorker::handle(PhraseBulkMoveRequest request) {
    PhraseUseCases& phrases = phraseUseCases();
    runner().run(
        std::move(request),
        [&phrases](const PhraseBulkMoveRequest& r) {
            // The phrases and their target deck go in together; only the moved count from the
            // output is reported.
            return phrases.bulkMovePhrasesDeck(
                BulkMovePhrasesDeckInput{r.phraseUuids, r.targetDeckUuid});
        },
        [](PhraseBulkMoveResponse& response, BulkMovePhrasesDeckOutput output) {
            response.movedCount = output.movedCount;
        });
}

}  // namespace mivor::app
