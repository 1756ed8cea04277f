#pragma once

// Task texts for the practice screen, written by the service for one phrase
// or several. Runs on the worker's loop.

#include "application/usecases/practice_inputs.h"
#include "core/app_logger.h"
#include "protocol/api_client.h"

#include <asio/awaitable.hpp>

#include <string>
#include <vector>

namespace mivor::app {

class PracticeGenerateTaskUseCases {
public:
    // Both must outlive the object; `logger` is the worker's "backend" logger.
    PracticeGenerateTaskUseCases(protocol::ApiClient& api, core::AppLogger& logger)
        : m_api(api), m_logger(logger) {}

    // The service's task text for one phrase (empty when the service sent
    // none); an empty cue is not sent at all. POST
    // "/v1/practice/generate-task" within the client's 35 s limit. Every
    // failure of the call is logged as a warning (see
    // warnPracticeServiceFailure) and thrown unchanged: ApiHttpException for
    // a status other than 200, ApiTimeoutException, AuthException, the
    // transport's and the parser's failures.
    asio::awaitable<std::string> generate(std::string content, std::string contentLanguage,
                                          std::string cue, std::vector<std::string> cueLanguages,
                                          std::string taskLanguage);

    // The same for several phrases, in order: POST
    // "/v1/practice/generate-task-multi".
    asio::awaitable<std::string> generateMulti(std::string contentLanguage,
                                               std::vector<std::string> cueLanguages,
                                               std::vector<PracticePhraseText> phrases,
                                               std::string taskLanguage);

private:
    protocol::ApiClient& m_api;
    core::AppLogger& m_logger;
};

}  // namespace mivor::app
