#pragma once

// The rows every host of the move dialog runs: the worker answers a move
// before or after the dialog's wait limit, with success or with a failure.
// An answer after the limit is no failure of its own: the screen says the
// move goes on, then shows what the answer says. With the presses and the
// worker's part those tests share.

#include "application/workers/dto/backend_dto.h"
#include "application/workers/dto/worker_catalogue.h"
#include "ui/decks_common/move_phrases_deck_dialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QTest>

#include <optional>
#include <ostream>
#include <string>

namespace mivor::test {

struct MoveTimingCase {
    const char* name;
    // The answer comes after the dialog stopped waiting.
    bool late;
    bool succeeds;
};

inline std::ostream& operator<<(std::ostream& out, const MoveTimingCase& row) { return out << row.name; }

inline auto moveTimingCases() {
    return testing::Values(MoveTimingCase{"QuickSuccess", false, true}, MoveTimingCase{"QuickFailure", false, false},
                           MoveTimingCase{"LateSuccess", true, true}, MoveTimingCase{"LateFailure", true, false});
}

inline std::string moveTimingCaseName(const testing::TestParamInfo<MoveTimingCase>& info) {
    return info.param.name;
}

inline bool isMove(const app::ToWorker& message) { return message.holds<app::PhraseBulkMoveRequest>(); }

// The worker's failure of a move, for the model's `fail`.
inline std::optional<std::string> failMoves(const app::ToWorker& message) {
    if (isMove(message)) {
        return "Exception: database is locked";
    }
    return std::nullopt;
}

// Clicks the deck's row and then "Move", as the user does.
inline void clickMoveTo(ui::MovePhrasesDeckDialog& dialog, const std::string& deckUuid) {
    QLabel* target = nullptr;
    for (auto* row : dialog.findChildren<QLabel*>(QStringLiteral("moveDeckRow"))) {
        if (row->property("deckUuid").toString().toStdString() == deckUuid) {
            target = row;
        }
    }
    ASSERT_NE(target, nullptr) << deckUuid;
    QTest::mouseClick(target, Qt::LeftButton);
    QTest::mouseClick(dialog.moveButton(), Qt::LeftButton);
}

}  // namespace mivor::test
