#pragma once

// What the add-phrase screen asks the worker for: pages of a deck's phrases
// and the list filter it keeps between visits. A failed response throws
// PlainException "<method> failed: <error>"; the worker client's own
// failures pass unchanged. Interface thread only.

#include "database/rows/added_phrases_options.h"
#include "database/rows/phrase.h"
#include "ui/controllers/controller.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mivor::ui {

// One page of a deck's phrases, newest first.
struct ListByDeckOutput {
    std::vector<db::Phrase> phrases;
    // Present only when it was asked for.
    std::optional<std::int64_t> totalCount;
};

class AddPhraseController final : public Controller {
public:
    // Rows in a page.
    static constexpr int kPageSize = 50;

    using Controller::Controller;

    // Page `page` (from 0) of the deck's live phrases, newest first; with
    // unansweredOnly only those never answered; the total only when
    // includeTotal.
    QCoro::Task<ListByDeckOutput> listPhrases(std::string deckUuid, std::int64_t page, bool unansweredOnly,
                                              bool includeTotal);
    // The stored filter; unansweredOnly true when none is stored.
    QCoro::Task<db::AddedPhrasesOptions> loadOptions();
    // Waits for the worker's own answer (workerAnswerLimit).
    QCoro::Task<void> saveOptions(db::AddedPhrasesOptions options);
};

}  // namespace mivor::ui
