/*
 * Validates the service base URL and builds the configuration record from compiled-in values and
 * settings rows. Every URL check starts at splitSchemeAndAuthority; parseUrlAuthority then splits
 * host and port, and isSafeApiBaseUrl adds the scheme and loopback rule. ApiBaseUrlGuard::choose
 * falls back to the built-in URL and warns once per refused text through describeRefused, which
 * uses the same splitting but shows only scheme and host.
 */
#include "core/config.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

// Set by the build (cache variables MIVOR_API_BASE_URL, MIVOR_WEBSITE_URL).
#ifndef MIVOR_API_BASE_URL
#error "MIVOR_API_BASE_URL must be defined by the build"
#endif
#ifndef MIVOR_WEBSITE_URL
#error "MIVOR_WEBSITE_URL must be defined by the build"
#endif

namespace mivor::core {
namespace {

constexpr const char* kAppPrefix = "mivor";
constexpr const char* kTokenStoragePrefix = "mivor";
constexpr const char* kApiBaseUrlKey = "apiBaseUrl";
constexpr const char* kEmailKey = "email";

bool isAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

std::string asciiLower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return lower;
}

// RFC 3986: ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ).
bool isScheme(std::string_view text) {
    if (text.empty() || !isAsciiAlpha(text.front())) {
        return false;
    }
    return std::all_of(text.begin(), text.end(), [](char c) {
        return isAsciiAlpha(c) || isAsciiDigit(c) || c == '+' || c == '-' || c == '.';
    });
}

// A DNS name or dotted IPv4 address. Percent-encoding and the RFC's rarer
// sub-delimiters are left out: no service host needs them.
bool isRegularHost(std::string_view host) {
    return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
        return isAsciiAlpha(c) || isAsciiDigit(c) || c == '-' || c == '.' || c == '_';
    });
}

bool isBracketedIpv6Text(std::string_view host) {
    if (host.size() < 3 || host.front() != '[' || host.back() != ']') {
        return false;
    }
    const std::string_view inner = host.substr(1, host.size() - 2);
    return std::all_of(inner.begin(), inner.end(), [](char c) {
        return isAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' ||
               c == '.';
    });
}

std::optional<int> parsePort(std::string_view text) {
    // At most five digits keeps the value below 100000, so the loop cannot overflow int; leading
    // zeros pass, so "080" gives 80, while "0" and "65536" are refused below.
    if (text.empty() || text.size() > 5 || !std::all_of(text.begin(), text.end(), isAsciiDigit)) {
        return std::nullopt;
    }
    int port = 0;
    for (const char c : text) {
        port = port * 10 + (c - '0');
    }
    if (port < 1 || port > 65535) {
        return std::nullopt;
    }
    return port;
}

// The scheme and the text between "//" and the first "/", "?" or "#".
struct SchemeAndAuthority {
    std::string_view scheme;
    std::optional<std::string_view> authority;
};

SchemeAndAuthority splitSchemeAndAuthority(std::string_view url) {
    SchemeAndAuthority parts;
    // The first colon ends the scheme; when the text before it is not a valid scheme the result
    // has an empty scheme and no authority. Example: "mailto:x" gives scheme "mailto" and no
    // authority, since "//" does not follow.
    const std::size_t colon = url.find(':');
    if (colon == std::string_view::npos || !isScheme(url.substr(0, colon))) {
        return parts;
    }
    parts.scheme = url.substr(0, colon);
    const std::string_view rest = url.substr(colon + 1);
    if (rest.substr(0, 2) != "//") {
        return parts;
    }
    const std::string_view afterSlashes = rest.substr(2);
    parts.authority = afterSlashes.substr(0, afterSlashes.find_first_of("/?#"));
    return parts;
}

bool isLoopbackHost(std::string_view host) {
    const std::string lower = asciiLower(host);
    if (lower == "localhost") {
        return true;
    }
    // Callers pass a host that parseUrlAuthority accepted, so it is not empty and a leading "["
    // comes with a closing "]", both stripped here.
    if (lower.front() == '[') {
        const std::string inner = lower.substr(1, lower.size() - 2);
        in6_addr address{};
        return inet_pton(AF_INET6, inner.c_str(), &address) == 1 &&
               std::memcmp(&address, &in6addr_loopback, sizeof address) == 0;
    }
    // inet_pton takes only four decimal parts without leading zeros, so the
    // shorthand and octal forms a resolver might read differently fail here.
    in_addr address{};
    if (inet_pton(AF_INET, lower.c_str(), &address) != 1) {
        return false;
    }
    const auto* octets = reinterpret_cast<const unsigned char*>(&address.s_addr);
    return octets[0] == 127;
}

// Scheme and host of a refused value for the warning. Anything else (user
// info, path, query) may hold a secret and is never shown; a host that is not
// plainly a host name is not shown either.
std::string describeRefused(std::string_view url) {
    const SchemeAndAuthority parts = splitSchemeAndAuthority(url);
    std::string host;
    if (parts.authority) {
        std::string_view hostAndPort = *parts.authority;
        // The last "@" is taken so that user info holding "@" itself never reaches the shown host.
        const std::size_t at = hostAndPort.rfind('@');
        if (at != std::string_view::npos) {
            hostAndPort = hostAndPort.substr(at + 1);
        }
        std::string_view candidate;
        if (!hostAndPort.empty() && hostAndPort.front() == '[') {
            // Without a "]" find gives npos, npos + 1 wraps to 0, and the candidate is empty,
            // which is then shown as an empty host.
            candidate = hostAndPort.substr(0, hostAndPort.find(']') + 1);
        } else {
            candidate = hostAndPort.substr(0, hostAndPort.find(':'));
        }
        // An empty candidate is shown as is; the allowed-character checks decide whether any other
        // text may appear in the warning.
        if (candidate.empty() || isRegularHost(candidate) || isBracketedIpv6Text(candidate)) {
            host = std::string(candidate);
        } else {
            host = "(not a host name)";
        }
    }
    return "Ignoring the apiBaseUrl setting with scheme \"" + std::string(parts.scheme) +
           "\" and host \"" + host +
           "\": only https, or http to a loopback host, is allowed; using the built-in URL";
}

}  // namespace

Config getStaticConfig() {
    return Config{MIVOR_API_BASE_URL, std::nullopt, kTokenStoragePrefix, kAppPrefix,
                  MIVOR_WEBSITE_URL};
}

DynamicConfig getDynamicConfig(SettingsSource& settings) {
    // Only the two known keys are read; any other row is ignored.
    const std::map<std::string, std::string> rows = settings.getAllSettings();
    DynamicConfig dynamic;
    if (const auto row = rows.find(kApiBaseUrlKey); row != rows.end()) {
        dynamic.apiBaseUrl = row->second;
    }
    if (const auto row = rows.find(kEmailKey); row != rows.end()) {
        dynamic.email = row->second;
    }
    return dynamic;
}

std::optional<UrlAuthority> parseUrlAuthority(std::string_view url) {
    const SchemeAndAuthority parts = splitSchemeAndAuthority(url);
    if (!parts.authority) {
        return std::nullopt;
    }
    const std::string_view authority = *parts.authority;
    // User info would let "http://127.0.0.1@elsewhere" pass a careless check;
    // a base URL has no use for it.
    if (authority.find('@') != std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view host;
    std::string_view afterHost;
    // A bracketed host ends at the first "]"; only a ":" port may follow it, as checked below.
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        host = authority.substr(0, close + 1);
        afterHost = authority.substr(close + 1);
        if (!isBracketedIpv6Text(host)) {
            return std::nullopt;
        }
    } else {
        const std::size_t colon = authority.find(':');
        host = authority.substr(0, colon);
        // afterHost keeps the colon so the shared check below can require it for both host forms.
        afterHost = colon == std::string_view::npos ? std::string_view{} : authority.substr(colon);
        if (!isRegularHost(host)) {
            return std::nullopt;
        }
    }
    UrlAuthority result{std::string(parts.scheme), std::string(host), std::nullopt};
    if (!afterHost.empty()) {
        if (afterHost.front() != ':') {
            return std::nullopt;
        }
        result.port = parsePort(afterHost.substr(1));
        if (!result.port) {
            return std::nullopt;
        }
    }
    return result;
}

bool isSafeApiBaseUrl(std::string_view url) {
    const std::optional<UrlAuthority> authority = parseUrlAuthority(url);
    if (!authority) {
        return false;
    }
    const std::string scheme = asciiLower(authority->scheme);
    if (scheme == "https") {
        return true;
    }
    // Any other scheme, or http to a non-loopback host, is refused.
    return scheme == "http" && isLoopbackHost(authority->host);
}

void writeWarningToStderr(const std::string& text) {
    std::fprintf(stderr, "WARNING: %s\n", text.c_str());
}

ApiBaseUrlGuard::ApiBaseUrlGuard(WarningSink sink) : m_sink(std::move(sink)) {}

std::string ApiBaseUrlGuard::choose(const std::optional<std::string>& stored,
                                    const std::string& builtIn) {
    if (!stored) {
        return builtIn;
    }
    if (isSafeApiBaseUrl(*stored)) {
        return *stored;
    }
    bool firstRefusal = false;
    {
        const std::lock_guard lock(m_mutex);
        // insert reports whether the text is new, so only its first refusal warns; the set grows
        // by one entry per distinct refused value.
        firstRefusal = m_refused.insert(*stored).second;
    }
    if (firstRefusal && m_sink) {
        // Called after the lock is released, so a sink that itself calls choose does not block on
        // the mutex.
        m_sink(describeRefused(*stored));
    }
    return builtIn;
}

Config getConfig(SettingsSource& settings, ApiBaseUrlGuard& guard) {
    const Config builtIn = getStaticConfig();
    DynamicConfig dynamic = getDynamicConfig(settings);
    // The e-mail comes from settings when a row holds it, otherwise the built-in one, which
    // getStaticConfig leaves absent; websiteUrl is dropped.
    return Config{guard.choose(dynamic.apiBaseUrl, builtIn.apiBaseUrl),
                  dynamic.email ? std::move(dynamic.email) : builtIn.email,
                  builtIn.tokenStoragePrefix, kAppPrefix, std::nullopt};
}

}  // namespace mivor::core
