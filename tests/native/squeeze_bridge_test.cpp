// Loads the plug-in library the way a foreign caller would and checks what it
// exports and links, by reading its dynamic section with readelf.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <regex>
#include <set>
#include <string>

namespace {

using SumFn = std::int32_t (*)(std::int32_t, std::int32_t);

// Closes the handle when a test's Library goes out of scope, even after a failed assertion has
// ended the test early.
struct DlCloser {
    void operator()(void* handle) const { dlclose(handle); }
};
using Library = std::unique_ptr<void, DlCloser>;

Library openLibrary() {
    // RTLD_NOW binds every symbol at load, so an unresolved dependency fails here rather than at
    // the first call. RTLD_LOCAL keeps the library's symbols out of the global scope.
    Library lib(dlopen(MIVOR_SQUEEZE_BRIDGE_PATH, RTLD_NOW | RTLD_LOCAL));
    if (!lib) {
        // A non-fatal failure carrying dlerror's text; the null handle is still returned, and the
        // caller's ASSERT_TRUE stops the test.
        ADD_FAILURE() << dlerror();
    }
    return lib;
}

SumFn symbol(void* lib, const char* name) {
    // Both entry points are looked up with the same two-int32 signature. A missing name yields a
    // null pointer, which the callers assert against.
    return reinterpret_cast<SumFn>(dlsym(lib, name));
}

std::string run(const std::string& command) {
    std::string output;
    // Reads only the command's standard output; pclose runs when pipe leaves scope, on every
    // return path.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) {
        ADD_FAILURE() << "cannot run " << command;
        return output;
    }
    std::array<char, 4096> buffer{};
    // fgets stops at each newline or after 4095 characters, so a long line arrives in several
    // pieces that the appends join back together.
    while (std::fgets(buffer.data(), buffer.size(), pipe.get()) != nullptr) {
        output += buffer.data();
    }
    return output;
}

// Collects capture group 1 of every match. The set drops repeats and order, so comparing it with a
// set checks exactly which names occur.
std::set<std::string> matches(const std::string& text, const std::regex& pattern) {
    std::set<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern);
         it != std::sregex_iterator(); ++it) {
        found.insert((*it)[1].str());
    }
    return found;
}

struct SumCase {
    std::int32_t a;
    std::int32_t b;
    std::int32_t expected;
    // Lets gtest print a failing row by its operands instead of its raw bytes.
    friend void PrintTo(const SumCase& row, std::ostream* os) { *os << row.a << " + " << row.b; }
};

class SqueezeBridgeSumTest : public testing::TestWithParam<SumCase> {};

TEST_P(SqueezeBridgeSumTest, AddsWithTwosComplementWrapAround) {
    const Library lib = openLibrary();
    ASSERT_TRUE(lib);
    const SumFn sum = symbol(lib.get(), "sum");
    ASSERT_NE(sum, nullptr);
    EXPECT_EQ(sum(GetParam().a, GetParam().b), GetParam().expected);
}

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// kMax + 1 and kMin - 1 must wrap to the opposite end of the 32-bit range, as two's complement
// addition does.
INSTANTIATE_TEST_SUITE_P(Cases, SqueezeBridgeSumTest,
                         testing::Values(SumCase{2, 3, 5}, SumCase{kMax, 1, kMin},
                                         SumCase{kMin, -1, kMax}, SumCase{-7, 7, 0}),
                         [](const testing::TestParamInfo<SumCase>& row) {
                             // Rows are named by index, case0 to case3.
                             return "case" + std::to_string(row.index);
                         });

TEST(SqueezeBridgeElfTest, NeedsOnlyZstdAndLibcAndHasItsOwnSoname) {
    // The path macro is a string literal pasted between single quotes, so a path with spaces
    // reaches readelf as one argument.
    const std::string dynamic = run("readelf -d -W '" MIVOR_SQUEEZE_BRIDGE_PATH "'");
    ASSERT_FALSE(dynamic.empty());
    // Comparing sets means no dependency beyond these two may be listed, and neither may be
    // missing.
    EXPECT_EQ(matches(dynamic, std::regex(R"(\(NEEDED\)\s+Shared library: \[([^\]]+)\])")),
              (std::set<std::string>{"libzstd.so.1", "libc.so.6"}));
    EXPECT_EQ(matches(dynamic, std::regex(R"(\(SONAME\)\s+Library soname: \[([^\]]+)\])")),
              (std::set<std::string>{"libsqueeze_bridge.so"}));
    // Neither RPATH nor RUNPATH may appear anywhere in the dynamic section.
    EXPECT_EQ(dynamic.find("RPATH"), std::string::npos);
    EXPECT_EQ(dynamic.find("RUNPATH"), std::string::npos);
}

TEST(SqueezeBridgeElfTest, DefinesExactlyTheTwoEntryPoints) {
    const std::string symbols = run("readelf --dyn-syms -W '" MIVOR_SQUEEZE_BRIDGE_PATH "'");
    ASSERT_FALSE(symbols.empty());
    // Defined symbols have a section index; undefined ones read "UND".
    const std::regex defined(
        R"(\s(?:FUNC|OBJECT|NOTYPE)\s+(?:GLOBAL|WEAK)\s+DEFAULT\s+\d+\s+([A-Za-z_][\w@.]*))");
    // Only symbols with DEFAULT visibility and a numeric section index count. A versioned name
    // would be captured with its @ suffix and would not equal these plain names.
    EXPECT_EQ(matches(symbols, defined), (std::set<std::string>{"sum", "sum_long_running"}));
}

TEST(SqueezeBridgeSlowTest, SumLongRunningAnswersAfterFiveSeconds) {
    const Library lib = openLibrary();
    ASSERT_TRUE(lib);
    const SumFn sumLongRunning = symbol(lib.get(), "sum_long_running");
    ASSERT_NE(sumLongRunning, nullptr);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(sumLongRunning(2, 3), 5);
    // Timed on the steady clock, so a wall-clock change cannot shorten the interval; only a lower
    // bound is checked.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
