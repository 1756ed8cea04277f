// StatsController: one request with the deck and both month bounds under
// the client's 10 s limit; its sections, or a failure naming the method.

#include "ui/stats/stats_controller.h"

#include "../common/manual_ui_timers.h"
#include "../common/scripted_backend_client.h"
#include "../common/task_probe.h"
#include "../common/run_task.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace mivor::ui {
namespace {

using namespace std::chrono_literals;
using test::ScriptedBackendClient;

// Tests StatsController's getAll against a scripted backend client driven by manual timers.
// answer() installs a function that builds each reply from the sent request. failureText() starts
// a request and pumps events until it ends, then returns its error text. The tests check the
// request's fields and the client limit it is sent under, and that both a worker failure and a
// success without sections surface as failures.
class StatsControllerTest : public testing::Test {
protected:
    // Each reply is wrapped as a present Outcome, so every request is answered and none is left
    // pending.
    void answer(std::function<app::FromWorker(const app::ToWorker&)> response) {
        m_client.answerWith([response](const app::ToWorker& request) {
            return std::optional<ScriptedBackendClient::Outcome>(response(request));
        });
    }

    std::string failureText() {
        test::TaskProbe<std::vector<app::StatsMonthSection>> probe(m_stats.getAll("d1", std::nullopt, std::nullopt));
        // The loop is capped at 50 rounds, so a task that never finishes ends the helper instead
        // of hanging the test.
        for (int round = 0; round < 50 && !probe.done(); ++round) {
            test::pumpEvents();
        }
        return probe.failed() ? probe.errorText() : std::string("(no failure)");
    }

    test::ManualUiTimers m_timers;
    ScriptedBackendClient m_client{&m_timers};
    StatsController m_stats{m_client};
};

TEST_F(StatsControllerTest, SendsTheDeckAndBothBoundsAndReturnsTheSections) {
    answer([](const app::ToWorker& request) {
        app::FromWorker response = ScriptedBackendClient::successFor(request);
        app::StatsMonthSection section;
        section.month = "202403";
        response.get<app::StatsGetAllResponse>().sections = std::vector<app::StatsMonthSection>{section};
        return response;
    });
    const auto sections = test::runTask(m_stats.getAll("d1", "202401", "202403"));
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].month, "202403");
    ASSERT_EQ(m_client.sent.size(), 1u);
    const auto& request = m_client.sent[0].message.get<app::StatsGetAllRequest>();
    EXPECT_EQ(request.deckUuid, "d1");
    EXPECT_EQ(request.fromMonth, "202401");
    EXPECT_EQ(request.toMonth, "202403");
    // The worker-side timeout of 60000 ms travels in the request, while the client waits on its
    // own 10 s limit.
    EXPECT_EQ(request.timeoutMs, 60000);
    EXPECT_EQ(m_client.sent[0].limit, 10s);
}

TEST_F(StatsControllerTest, AFailureNamesTheMethodAndMissingSectionsAreAFailure) {
    answer([](const app::ToWorker& request) { return ScriptedBackendClient::failureFor(request, "boom"); });
    EXPECT_EQ(failureText(), "getAll failed: boom");
    // A success reply that never sets sections is still turned into a failure by the controller.
    answer([](const app::ToWorker& request) { return ScriptedBackendClient::successFor(request); });
    EXPECT_EQ(failureText(), "Exception: getAll returned null sections");
}

}  // namespace
}  // namespace mivor::ui
