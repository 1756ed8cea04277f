#pragma once

// What the review screen asks the worker for. A failed response throws
// PlainException with the worker's error text alone, except the two option
// methods, whose text is "<method> failed: <error>"; the worker client's own
// failures pass unchanged. Interface thread only.

#include "application/workers/dto/deck_phrase_dto.h"
#include "core/answer_history.h"
#include "core/utc_time.h"
#include "database/rows/phrase.h"
#include "database/rows/repeat_options.h"
#include "ui/controllers/controller.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace mivor::ui {

// A deck's latest answers, newest first, with their phrases by uuid.
struct GetLatestAnswersOutput {
    std::vector<core::Answer> answers;
    std::map<std::string, db::Phrase> phrasesByUuid;
};

// Phrases due now and answers given today.
struct QuickStatsOutput {
    std::int64_t dueCount = 0;
    std::int64_t answeredToday = 0;

    friend bool operator==(const QuickStatsOutput&, const QuickStatsOutput&) = default;
};

class RepeatController final : public Controller {
public:
    using Controller::Controller;

    // At most two phrases, the next to review first.
    QCoro::Task<std::vector<db::Phrase>> getPhrasesForReview(std::string deckUuid);
    // The writes (these four and saveOptions) wait for the worker's own
    // answer (workerAnswerLimit); the reads wait the client's 10 s.
    QCoro::Task<void> recordAnswer(std::string phraseUuid, core::UtcMicros answeredAt, bool correct);
    QCoro::Task<void> postpone(std::string phraseUuid, double hours);
    QCoro::Task<void> cancelAndPostpone(std::string phraseUuid, core::Answer answer, double hours);
    QCoro::Task<void> bulkCancelAnswers(std::vector<app::BulkCancelAnswerItem> items);
    // The deck's 100 latest answers.
    QCoro::Task<GetLatestAnswersOutput> getLatestAnswers(std::string deckUuid);
    QCoro::Task<QuickStatsOutput> getQuickStats(std::string deckUuid);
    // The saved options; showInput false when none are saved.
    QCoro::Task<db::RepeatOptions> loadOptions();
    QCoro::Task<void> saveOptions(db::RepeatOptions options);
};

}  // namespace mivor::ui
