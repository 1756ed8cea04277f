// The handlers of the account's permissions. Neither uses the request
// runner: a read answers at once from memory, and a fetch, which handles
// its own failures, always answers success when it has ended, however long
// that takes (no budget). The fetch sends its start notice itself, as the
// runner does for the others.

#include "application/workers/backend_worker.h"

#include "application/usecases/info_use_cases.h"
#include "core/async/spawn_guarded.h"

#include <exception>
#include <string>
#include <utility>

namespace mivor::app {

namespace {

asio::awaitable<void> fetchThenAnswer(BackendWorker& worker, std::string requestId) {
    worker.runner().noteStarted(requestId);
    try {
        co_await worker.infoUseCases().fetch();
    } catch (const std::exception& failure) {
        worker.logger().warning(std::string("InfoFetch: unexpected error from fetch(): ") +
                                failure.what());
    }
    worker.sendToMain(InfoFetchResponse{.requestId = std::move(requestId), .success = true});
}

}  // namespace

void BackendWorker::handle(InfoFetchRequest request) {
    core::async::spawnGuarded(executor(), [this, requestId = std::move(request.requestId)]() {
        return fetchThenAnswer(*this, requestId);
    });
}

void BackendWorker::handle(InfoGetRequest request) {
    sendToMain(InfoGetResponse{.requestId = std::move(request.requestId),
                               .success = true,
                               .permissions = infoUseCases().get()});
}

}  // namespace mivor::app
