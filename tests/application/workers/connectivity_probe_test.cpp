/*
 * Checks how the device-online probe turns a host-name lookup into a yes or no. A name that
 * resolves gives true and a resolver failure gives false. Through the injectable variant, a thrown
 * PlainException gives true while a std::system_error gives false.
 */
#include "application/workers/connectivity_probe.h"

#include "core/async/scheduler.h"
#include "core/async/worker_loop.h"
#include "core/errors.h"
#include "support/patience.h"
#include "support/test_loop.h"

#include <gtest/gtest.h>
#include <asio/co_spawn.hpp>

#include <chrono>
#include <exception>
#include <future>
#include <string>
#include <system_error>

namespace mivor::test {
namespace {

using asio::awaitable;

// Runs the probe for `host` on a real worker loop (the lookup completes from
// the resolver's own thread) and waits for its answer.
bool probeOnWorkerLoop(const std::string& host) {
    core::async::SystemScheduler scheduler;
    std::promise<bool> answer;
    std::future<bool> answered = answer.get_future();
    {
        core::async::WorkerLoop loop(scheduler, [](std::exception_ptr) {});
        // Completion handler of co_spawn: an escaped exception reaches the future through
        // set_exception, so answered.get() rethrows it and the test fails with it rather than
        // reading a value.
        auto deliver = [&answer](std::exception_ptr failure, bool online) {
            if (failure) {
                answer.set_exception(failure);
            } else {
                answer.set_value(online);
            }
        };
        asio::co_spawn(loop.executor(), app::checkDeviceOnline(host), deliver);
        // On timeout the ADD_FAILURE already fails the test; the false returned is only there to
        // leave the function.
        if (answered.wait_for(kPatience) != std::future_status::ready) {
            ADD_FAILURE() << "the probe of " << host << " did not answer";
            return false;
        }
    }
    return answered.get();
}

TEST(ConnectivityProbeTest, AResolvableNameMeansOnline) {
    EXPECT_TRUE(probeOnWorkerLoop("localhost"));
}

TEST(ConnectivityProbeTest, AResolverFailureMeansOffline) {
    EXPECT_FALSE(probeOnWorkerLoop("nonexistent.invalid"));
}

TEST(ConnectivityProbeTest, AnyOtherFailureOfTheLookupMeansOnline) {
    TestLoop loop;
    auto throwsPlain = []() -> awaitable<void> {
        throw core::PlainException("not a resolver failure");
        // The co_return makes the lambda a coroutine, so the throw happens when the probe awaits
        // it, not when the lambda is called.
        co_return;
    };
    auto throwsSystemError = []() -> awaitable<void> {
        throw std::system_error(std::make_error_code(std::errc::network_unreachable));
        co_return;
    };

    EXPECT_TRUE(loop.run(app::checkDeviceOnlineWith(throwsPlain)));
    EXPECT_FALSE(loop.run(app::checkDeviceOnlineWith(throwsSystemError)));
}

}  // namespace
}  // namespace mivor::test
