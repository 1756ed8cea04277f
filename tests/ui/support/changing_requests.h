#pragma once

// Which worker requests change what the worker stores or what the service
// holds for the user, for tests that check that a key or a click changed
// nothing. Every request of the catalogue counts as changing unless
// changing_requests.cpp lists it among the requests that only read, so a
// request added to the catalogue counts as changing until someone reads its
// handler and lists it. The wake-up and the secret-store answers are no
// requests and change nothing.

#include "application/workers/dto/backend_dto.h"

#include <span>
#include <string>
#include <vector>

namespace mivor::test {

// Every request of the worker's catalogue, by name, so that a list of them
// can name only requests that exist.
enum class CatalogueRequest {
#define MIVOR_WORKER_REQUEST(Name, Response, group) Name,
#include "application/workers/dto/worker_catalogue.def"
};

// Whether `request` would change a stored row (a phrase, an answer, a deck,
// a setting, the account, a cache's content) or what the service holds.
bool changesStoredData(const app::ToWorker& request);

// The same rule with another list of the requests that only read: every
// request of the catalogue not in `onlyReading` counts as changing.
bool changesStoredData(const app::ToWorker& request, std::span<const CatalogueRequest> onlyReading);

// The type names of the requests among `requests` that change stored data,
// in order (empty when none does).
std::vector<std::string> storedDataChanges(const std::vector<app::ToWorker>& requests);

// The type names of all the catalogue's requests among `requests`, in order.
std::vector<std::string> requestNames(const std::vector<app::ToWorker>& requests);

}  // namespace mivor::test
