// The mailbox's turns on a test loop: which message, and which of the work
// its handlers set off, runs when.

#include "application/workers/worker_mailbox.h"

#include "application/workers/dto/backend_dto.h"
#include "application/workers/dto/settings_dto.h"
#include "support/test_loop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <asio/post.hpp>

#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace mivor::test {
namespace {

using ::testing::ElementsAreArray;

// Declared ahead so that Reaction can take it by reference.
class WorkerMailboxTurns;

// What a row's handler does when it takes the message of a label.
using Reaction = std::function<void(WorkerMailboxTurns&)>;

// A mailbox listening on a test loop; each message is a settings read
// known by a label, and taking one logs the label and runs the row's
// reaction to it.
class WorkerMailboxTurns {
public:
    // The handler maps the message back to its label through requestId, logs it, then runs that
    // label's reaction if one is registered; at() throws for a request this class did not post.
    WorkerMailboxTurns() {
        m_mailbox->listen(m_loop.executor(), [this](app::ToWorker message) {
            const std::string label = m_labels.at(message.get<app::SettingsGetNightModeRequest>().requestId);
            m_log.push_back(label);
            if (const auto reaction = m_reactions.find(label); reaction != m_reactions.end()) {
                reaction->second(*this);
            }
        });
    }

    void react(const std::string& label, Reaction reaction) {
        // std::map::emplace keeps the first reaction for a label, so a second one for the same
        // label is ignored.
        m_reactions.emplace(label, std::move(reaction));
    }

    void post(const std::string& label) {
        // The id is stored before posting so the handler can find the label when it takes the
        // message.
        const app::SettingsGetNightModeRequest request;
        m_labels.emplace(request.requestId, label);
        m_mailbox->post(app::ToWorker(request));
    }

    // Work the handler sets off on the loop, logged as `label` when it runs;
    // `then` runs after that.
    void setOff(const std::string& label, std::function<void()> then = {}) {
        // Posted straight onto the loop, not into the mailbox, so it runs as ordinary loop work
        // between mailbox turns.
        asio::post(m_loop.executor(), [this, label, then = std::move(then)] {
            m_log.push_back(label);
            if (then) {
                then();
            }
        });
    }

    // A chain of work that sets off its next link each time it runs.
    void setOffChain(int links, int link = 1) {
        // Stops after link `links`; with 4 it logs link 1 to link 4, each link posted only when
        // the one before it runs.
        if (link > links) {
            return;
        }
        setOff("link " + std::to_string(link), [this, links, link] { setOffChain(links, link + 1); });
    }

    app::WorkerMailbox& mailbox() { return *m_mailbox; }
    TestLoop& loop() { return m_loop; }
    const std::vector<std::string>& log() const { return m_log; }

private:
    TestLoop m_loop;
    std::shared_ptr<app::WorkerMailbox> m_mailbox = std::make_shared<app::WorkerMailbox>();
    std::map<std::string, std::string> m_labels;
    std::map<std::string, Reaction> m_reactions;
    std::vector<std::string> m_log;
};

struct MailboxRule {
    const char* name;
    // Reactions first, then the messages posted before the loop runs.
    std::function<void(WorkerMailboxTurns&)> arrange;
    std::vector<std::string> log;
    std::vector<std::string> fatalTexts;
    friend void PrintTo(const MailboxRule& row, std::ostream* os) { *os << row.name; }
};

class WorkerMailboxTest : public ::testing::TestWithParam<MailboxRule> {};

// Runs the loop until no work is left, then compares the order of logged labels and the failure
// texts the loop collected.
TEST_P(WorkerMailboxTest, TakesEachMessageInItsTurn) {
    const MailboxRule& row = GetParam();
    WorkerMailboxTurns turns;
    row.arrange(turns);

    turns.loop().runUntilIdle();

    EXPECT_THAT(turns.log(), ElementsAreArray(row.log));
    EXPECT_THAT(turns.loop().fatalTexts(), ElementsAreArray(row.fatalTexts));
}

INSTANTIATE_TEST_SUITE_P(
    Rules, WorkerMailboxTest,
    ::testing::Values(
        MailboxRule{
            .name = "AHandlerThatThrowsIsReportedAndTheNextMessageStillRuns",
            .arrange =
                [](WorkerMailboxTurns& turns) {
                    // The throw leaves a's handler; the loop records its text as fatal, and b is
                    // still taken.
                    turns.react("a", [](WorkerMailboxTurns&) { throw std::runtime_error("handler failed"); });
                    turns.post("a");
                    turns.post("b");
                },
            .log = {"a", "b"},
            .fatalTexts = {"handler failed"}},
        MailboxRule{
            .name = "AMessagePostedDuringATurnIsTakenAfterThoseBeforeIt",
            .arrange =
                [](WorkerMailboxTurns& turns) {
                    // c is posted during a's turn, so it lands behind b, which was already queued.
                    turns.react("a", [](WorkerMailboxTurns& self) { self.post("c"); });
                    turns.post("a");
                    turns.post("b");
                },
            .log = {"a", "b", "c"},
            .fatalTexts = {}},
        MailboxRule{
            .name = "CloseDropsWhatIsQueuedAndWhatComesLater",
            .arrange =
                [](WorkerMailboxTurns& turns) {
                    turns.react("a", [](WorkerMailboxTurns& self) {
                        // After close, b, already queued, and c, posted afterwards, are both
                        // dropped.
                        self.mailbox().close();
                        self.post("c");
                    });
                    turns.post("a");
                    turns.post("b");
                },
            .log = {"a"},
            .fatalTexts = {}},
        MailboxRule{
            .name = "MessagesQueuedTogetherAreTakenInOneTurnBeforeWhatTheySetOff",
            .arrange =
                [](WorkerMailboxTurns& turns) {
                    // Both answers are set off during the one turn that takes a and b, so they run
                    // only after both messages.
                    turns.react("a", [](WorkerMailboxTurns& self) { self.setOff("a's answer"); });
                    turns.react("b", [](WorkerMailboxTurns& self) { self.setOff("b's answer"); });
                    turns.post("a");
                    turns.post("b");
                },
            .log = {"a", "b", "a's answer", "b's answer"},
            .fatalTexts = {}},
        MailboxRule{
            .name = "WhatAHandlerSetsOffRunsBeforeAMessagePostedAfterItsTurnBegan",
            .arrange =
                [](WorkerMailboxTurns& turns) {
                    // b is taken in a's turn, but c, posted during it, waits for the next turn, so
                    // a's answer, already on the loop, runs first.
                    turns.react("a", [](WorkerMailboxTurns& self) {
                        self.setOff("a's answer");
                        self.post("c");
                    });
                    turns.post("a");
                    turns.post("b");
                },
            .log = {"a", "b", "a's answer", "c"},
            .fatalTexts = {}},
        MailboxRule{
            .name = "ATurnThatHasRunItsTimeLeavesTheRestBehindWhatItSetOff",
            .arrange =
                [](WorkerMailboxTurns& turns) {
                    turns.react("a", [](WorkerMailboxTurns& self) {
                        self.setOff("a's answer");
                        // Advancing the fake clock by the whole turn budget inside a's handler
                        // ends the turn after a, so a's answer runs before b and c.
                        self.loop().scheduler().fakeClock().advance(
                            app::WorkerMailbox::kTurnBudget.count());
                    });
                    turns.post("a");
                    turns.post("b");
                    turns.post("c");
                },
            .log = {"a", "a's answer", "b", "c"},
            .fatalTexts = {}},
        MailboxRule{
            .name = "WorkThatKeepsComingDoesNotHoldTheNextMessageBack",
            .arrange =
                [](WorkerMailboxTurns& turns) {
                    // The mailbox gets a turn between links, so b and then c fall between the
                    // links instead of waiting for the chain to end: a, link 1, b, link 2, c, link
                    // 3, link 4.
                    turns.react("a", [](WorkerMailboxTurns& self) {
                        self.setOffChain(4);
                        self.post("b");
                    });
                    turns.react("b", [](WorkerMailboxTurns& self) { self.post("c"); });
                    turns.post("a");
                },
            .log = {"a", "link 1", "b", "link 2", "c", "link 3", "link 4"},
            .fatalTexts = {}}),
    [](const ::testing::TestParamInfo<MailboxRule>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mivor::test
