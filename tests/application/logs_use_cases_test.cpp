/*
 * Exercises LogsUseCases with a fake clock and an in-memory token store. exportLogs writes the
 * matching log files of the documents directory into a zip in the downloads directory, named after
 * the local date and the user taken from the access token's sub claim. isLogFileName decides which
 * files count, extractUserUuid turns the token into a name fit for a file name or falls back to
 * "anonymous", and resolveDownloadsDirectory picks where the archive goes. Each archive is read
 * back with libzip so both entry names and bytes are checked.
 */
#include "application/usecases/logs_use_cases.h"

#include "application/usecases/file_io.h"
#include "core/crypto.h"
#include "support/fake_clock.h"
#include "support/in_memory_token_storage.h"
#include "support/temp_dir.h"
#include "support/test_loop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <zip.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace mivor::app {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUser = "0190b1c2-3d4e-7f00-8a1b-2c3d4e5f6a7b";
// 2025-01-10 23:30 UTC: already 2025-01-11 east of Greenwich.
constexpr core::UtcMicros kLogsNow = 1736551800000000;

// Sets (or, without a value, removes) an environment variable for its
// lifetime; the time zone is re-read both ways.
class ScopedVariable {
public:
    // The old value is saved before the new one is applied, so the destructor can put it back, or
    // unset the variable when there was none.
    ScopedVariable(const char* name, std::optional<std::string> value) : m_name(name) {
        if (const char* saved = std::getenv(name)) {
            m_saved = saved;
        }
        apply(value);
    }
    ~ScopedVariable() { apply(m_saved); }
    // A copy would restore the saved value a second time.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    void apply(const std::optional<std::string>& value) {
        if (value) {
            setenv(m_name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(m_name.c_str());
        }
        // tzset makes the C time functions reread TZ, so local dates follow the change at once and
        // again after the restore.
        tzset();
    }

    std::string m_name;
    std::optional<std::string> m_saved;
};

// An unsigned token whose middle part is `payload`, base64url without padding.
std::string tokenWithPayload(const std::string& payload) {
    return core::base64UrlEncode(std::string(R"({"alg":"HS256","typ":"JWT"})")) + "." +
           core::base64UrlEncode(payload) + ".signature";
}

// Parent directories are created first; binary mode writes the bytes exactly as given.
void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// method is libzip's compression method code of the entry.
struct ArchiveEntry {
    std::string name;
    std::uint16_t method = 0;
    std::string bytes;
};

// Every entry of the archive at `path`, read back with libzip.
std::vector<ArchiveEntry> readArchive(const std::string& path) {
    int error = 0;
    // ZIP_CHECKCONS asks libzip for extra consistency checks on open; a failed open records a
    // non-fatal failure and gives no entries, so later size assertions fail too.
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (archive == nullptr) {
        ADD_FAILURE() << "libzip cannot open the archive, error " << error;
        return {};
    }
    std::vector<ArchiveEntry> entries;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
        // The buffer is sized from zip_stat, and the read must fill it exactly.
        ArchiveEntry entry{stat.name, stat.comp_method, std::string(stat.size, '\0')};
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        EXPECT_EQ(zip_fread(file, entry.bytes.data(), stat.size),
                  static_cast<zip_int64_t>(stat.size));
        zip_fclose(file);
        entries.push_back(std::move(entry));
    }
    zip_close(archive);
    return entries;
}

class LogsUseCasesTest : public testing::Test {
protected:
    // The stored token's sub is kUser, which the export puts into the archive and folder names.
    LogsUseCasesTest() {
        m_tokens.setTokens(tokenWithPayload(R"({"sub":")" + std::string(kUser) + R"("})"),
                           std::nullopt);
    }

    // A nullopt downloads directory makes the use case derive one from HOME, as
    // DownloadsDirectoryDefaultsToHome shows.
    LogsUseCases useCases(std::optional<fs::path> downloads) {
        return LogsUseCases(m_documents, "mivor", m_tokens, std::move(downloads), m_clock);
    }

    fs::path downloads() const { return m_dir.path() / "Downloads"; }

    // Declared first, so TZ is set before and restored after every other member; with UTC0 the
    // local date is the UTC date of kLogsNow.
    ScopedVariable m_zone{"TZ", "UTC0"};
    test::TempDir m_dir;
    fs::path m_documents = m_dir.path() / "documents";
    test::InMemoryTokenStorage m_tokens;
    test::FakeClock m_clock{kLogsNow};
    test::TestLoop m_loop;
};

// Only a file directly in the documents directory named prefix, logger without hyphens and date is
// taken; the hyphenated logger, the other prefix and the subdirectory copy are left out. The file
// is stored deflated, byte for byte, under a folder named like the archive, and on this path the
// share-sheet fields stay empty.
TEST_F(LogsUseCasesTest, ArchivesOnlyThisPrefixsLoggerFilesOfTheDocumentsDirectory) {
    // The 0xff byte is not valid UTF-8, so any text conversion would alter the bytes the archive
    // must keep.
    const std::string backend = "{\"level\":\"INFO\"}\n\xff binary \x00 tail";
    writeFile(m_documents / "mivor-backend-2025-01-10.log", backend);
    writeFile(m_documents / "mivor-practice-usecases-2025-01-10.log", "hyphenated logger");
    writeFile(m_documents / "other-backend-2025-01-10.log", "other prefix");
    writeFile(m_documents / "sub" / "mivor-backend-2025-01-10.log", "in a subdirectory");
    fs::create_directories(downloads());

    LogsUseCases logs = useCases(downloads());
    const ExportLogsResult result = m_loop.run(logs.exportLogs());

    const std::string folder = std::string("mivor-logs-2025-01-10-") + kUser;
    EXPECT_EQ(result.savedPath, (downloads() / (folder + ".zip")).string());
    EXPECT_FALSE(result.useShareSheet);
    EXPECT_FALSE(result.archiveName.has_value());
    EXPECT_FALSE(result.zipBytes.has_value());
    const std::vector<ArchiveEntry> entries = readArchive(result.savedPath);
    ASSERT_EQ(entries.size(), 1U);
    EXPECT_EQ(entries[0].name, folder + "/mivor-backend-2025-01-10.log");
    EXPECT_EQ(entries[0].method, ZIP_CM_DEFLATE);
    EXPECT_EQ(entries[0].bytes, backend);
}

TEST_F(LogsUseCasesTest, TheArchiveIsNamedAfterTheLocalDateAndReplacesAnOlderOne) {
    // In POSIX TZ syntax EET-2 is two hours east of UTC, so both the log file and the expected
    // archive carry the later local date.
    const ScopedVariable east("TZ", "EET-2");
    writeFile(m_documents / "mivor-main-2025-01-11.log", "new");
    const fs::path target =
        downloads() / (std::string("mivor-logs-2025-01-11-") + kUser + ".zip");
    // The stale file is longer than the new archive, so reading back a valid archive holding only
    // the new entry shows it was replaced whole.
    writeFile(target, "an older export, longer than the new archive will be ............");

    LogsUseCases logs = useCases(downloads());
    const ExportLogsResult result = m_loop.run(logs.exportLogs());
    EXPECT_EQ(result.savedPath, target.string());
    const std::vector<ArchiveEntry> entries = readArchive(result.savedPath);
    ASSERT_EQ(entries.size(), 1U);
    EXPECT_EQ(entries[0].bytes, "new");
}

// With nothing to archive, exportLogs still writes a zip, which libzip opens and finds without
// entries.
TEST_F(LogsUseCasesTest, WithoutLogFilesTheArchiveIsValidAndEmpty) {
    fs::create_directories(downloads());
    LogsUseCases logs = useCases(downloads());
    const ExportLogsResult result = m_loop.run(logs.exportLogs());
    EXPECT_EQ(fs::file_size(result.savedPath), 22U);
    EXPECT_THAT(readArchive(result.savedPath), testing::IsEmpty());
}

// The export does not create the downloads directory: opening the target fails with
// no_such_file_or_directory inside a FileSystemException, and the directory still does not exist
// afterwards.
TEST_F(LogsUseCasesTest, AMissingDownloadsDirectoryFailsAndWritesNothing) {
    writeFile(m_documents / "mivor-backend-2025-01-10.log", "x");
    LogsUseCases logs = useCases(downloads());
    try {
        m_loop.run(logs.exportLogs());
        FAIL() << "no failure";
    } catch (const FileSystemException& failure) {
        EXPECT_EQ(failure.code(), std::errc::no_such_file_or_directory);
        EXPECT_THAT(failure.what(), testing::StartsWith("FileSystemException: Cannot open file"));
    }
    EXPECT_FALSE(fs::exists(downloads()));
}

TEST_F(LogsUseCasesTest, DownloadsDirectoryDefaultsToHome) {
    // An explicit directory wins; without one the result is HOME with /Downloads appended, and
    // with HOME unset the prefix is empty, giving "/Downloads". The inner block restores HOME
    // before it is removed.
    EXPECT_EQ(useCases(downloads()).resolveDownloadsDirectory(), downloads().string());
    {
        const ScopedVariable home("HOME", "/home/someone");
        EXPECT_EQ(useCases(std::nullopt).resolveDownloadsDirectory(), "/home/someone/Downloads");
    }
    const ScopedVariable noHome("HOME", std::nullopt);
    EXPECT_EQ(useCases(std::nullopt).resolveDownloadsDirectory(), "/Downloads");
}

// One isLogFileName case: a prefix and a file name in, whether they match out.
struct FileNameRow {
    std::string name;
    std::string prefix;
    std::string fileName;
    bool matches;
    friend void PrintTo(const FileNameRow& row, std::ostream* os) { *os << row.name; }
};

class LogFileNameTest : public testing::TestWithParam<FileNameRow> {};

TEST_P(LogFileNameTest, MatchesPrefixLoggerAndDate) {
    EXPECT_EQ(LogsUseCases::isLogFileName(GetParam().fileName, GetParam().prefix),
              GetParam().matches);
}

// The rows read as a pattern: the literal prefix, a hyphen, a non-empty logger of letters and
// digits with no hyphen, a hyphen, a date of four, two and two digits, and a lowercase .log that
// ends the name. The prefix is compared as text, so its dot matches only a dot.
INSTANTIATE_TEST_SUITE_P(
    Table, LogFileNameTest,
    testing::Values(FileNameRow{"Plain", "mivor", "mivor-backend-2025-01-10.log", true},
                    FileNameRow{"DigitsInLogger", "mivor", "mivor-Main2-2025-01-10.log", true},
                    FileNameRow{"HyphenInLogger", "mivor", "mivor-a-b-2025-01-10.log", false},
                    FileNameRow{"NoLogger", "mivor", "mivor--2025-01-10.log", false},
                    FileNameRow{"ShortDate", "mivor", "mivor-main-2025-1-10.log", false},
                    FileNameRow{"LetterInDate", "mivor", "mivor-main-2025-0a-10.log", false},
                    FileNameRow{"TrailingText", "mivor", "mivor-main-2025-01-10.log.1", false},
                    FileNameRow{"UpperCaseSuffix", "mivor", "mivor-main-2025-01-10.LOG", false},
                    FileNameRow{"PrefixTakenLiterally", "my.app", "myXapp-main-2025-01-10.log",
                                false},
                    FileNameRow{"PrefixWithDot", "my.app", "my.app-main-2025-01-10.log", true},
                    FileNameRow{"LongerPrefix", "mivor", "mivorx-main-2025-01-10.log", false}),
    [](const testing::TestParamInfo<FileNameRow>& row) { return row.param.name; });

struct TokenRow {
    std::string name;
    // nullopt means no access token is stored.
    std::optional<std::string> token;
    std::string user;
    friend void PrintTo(const TokenRow& row, std::ostream* os) { *os << row.name; }
};

class ExtractUserTest : public testing::TestWithParam<TokenRow> {};

// Built through nlohmann::json so the sub can be any JSON value, such as the number 5 or text with
// control characters, correctly escaped.
std::string withSub(const nlohmann::json& sub) {
    return tokenWithPayload(nlohmann::json{{"sub", sub}}.dump());
}

// A token whose middle part, of a length of 1 modulo 4, no decoder accepts.
std::string withMiddleOfLengthOneModFour() {
    std::string middle = core::base64UrlEncode(std::string(R"({"sub":"someone"})"));
    // The encoded payload is 23 characters, so two 'A's bring it to 25, one more than a multiple
    // of four, a length no byte sequence encodes to.
    while (middle.size() % 4 != 1) {
        middle += 'A';
    }
    return "e30." + middle + ".signature";
}

// Each row gets a fresh token store, clock and loop, so no state carries over between cases.
TEST_P(ExtractUserTest, GivesTheSubOnlyWhenItIsASafeName) {
    test::InMemoryTokenStorage tokens;
    tokens.setTokens(GetParam().token, std::nullopt);
    test::FakeClock clock{kLogsNow};
    LogsUseCases logs("/nowhere", "mivor", tokens, std::nullopt, clock);
    test::TestLoop loop;
    EXPECT_EQ(loop.run(logs.extractUserUuid()), GetParam().user);
}

const std::string kAnonymous = "anonymous";

// Accepted subs are non-empty text of at most 64 bytes, valid UTF-8, with no slash, backslash or
// C0 or C1 control character; the token must have exactly three dot-separated parts whose middle
// decodes to a JSON object with a text sub. Every other row yields "anonymous".
INSTANTIATE_TEST_SUITE_P(
    Table, ExtractUserTest,
    testing::Values(
        TokenRow{"Uuid", withSub(kUser), kUser},
        TokenRow{"SixtyFourBytes", withSub(std::string(64, 'u')), std::string(64, 'u')},
        TokenRow{"NoToken", std::nullopt, kAnonymous},
        TokenRow{"FourParts", withSub(kUser) + ".more", kAnonymous},
        TokenRow{"TwoParts", core::base64UrlEncode(std::string(R"({"sub":"x"})")) + ".sig",
                 kAnonymous},
        TokenRow{"MiddleLengthOneModFour", withMiddleOfLengthOneModFour(), kAnonymous},
        TokenRow{"NotJson", tokenWithPayload("sub=someone"), kAnonymous},
        TokenRow{"NotAnObject", tokenWithPayload(R"(["someone"])"), kAnonymous},
        TokenRow{"NoSub", tokenWithPayload(R"({"iat":1})"), kAnonymous},
        TokenRow{"SubNotText", withSub(5), kAnonymous},
        TokenRow{"EmptySub", withSub(""), kAnonymous},
        TokenRow{"Slash", withSub("a/b"), kAnonymous},
        TokenRow{"Backslash", withSub("a\\b"), kAnonymous},
        TokenRow{"Newline", withSub("a\nb"), kAnonymous},
        TokenRow{"Nul", withSub(std::string("a\0b", 3)), kAnonymous},
        TokenRow{"C1Control", withSub("a\u0085b"), kAnonymous},
        TokenRow{"SixtyFiveBytes", withSub(std::string(65, 'u')), kAnonymous},
        TokenRow{"NotUtf8", tokenWithPayload("{\"sub\":\"a\xff\"}"), kAnonymous}),
    [](const testing::TestParamInfo<TokenRow>& row) { return row.param.name; });

// A failing read of the access token gives "anonymous" instead of an exception.
TEST(ExtractUser, AFailingTokenStorageGivesAnonymous) {
    test::InMemoryTokenStorage tokens;
    tokens.setTokens(withSub(kUser), std::nullopt);
    tokens.failWith(test::InMemoryTokenStorage::Operation::ReadAccessToken, "store locked");
    test::FakeClock clock{kLogsNow};
    LogsUseCases logs("/nowhere", "mivor", tokens, std::nullopt, clock);
    test::TestLoop loop;
    EXPECT_EQ(loop.run(logs.extractUserUuid()), "anonymous");
}

}  // namespace
}  // namespace mivor::app
