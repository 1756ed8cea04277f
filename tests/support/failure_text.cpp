/*
 * Runs a test body and returns the message of any std::exception it throws.
 */
#include "support/failure_text.h"

#include <exception>

namespace mivor::test {

std::string failureText(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& failure) {
        return failure.what();
    }
    return "";
}

}  // namespace mivor::test
