#pragma once

// What the statistics screen asks the worker for. Interface thread only.

#include "application/workers/dto/stats_login_logs_dto.h"
#include "ui/controllers/controller.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <string>
#include <vector>

namespace mivor::ui {

class StatsController final : public Controller {
public:
    using Controller::Controller;

    // The deck's month sections from fromMonth (absent: the first month) to
    // toMonth (absent: the current UTC month), oldest first; an unknown or
    // deleted deck gives none. Waits 10 s. A failed response throws
    // PlainException "getAll failed: <error>", a success without sections
    // "getAll returned null sections"; the client's time-out passes on.
    QCoro::Task<std::vector<app::StatsMonthSection>> getAll(std::string deckUuid, std::optional<std::string> fromMonth,
                                                            std::optional<std::string> toMonth);
};

}  // namespace mivor::ui
