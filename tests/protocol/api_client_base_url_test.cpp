// Where the client's requests, and with them its tokens, may go: only to the
// base URL of the settings row when that is safe, else to the built-in one.

#include "protocol/api_client.h"

#include "core/app_logger.h"
#include "core/config.h"
#include "protocol/form_encoding.h"
#include "scripted_http_client.h"
#include "service_test_support.h"
#include "support/fake_service/fake_auth.h"
#include "support/fixed_randomness.h"
#include "support/in_memory_token_storage.h"
#include "support/test_loop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace mivor::protocol {
namespace {

// One settings value, and whether the client must send its requests there.
struct BaseUrlRow {
    const char* name;
    const char* row;
    bool used;  // else the built-in URL
    friend void PrintTo(const BaseUrlRow& row, std::ostream* os) { *os << row.name; }
};

// Members are built in declaration order. The loop comes first because m_auth and m_http take its
// clock, and m_api comes last because it is constructed from the storage, HTTP client, settings,
// clock and randomness above it.
class ApiClientBaseUrlTest : public testing::TestWithParam<BaseUrlRow> {
protected:
    test::TestLoop m_loop;
    test::FakeAuth m_auth{m_loop.scheduler().clock()};
    test::MapSettings m_settings;
    test::InMemoryTokenStorage m_storage;
    test::FixedRandomness m_randomness{0.5};
    test::ScriptedHttpClient m_http{m_loop.scheduler().clock()};
    ApiClient m_api{m_storage, m_http, m_settings, m_loop.scheduler().clock(), m_randomness};
};

TEST_P(ApiClientBaseUrlTest, TokensGoOnlyWhereTheSafeBaseUrlPoints) {
    std::mutex mutex;
    std::vector<core::LogRecord> records;
    // Records every log line for the test's duration; the lock lets the hook be called from any
    // thread.
    const core::ScopedLogRecordHook hook([&](const core::LogRecord& record) {
        const std::lock_guard lock(mutex);
        records.push_back(record);
    });
    const test::IssuedTokens tokens = m_auth.issueTokens();
    m_storage.setTokens(tokens.accessToken, tokens.refreshToken);
    // The value is stored exactly as written in the row; whether to use it is left to the client.
    m_settings.set("apiBaseUrl", GetParam().row);

    // Twice: the refusal is reported once per value.
    m_loop.run(m_api.fetch("/v1/info", HttpMethod::Get));
    m_loop.run(m_api.fetch("/v1/info", HttpMethod::Get));

    // Refused rows fall back to the built-in URL from the static config.
    const std::string base = GetParam().used ? GetParam().row : core::getStaticConfig().apiBaseUrl;
    // Two requests even for refused rows: a refusal sends the call to the built-in URL, it does
    // not stop it.
    ASSERT_EQ(m_http.sent().size(), 2U);
    EXPECT_EQ(m_http.sent()[0].request.url, base + "/v1/info");
    // The access token travels with the request either way, so only a base URL that passes the
    // check ever receives it.
    EXPECT_EQ(findHeader(m_http.sent()[0].request.headers, "Authorization"),
              "Bearer " + tokens.accessToken);
    std::vector<std::string> warnings;
    for (const core::LogRecord& record : records) {
        if (record.loggerName == "api_client" && record.level == core::LogLevel::warning) {
            warnings.push_back(record.message);
        }
    }
    // Two fetches but at most one warning, because each refused value is reported once.
    EXPECT_EQ(warnings.size(), GetParam().used ? 0U : 1U);
    for (const std::string& warning : warnings) {
        // Scheme and host only: the rest of the URL may hold a secret.
        EXPECT_THAT(warning, testing::Not(testing::HasSubstr("secret")));
    }
}

// Plain http is accepted in these rows only for the loopback address. In LoopbackAsUserInfo that
// address is only user information and the host is evil.test, so the row is refused, as is a value
// with no scheme.
INSTANTIATE_TEST_SUITE_P(
    Table, ApiClientBaseUrlTest,
    testing::Values(BaseUrlRow{"HttpsElsewhere", "https://api.example.test/api", true},
                    BaseUrlRow{"HttpToLoopback", "http://127.0.0.1:8080/api", true},
                    BaseUrlRow{"TrailingSlashKept", "https://api.example.test/api/", true},
                    BaseUrlRow{"HttpElsewhere", "http://api.example.test/api?secret", false},
                    BaseUrlRow{"LoopbackAsUserInfo", "http://127.0.0.1@evil.test/secret", false},
                    BaseUrlRow{"NotAUrl", "api.example.test/secret", false}),
    [](const testing::TestParamInfo<BaseUrlRow>& row) { return std::string(row.param.name); });

// Raw text and its expected form encoding.
struct FormRow {
    const char* name;
    std::string text;
    std::string encoded;
    friend void PrintTo(const FormRow& row, std::ostream* os) { *os << row.name; }
};

class FormEncodingTest : public testing::TestWithParam<FormRow> {};

TEST_P(FormEncodingTest, KeepsUnreservedBytesOnly) {
    EXPECT_EQ(formEncode(GetParam().text), GetParam().encoded);
}

// Letters, digits and -._~ pass unchanged, and a space becomes plus. Delimiters, percent included,
// are escaped with uppercase hex, and a multibyte sequence is escaped byte by byte. The length
// argument on the last row keeps the leading zero byte, which would otherwise end the C string.
INSTANTIATE_TEST_SUITE_P(
    Table, FormEncodingTest,
    testing::Values(FormRow{"Unreserved", "AZaz09-._~", "AZaz09-._~"},
                    FormRow{"SpaceIsPlus", "a b", "a+b"},
                    FormRow{"Delimiters", "&=+?/#%", "%26%3D%2B%3F%2F%23%25"},
                    FormRow{"Utf8BytesOneByOne", "\xC3\xA9", "%C3%A9"},
                    FormRow{"ControlAndHighBytes", std::string("\x00\x7F\xFF", 3), "%00%7F%FF"}),
    [](const testing::TestParamInfo<FormRow>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mivor::protocol
