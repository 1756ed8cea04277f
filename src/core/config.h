#pragma once

// The configuration record: values compiled in, and the two that the settings
// table may override (the service's base URL and the signed-in e-mail).

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace mivor::core {

struct Config {
    // Prefix of every API request URL: request URL = apiBaseUrl + endpoint path.
    std::string apiBaseUrl;
    // The signed-in user's e-mail address.
    std::optional<std::string> email;
    // Prefix of the secret-store keys of the tokens.
    std::string tokenStoragePrefix;
    // Prefix of the database file name, the log file names and the log export.
    std::string appPrefix;
    // The product web site, shown in the navigation drawer.
    std::optional<std::string> websiteUrl;

    friend bool operator==(const Config&, const Config&) = default;
};

// The overridable part, each absent when no settings row holds it.
struct DynamicConfig {
    std::optional<std::string> apiBaseUrl;
    std::optional<std::string> email;

    friend bool operator==(const DynamicConfig&, const DynamicConfig&) = default;
};

// Where the dynamic part comes from: every settings row whose key names a
// setting, keyed by that name ("apiBaseUrl", "email", ...). The database layer
// implements it; failures propagate to the caller of getConfig.
class SettingsSource {
public:
    virtual ~SettingsSource() = default;
    virtual std::map<std::string, std::string> getAllSettings() = 0;
};

// The built-in values; websiteUrl is present. Safe on any thread.
Config getStaticConfig();

// The stored apiBaseUrl and email, as stored (an empty text is present).
DynamicConfig getDynamicConfig(SettingsSource& settings);

// The scheme, host and port of an absolute URL's authority. The host keeps
// IPv6 brackets ("[::1]") and its letter case; port is absent when not given.
struct UrlAuthority {
    std::string scheme;
    std::string host;
    std::optional<int> port;
};

// Splits "scheme://host[:port][/...]" by hand. Absent when the scheme is not
// a valid scheme name, "://" is missing, the authority carries user info
// ("@"), the host is empty or holds characters a host cannot hold, or the
// port is not a number from 1 to 65535.
std::optional<UrlAuthority> parseUrlAuthority(std::string_view url);

// True for an https URL with a valid authority, and for an http URL whose host
// is a loopback address: 127.0.0.0/8 in dotted decimal, [::1], or localhost.
// Scheme and host compare without regard to letter case.
bool isSafeApiBaseUrl(std::string_view url);

// Writes one warning line to stderr: the sink used until a logger is given.
void writeWarningToStderr(const std::string& text);

// Decides which base URL requests go to. A stored value that is not isSafeApiBaseUrl is
// replaced by the built-in URL, because the service's tokens travel with every
// request; the first time each distinct value is refused, one warning naming
// only its scheme and host goes to the sink (the rest of the URL may carry
// secrets). Safe on any thread; the sink is called without the lock held.
class ApiBaseUrlGuard {
public:
    using WarningSink = std::function<void(const std::string&)>;

    explicit ApiBaseUrlGuard(WarningSink sink = writeWarningToStderr);

    // stored when present and safe, otherwise builtIn.
    std::string choose(const std::optional<std::string>& stored, const std::string& builtIn);

private:
    WarningSink m_sink;
    std::mutex m_mutex;
    std::set<std::string> m_refused;
};

// The static configuration overlaid with the stored apiBaseUrl (through the
// guard) and email; appPrefix "mivor" and no websiteUrl. Reads the settings
// anew on every call, so a changed row applies to the next request.
Config getConfig(SettingsSource& settings, ApiBaseUrlGuard& guard);

}  // namespace mivor::core
