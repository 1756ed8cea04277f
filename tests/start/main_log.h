#pragma once

// The "main" logger of this test process, made as the program's main makes
// it: on the interface thread, with a documents folder, before any test
// runs. A thread's loggers outlive its tests, so the folder lives as long as
// the process and the tests count the lines they add.

#include <filesystem>
#include <string>

namespace mivor::test {

// The folder the "main" logger writes its files into.
const std::filesystem::path& mainLogFolder();

// How many lines of the main logger's files are warnings that begin with
// `prefix`.
int mainLogWarnings(const std::string& prefix);

}  // namespace mivor::test
