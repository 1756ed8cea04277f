// The phrase editor's requests in the screen-test model of the worker: one
// phrase whose history lives in the phrase, as the worker keeps it.

#include "screen_world.h"

#include "core/answer_history.h"

#include <algorithm>

namespace mivor::test {

// Rebuilds the stored history from `history`, re-making each answer with the editor phrase's own
// uuid, so the encoded history belongs to this phrase whatever phrase the given answers named. The
// order given is kept. lastAnsweredAt takes the last entry's timestamp, which need not be the
// latest one, and an empty history clears it.
void ScreenWorld::setEditorHistory(const std::vector<core::Answer>& history) {
    std::vector<core::Answer> owned;
    for (const core::Answer& given : history) {
        owned.emplace_back(given.timestamp, given.correct, editorPhrase.phraseUuid);
    }
    editorPhrase.answers = core::encodeAnswerHistory(owned);
    editorPhrase.lastAnsweredAt = owned.empty() ? std::nullopt : std::optional(owned.back().timestamp);
}

// Decodes the phrase's encoded answers using its lastAnsweredAt and uuid. The cancel, correctness
// and record requests all read through this and write back through setEditorHistory, so each
// change re-encodes the whole history.
std::vector<core::Answer> ScreenWorld::editorHistory() const {
    return core::decodeAnswerHistory(editorPhrase.answers, editorPhrase.lastAnsweredAt,
                                     {std::nullopt, editorPhrase.phraseUuid});
}

bool ScreenWorld::respondEditor(const app::ToWorker& request, app::FromWorker& response) {
    // A request concerns the editor phrase only when the phrase has a uuid and it matches. With an
    // empty uuid every editor request falls through to false.
    const auto about = [this](const std::string& phraseUuid) {
        return !editorPhrase.phraseUuid.empty() && phraseUuid == editorPhrase.phraseUuid;
    };
    if (const auto* byUuid = request.getIf<app::PhraseGetByUuidRequest>(); byUuid && about(byUuid->phraseUuid)) {
        response.get<app::PhraseGetByUuidResponse>().phrase = editorPhrase;
    } else if (const auto* cancel = request.getIf<app::PhraseCancelAnswerRequest>();
               cancel && about(cancel->phraseUuid)) {
        std::vector<core::Answer> history = editorHistory();
        // Matches on both timestamp and correctness, and only the first match is erased, so of two
        // identical answers one stays.
        const auto found = std::find_if(history.begin(), history.end(), [cancel](const core::Answer& a) {
            return a.timestamp == cancel->answer.timestamp && a.correct == cancel->answer.correct;
        });
        if (found == history.end()) {
            // An answer the history lacks gets a failure response, yet the request still counts as
            // handled.
            response = ScriptedBackendClient::failureFor(request, kNoMatchingAnswer);
            return true;
        }
        history.erase(found);
        setEditorHistory(history);
    } else if (const auto* flip = request.getIf<app::PhraseSetAnswerCorrectnessRequest>();
               flip && about(flip->phraseUuid)) {
        std::vector<core::Answer> history = editorHistory();
        // Unlike cancel, this matches on timestamp alone and changes every answer at that time.
        // When none matches it still succeeds, and the history is rewritten unchanged.
        for (core::Answer& held : history) {
            if (held.timestamp == flip->answer.timestamp) {
                held.correct = flip->correct;
            }
        }
        setEditorHistory(history);
    } else if (const auto* update = request.getIf<app::PhraseUpdateRequest>(); update && about(update->phraseUuid)) {
        // Only these three fields change; the answers and lastAnsweredAt are left as they were.
        editorPhrase.content = update->content;
        editorPhrase.cue = update->cue;
        editorPhrase.deckUuid = update->deckUuid;
    } else if (const auto* record = request.getIf<app::PhraseRecordAnswerRequest>();
               record && about(record->phraseUuid)) {
        std::vector<core::Answer> history = editorHistory();
        // Appended at the end, so lastAnsweredAt becomes this answer's time even when it is
        // earlier than answers already held.
        history.emplace_back(record->answeredAt, record->correct, editorPhrase.phraseUuid);
        setEditorHistory(history);
    } else {
        // Either not an editor request or about another phrase: the caller is left to answer it.
        return false;
    }
    return true;
}

}  // namespace mivor::test
