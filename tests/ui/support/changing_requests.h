#pragma once

// Which worker requests change what the worker stores, for tests that
// check that a key or a click changed nothing: everything but the reads,
// the wake-up and the history syncs (which only send what is pending).

#include "application/workers/dto/backend_dto.h"

#include <string>
#include <vector>

namespace mivor::test {

// Whether `request` would change a stored row (a phrase, an answer, a deck,
// a setting, the account, a cache).
bool changesStoredData(const app::ToWorker& request);

// The type names of the requests among `requests` that change stored data,
// in order (empty when none does).
std::vector<std::string> storedDataChanges(const std::vector<app::ToWorker>& requests);

}  // namespace mivor::test
