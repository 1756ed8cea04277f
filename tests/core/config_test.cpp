#include "core/config.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace mivor::core {
namespace {

class FakeSettings final : public SettingsSource {
public:
    std::map<std::string, std::string> rows;
    int reads = 0;

    std::map<std::string, std::string> getAllSettings() override {
        ++reads;
        return rows;
    }
};

// A settings table and a guard whose warnings are collected.
class ConfigTest : public testing::Test {
protected:
    FakeSettings settings;
    std::vector<std::string> warnings;
    ApiBaseUrlGuard guard{[this](const std::string& text) { warnings.push_back(text); }};

    Config configWithApiBaseUrl(const std::string& url) {
        settings.rows["apiBaseUrl"] = url;
        return getConfig(settings, guard);
    }
};

TEST_F(ConfigTest, WithoutRowsGivesTheBuiltInValues) {
    const Config config = getConfig(settings, guard);
    EXPECT_EQ(config.apiBaseUrl, MIVOR_API_BASE_URL);
    EXPECT_EQ(config.email, std::nullopt);
    EXPECT_EQ(config.tokenStoragePrefix, "mivor");
    EXPECT_EQ(config.appPrefix, "mivor");
    EXPECT_EQ(config.websiteUrl, std::nullopt);
    EXPECT_TRUE(warnings.empty());
}

TEST_F(ConfigTest, StaticConfigHasTheWebSiteAndASafeBaseUrl) {
    const Config config = getStaticConfig();
    EXPECT_EQ(config.apiBaseUrl, MIVOR_API_BASE_URL);
    EXPECT_EQ(config.email, std::nullopt);
    ASSERT_TRUE(config.websiteUrl.has_value());
    EXPECT_EQ(config.websiteUrl->rfind("https://", 0), 0u);
    EXPECT_TRUE(isSafeApiBaseUrl(config.apiBaseUrl));
}

TEST_F(ConfigTest, AnEmailRowIsUsedAsStored) {
    settings.rows["email"] = "ann@example.test";
    settings.rows["nightMode"] = "true";
    EXPECT_EQ(getConfig(settings, guard).email, "ann@example.test");
    settings.rows["email"] = "";
    EXPECT_EQ(getConfig(settings, guard).email, "");
    EXPECT_EQ(getDynamicConfig(settings), (DynamicConfig{std::nullopt, ""}));
}

TEST_F(ConfigTest, ReadsTheSettingsAnewOnEveryCall) {
    configWithApiBaseUrl("https://one.test/api");
    EXPECT_EQ(configWithApiBaseUrl("https://two.test/api").apiBaseUrl, "https://two.test/api");
    EXPECT_EQ(settings.reads, 2);
}

struct UrlCase {
    const char* name;
    const char* url;
    bool used;
    friend void PrintTo(const UrlCase& row, std::ostream* os) { *os << row.name; }
};

class ApiBaseUrlTest : public ConfigTest, public testing::WithParamInterface<UrlCase> {};

TEST_P(ApiBaseUrlTest, UsesOnlyHttpsOrLoopbackHttp) {
    const Config config = configWithApiBaseUrl(GetParam().url);
    if (GetParam().used) {
        EXPECT_EQ(config.apiBaseUrl, GetParam().url);
        EXPECT_TRUE(warnings.empty());
    } else {
        EXPECT_EQ(config.apiBaseUrl, MIVOR_API_BASE_URL);
        EXPECT_EQ(warnings.size(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Urls, ApiBaseUrlTest,
    testing::Values(
        UrlCase{"httpsWithPort", "https://h.test:8443/api", true},
        UrlCase{"httpsWithoutPath", "https://h.test", true},
        UrlCase{"httpsUpperCaseScheme", "HTTPS://h.test/api", true},
        UrlCase{"httpToLoopbackAddress", "http://127.0.0.1:5000/api", true},
        UrlCase{"httpToOtherLoopbackAddress", "http://127.254.0.9/api", true},
        UrlCase{"httpToIpv6Loopback", "http://[::1]:5000/api", true},
        UrlCase{"httpToLocalhost", "http://localhost:8080/api", true},
        UrlCase{"httpToUpperCaseLocalhost", "HTTP://LOCALHOST/api", true},
        UrlCase{"httpToOtherHost", "http://h.test/api", false},
        UrlCase{"empty", "", false},
        UrlCase{"otherScheme", "ftp://h.test", false},
        UrlCase{"noAuthority", "https:h.test/api", false},
        UrlCase{"emptyHost", "https:///api", false},
        UrlCase{"leadingBlank", " https://h.test/api", false},
        UrlCase{"portZero", "https://h.test:0/api", false},
        UrlCase{"portTooLarge", "https://h.test:65536/api", false},
        UrlCase{"portNotNumber", "https://h.test:80x/api", false},
        UrlCase{"emptyPort", "http://localhost:/api", false},
        UrlCase{"httpOutsideLoopbackRange", "http://128.0.0.1/api", false},
        UrlCase{"loopbackAsSubdomain", "http://127.0.0.1.h.test/api", false},
        UrlCase{"localhostAsSubdomain", "http://localhost.h.test/api", false},
        UrlCase{"loopbackAsUserInfo", "http://127.0.0.1@h.test/api", false},
        UrlCase{"localhostBeforeBackslash", "http://localhost\\@h.test/api", false},
        UrlCase{"octalLoopback", "http://0177.0.0.1/api", false},
        UrlCase{"shorthandLoopback", "http://127.1/api", false},
        UrlCase{"otherIpv6", "http://[::2]/api", false},
        UrlCase{"unclosedIpv6", "http://[::1/api", false},
        UrlCase{"ipv6WithoutBrackets", "http://::1/api", false}),
    [](const testing::TestParamInfo<UrlCase>& row) { return std::string(row.param.name); });

TEST_F(ConfigTest, WarnsOncePerRefusedValueNamingOnlySchemeAndHost) {
    for (int round = 0; round < 2; ++round) {
        configWithApiBaseUrl("http://h.test/api");
        configWithApiBaseUrl("");
        configWithApiBaseUrl("ftp://h.test");
        configWithApiBaseUrl("https://h.test/api");
    }
    const std::string tail =
        "\": only https, or http to a loopback host, is allowed; using the built-in URL";
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "Ignoring the apiBaseUrl setting with scheme \"http\" and host "
                            "\"h.test" + tail,
                            "Ignoring the apiBaseUrl setting with scheme \"\" and host \"" + tail,
                            "Ignoring the apiBaseUrl setting with scheme \"ftp\" and host "
                            "\"h.test" + tail}));
}

TEST_F(ConfigTest, WarningLeavesOutUserInfoPathAndQuery) {
    configWithApiBaseUrl("http://ann:s3cret@h.test:8080/p4th?token=t0ken#frag");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("scheme \"http\" and host \"h.test\""), std::string::npos)
        << warnings[0];
    for (const char* secret : {"ann", "s3cret", "p4th", "t0ken", "8080", "frag"}) {
        EXPECT_EQ(warnings[0].find(secret), std::string::npos) << secret;
    }
    configWithApiBaseUrl("http://h.test\n{evil}/api");
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[1].find('\n'), std::string::npos);
}

struct AuthorityCase {
    const char* name;
    const char* url;
    std::optional<std::string> host;
    std::optional<int> port;
    friend void PrintTo(const AuthorityCase& row, std::ostream* os) { *os << row.name; }
};

class UrlAuthorityTest : public testing::TestWithParam<AuthorityCase> {};

TEST_P(UrlAuthorityTest, SplitsHostAndPort) {
    const std::optional<UrlAuthority> authority = parseUrlAuthority(GetParam().url);
    if (!GetParam().host) {
        EXPECT_FALSE(authority.has_value());
        return;
    }
    ASSERT_TRUE(authority.has_value());
    EXPECT_EQ(authority->host, *GetParam().host);
    EXPECT_EQ(authority->port, GetParam().port);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, UrlAuthorityTest,
    testing::Values(
        AuthorityCase{"hostPortPath", "https://h.test:8443/api", "h.test", 8443},
        AuthorityCase{"ipv6WithPort", "http://[::1]:5000/api", "[::1]", 5000},
        AuthorityCase{"ipv6WithoutPort", "http://[::1]/api", "[::1]", std::nullopt},
        AuthorityCase{"queryEndsHost", "https://h.test?x=1", "h.test", std::nullopt},
        AuthorityCase{"fragmentEndsPort", "https://h.test:1#f", "h.test", 1},
        AuthorityCase{"largestPort", "https://h.test:65535", "h.test", 65535},
        AuthorityCase{"junkAfterIpv6", "http://[::1]x/api", std::nullopt, std::nullopt},
        AuthorityCase{"badScheme", "1http://h.test", std::nullopt, std::nullopt}),
    [](const testing::TestParamInfo<AuthorityCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mivor::core
