// The handlers of the user's account: deleting it on the service and
// forgetting the local synchronisation state. Only after the first step
// succeeded are the input history's pending exchanges dropped; a failure
// leaves them armed.

#include "application/workers/backend_worker.h"

#include "application/usecases/account_use_cases.h"
#include "protocol/input_history/user_text_history_sync.h"

#include <utility>

namespace mivor::app {

namespace {

asio::awaitable<void> deleteAccountThenCancelHistory(AccountUseCases& account,
                                                     protocol::UserTextHistorySync& history) {
    co_await account.deleteAccount();
    history.cancelAll();
}

}  // namespace

void BackendWorker::handle(AccountDeleteRequest request) {
    AccountUseCases& account = accountUseCases();
    protocol::UserTextHistorySync& history = userTextHistorySync();
    runner().run(std::move(request), [&account, &history](const AccountDeleteRequest& /*current*/) {
        return deleteAccountThenCancelHistory(account, history);
    });
}

void BackendWorker::handle(AccountPurgeSyncDataRequest request) {
    AccountUseCases& account = accountUseCases();
    protocol::UserTextHistorySync& history = userTextHistorySync();
    runner().run(std::move(request),
                 [&account, &history](const AccountPurgeSyncDataRequest& /*current*/) {
                     account.purgeSyncData();
                     history.cancelAll();
                 });
}

}  // namespace mivor::app
