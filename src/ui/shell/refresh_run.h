#pragma once

// One run of a screen's refresh on a path that keeps its own busy state (the
// refresh keys, the pull): the path learns that the run is over whether the
// refresh succeeded or failed, even if the path's object is gone by then.

#include "ui/navigation/refresh_button.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace mivor::ui {

// Awaits `refresh` (nothing when it is empty), then calls `settle`, then
// rethrows the refresh's failure, if any, to the caller.
QCoro::Task<void> runThenSettle(RefreshFunction refresh, std::function<void()> settle);

}  // namespace mivor::ui
