#pragma once

// The service's assessment of the user's answer to a practice task. Runs on
// the worker's loop.

#include "application/usecases/practice_inputs.h"
#include "core/app_logger.h"
#include "protocol/api_client.h"

#include "protocol/messages/practice.pb.h"

#include <asio/awaitable.hpp>

#include <string>
#include <vector>

namespace mivor::app {

class PracticeEvaluateAnswerUseCases {
public:
    // Both must outlive the object; `logger` is the worker's "backend" logger.
    PracticeEvaluateAnswerUseCases(protocol::ApiClient& api, core::AppLogger& logger)
        : m_api(api), m_logger(logger) {}

    // The analysis and score exactly as the service sent them. POST
    // "/v1/practice/evaluate-answer" within the client's 40 s limit. Every
    // failure of the call is logged as a warning (see
    // warnPracticeServiceFailure, subject "AI answer evaluation") and thrown
    // unchanged.
    asio::awaitable<practice::v1::EvaluateAnswerResponse> evaluate(
        std::string contentLanguage, std::vector<std::string> cueLanguages,
        std::vector<PracticePhraseText> sourcePhrases, std::string taskLanguage,
        std::string taskText, std::string userAnswer);

private:
    protocol::ApiClient& m_api;
    core::AppLogger& m_logger;
};

}  // namespace mivor::app
