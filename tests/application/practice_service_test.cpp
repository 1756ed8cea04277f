// The practice service calls against the local fake service: what is sent,
// and the warning each kind of failure leaves before it reaches the caller
// unchanged.

#include "dict_service_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <tuple>
#include <vector>

namespace mivor::test {
namespace {

using app::PracticePhraseText;
using testing::ElementsAre;
using testing::IsEmpty;

// Drives the practice task generator and answer evaluator against the fake service from
// DictServiceFixture, then inspects the JSON bodies the fake recorded and the warnings logged
// under "backend". The success tests compare whole request bodies, so a key that is added, dropped
// or renamed in a request breaks them. The failure table crosses each of the three calls with five
// faults set up on the fake. For each pair it expects the call's exception text to come back
// exactly as the fake produced it, with one matching warning logged. lastBodyTo reads only the
// newest recorded request, so each body check must follow the call it inspects.
class PracticeServiceTest : public DictServiceFixture {
protected:
    // Parses the newest request recorded for the endpoint. When none was sent it gives a default
    // FakeJson, so a missing request fails the comparison instead of indexing an empty list.
    FakeJson lastBodyTo(Endpoint endpoint) {
        const auto sent = service().requestsTo(endpoint);
        return sent.empty() ? FakeJson() : parseJsonObject(sent.back().body);
    }
};

TEST_F(PracticeServiceTest, GenerateSendsTheCueOnlyWhenItIsNotEmpty) {
    const std::string withoutCue = run([this] {
        return generator().generate("la casa", "spa", "", {"eng", "deu"}, "eng");
    });
    // Read between the two calls, because after the second call lastBodyTo would only see that
    // call's body.
    const FakeJson firstBody = lastBodyTo(Endpoint::PracticeGenerateTask);
    const std::string withCue =
        run([this] { return generator().generate("la casa", "spa", "the house", {}, "spa"); });

    // The fake's task text depends only on the content, so both calls give the same text whether
    // or not a cue was sent.
    EXPECT_EQ(withoutCue, "Write a sentence with: la casa");
    EXPECT_EQ(withCue, "Write a sentence with: la casa");
    EXPECT_EQ(firstBody, FakeJson::parse(R"({"content":"la casa","contentLanguage":"spa",)"
                                         R"("cueLanguages":["eng","deu"],"taskLanguage":"eng"})"));
    // With a cue and no cue languages, the body carries "cue" and leaves "cueLanguages" out, the
    // reverse of the first body.
    EXPECT_EQ(lastBodyTo(Endpoint::PracticeGenerateTask),
              FakeJson::parse(R"({"content":"la casa","cue":"the house",)"
                              R"("contentLanguage":"spa","taskLanguage":"spa"})"));
    EXPECT_THAT(logged("backend", core::LogLevel::warning), IsEmpty());
}

TEST_F(PracticeServiceTest, MultiPhraseTaskAndEvaluationSendThePhrasesInOrder) {
    const std::vector<PracticePhraseText> phrases{{"uno", "one"}, {"dos", ""}};
    const std::string task =
        run([this, phrases] { return generator().generateMulti("spa", {"eng"}, phrases, "eng"); });
    // Sets the fake's next evaluation reply; the response must carry its analysis and score
    // unchanged.
    service().practice().setEvaluation("Almost.", 70);
    const practice::v1::EvaluateAnswerResponse evaluation = run([this, phrases] {
        return evaluator().evaluate("spa", {"eng"}, phrases, "eng", "Use both.", "uno y dos");
    });

    // The fake joins the phrase contents with ", " in the order they were given.
    EXPECT_EQ(task, "Write a sentence with: uno, dos");
    // Unlike the single-phrase call, the second phrase's empty cue is still sent here, as
    // "cue":"".
    EXPECT_EQ(lastBodyTo(Endpoint::PracticeGenerateTaskMulti),
              FakeJson::parse(R"({"phrases":[{"content":"uno","cue":"one"},)"
                              R"({"content":"dos","cue":""}],"contentLanguage":"spa",)"
                              R"("cueLanguages":["eng"],"taskLanguage":"eng"})"));
    EXPECT_EQ(evaluation.analysis(), "Almost.");
    EXPECT_EQ(evaluation.score(), 70);
    // The evaluation body carries the task text and the user's answer beside the same phrases, in
    // their given order.
    EXPECT_EQ(lastBodyTo(Endpoint::PracticeEvaluateAnswer),
              FakeJson::parse(R"({"taskText":"Use both.","taskLanguage":"eng",)"
                              R"("contentLanguage":"spa","cueLanguages":["eng"],)"
                              R"("sourcePhrases":[{"content":"uno","cue":"one"},)"
                              R"({"content":"dos","cue":""}],"userAnswer":"uno y dos"})"));
}

// --- Failures -------------------------------------------------------------------

enum class Call { Generate, GenerateMulti, Evaluate };
// Each fault selects one expected warning and one expected exception text in the test's switch.
enum class Fault { Forbidden403, RateLimited429, GatewayTimeout504, ServerError500, TimedOut };

// Parameterised over every call and fault pair; the rows come from the instantiation at the end of
// the file.
class PracticeFailureTest : public PracticeServiceTest,
                            public testing::WithParamInterface<std::tuple<Call, Fault>> {
protected:
    // Maps a call to the endpoint its faults are registered on. Evaluate breaks out of the switch
    // to the final return, so every value of the enum yields an endpoint.
    static Endpoint endpointOf(Call call) {
        switch (call) {
            case Call::Generate:
                return Endpoint::PracticeGenerateTask;
            case Call::GenerateMulti:
                return Endpoint::PracticeGenerateTaskMulti;
            case Call::Evaluate:
                break;
        }
        return Endpoint::PracticeEvaluateAnswer;
    }

    // The failure's text; an empty text when the call succeeded.
    std::string failureOf(Call call) {
        // Each call's result is discarded; only whether it throws and with what text matters. The
        // arguments are minimal and carry no cue languages.
        try {
            switch (call) {
                case Call::Generate:
                    run([this] { return generator().generate("uno", "spa", "one", {}, "eng"); });
                    break;
                case Call::GenerateMulti:
                    run([this] {
                        return generator().generateMulti("spa", {}, {{"uno", "one"}}, "eng");
                    });
                    break;
                case Call::Evaluate:
                    run([this] {
                        return evaluator().evaluate("spa", {}, {{"uno", "one"}}, "eng", "t", "a");
                    });
                    break;
            }
        } catch (const std::exception& failure) {
            // The what() text is what the test compares with the expected thrown text.
            return failure.what();
        }
        return {};
    }
};

TEST_P(PracticeFailureTest, LogsItsWarningAndPassesTheFailureOnUnchanged) {
    const auto [call, fault] = GetParam();
    // Both generate calls share one warning subject; only Evaluate has its own.
    const std::string subject =
        call == Call::Evaluate ? "AI answer evaluation" : "AI task generation";
    std::string warning;
    std::string thrown;
    switch (fault) {
        case Fault::Forbidden403:
            // With no permissions the fake itself refuses with 403 and its own detail text, so the
            // thrown text differs from the warning's wording.
            service().practice().setPermissions({});
            warning = subject + " forbidden: llm permission denied";
            thrown = R"(ApiHttpException: 403 {"detail":"The llm permission is required"})";
            break;
        case Fault::RateLimited429:
            // The fault is registered only on the endpoint of the call under test.
            service().addFault(endpointOf(call),
                               EndpointFault{.response = FakeResponse::json(
                                                 429, FakeJson{{"detail", "slow down"}})});
            warning = subject + " rate-limited";
            thrown = R"(ApiHttpException: 429 {"detail":"slow down"})";
            break;
        case Fault::GatewayTimeout504:
            service().addFault(endpointOf(call),
                               EndpointFault{.response = FakeResponse::text(504, "gateway")});
            warning = subject + " timed out on server";
            thrown = "ApiHttpException: 504 gateway";
            break;
        case Fault::ServerError500:
            service().addFault(endpointOf(call),
                               EndpointFault{.response = FakeResponse::text(500, "model down")});
            // Only the 500 warning repeats the status and body; the 429 and 504 warnings are fixed
            // phrases.
            warning = subject + " server error: 500 model down";
            thrown = "ApiHttpException: 500 model down";
            break;
        case Fault::TimedOut: {
            // Shortens both time limits to 500 ms while the fake delays 5 s, so the client gives
            // up first and the limit shows in the message as 0:00:00.500000.
            protocol::ApiTimeLimits limits;
            limits.generateTask = std::chrono::milliseconds(500);
            limits.evaluateAnswer = std::chrono::milliseconds(500);
            useLimits(limits);
            service().addFault(endpointOf(call),
                               EndpointFault{.delay = std::chrono::milliseconds(5'000)});
            // Assigned before the warning, which embeds the whole thrown text after "network
            // error: ".
            thrown = "ApiTimeoutException: Request timed out (timeout: 0:00:00.500000)";
            warning = subject + " network error: " + thrown;
            break;
        }
    }

    // An empty result here would mean the call succeeded despite the fault.
    EXPECT_EQ(failureOf(call), thrown);
    // ElementsAre demands exactly one warning, not merely one among others.
    EXPECT_THAT(logged("backend", core::LogLevel::warning), ElementsAre(warning));
}

// Indexes the name arrays by the enums' underlying values, so the arrays must list names in enum
// order; for example (GenerateMulti, TimedOut) becomes "GenerateMultiTimedOut".
std::string failureRowName(const testing::TestParamInfo<std::tuple<Call, Fault>>& row) {
    static const char* const kCalls[] = {"Generate", "GenerateMulti", "Evaluate"};
    static const char* const kFaults[] = {"Forbidden403", "RateLimited429", "GatewayTimeout504",
                                          "ServerError500", "TimedOut"};
    return std::string(kCalls[static_cast<int>(std::get<0>(row.param))]) +
           kFaults[static_cast<int>(std::get<1>(row.param))];
}

// Combine yields 3 × 5 = 15 rows, each named by failureRowName.
INSTANTIATE_TEST_SUITE_P(
    Table, PracticeFailureTest,
    testing::Combine(testing::Values(Call::Generate, Call::GenerateMulti, Call::Evaluate),
                     testing::Values(Fault::Forbidden403, Fault::RateLimited429,
                                     Fault::GatewayTimeout504, Fault::ServerError500,
                                     Fault::TimedOut)),
    failureRowName);

}  // namespace
}  // namespace mivor::test
