#pragma once

// The text of a failure as callers see it, for tests of every layer.

#include <functional>
#include <string>

namespace mivor::test {

// What `body` throws, as its what() (kind prefix included), or an empty
// text when it returns.
std::string failureText(const std::function<void()>& body);

}  // namespace mivor::test
