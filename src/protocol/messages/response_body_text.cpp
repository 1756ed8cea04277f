#include "protocol/messages/response_body_text.h"

// Conversion goes through glibc's iconv, which rejects overlong forms,
// surrogates and truncated sequences in UTF-8 and knows the usual charset
// names and aliases.

#include "core/errors.h"

#include <iconv.h>

#include <cerrno>
#include <cstddef>
#include <utility>

namespace mivor::proto {
namespace {

constexpr std::string_view kWhiteSpace = " \t";

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(kWhiteSpace);
    return text.substr(first, last - first + 1);
}

std::string lowered(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return result;
}

struct ContentType {
    std::string mediaType;               // lower case
    std::optional<std::string> charset;  // as declared
};

ContentType parseContentType(std::string_view value) {
    ContentType result;
    auto separator = value.find(';');
    result.mediaType = lowered(trimmed(value.substr(0, separator)));
    while (separator != std::string_view::npos) {
        value = value.substr(separator + 1);
        separator = value.find(';');
        const std::string_view parameter = value.substr(0, separator);
        const auto equals = parameter.find('=');
        if (equals == std::string_view::npos ||
            lowered(trimmed(parameter.substr(0, equals))) != "charset") {
            continue;
        }
        std::string_view charset = trimmed(parameter.substr(equals + 1));
        if (charset.size() >= 2 && charset.front() == '"' && charset.back() == '"') {
            charset = charset.substr(1, charset.size() - 2);
        }
        result.charset = std::string(charset);
    }
    return result;
}

class Converter {
public:
    // An invalid handle when iconv does not know the charset.
    explicit Converter(const std::string& charset)
        : m_handle(iconv_open("UTF-8", charset.c_str())) {}
    ~Converter() {
        if (valid()) {
            iconv_close(m_handle);
        }
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool valid() const { return m_handle != reinterpret_cast<iconv_t>(-1); }

    // The UTF-8 text, or the offset of the first byte that could not be
    // converted.
    std::pair<std::string, std::optional<std::size_t>> convert(std::string_view bytes) {
        std::string out(bytes.size() * 2 + 16, '\0');
        std::size_t written = 0;
        // iconv's interface takes a non-const input pointer but never writes
        // through it.
        char* in = const_cast<char*>(bytes.data());
        std::size_t inLeft = bytes.size();
        // One pass over the input, then one that ends the output in its
        // initial shift state (stateful charsets).
        for (bool flushing = false;;) {
            char* outPtr = out.data() + written;
            std::size_t outLeft = out.size() - written;
            const std::size_t result = flushing
                                           ? iconv(m_handle, nullptr, nullptr, &outPtr, &outLeft)
                                           : iconv(m_handle, &in, &inLeft, &outPtr, &outLeft);
            const int error = errno;
            written = out.size() - outLeft;
            if (result == static_cast<std::size_t>(-1)) {
                if (error != E2BIG) {
                    // EILSEQ (invalid sequence) or EINVAL (truncated at the end).
                    return {std::string(), bytes.size() - inLeft};
                }
                out.resize(out.size() * 2);
            } else if (flushing) {
                break;
            } else {
                flushing = true;
            }
        }
        out.resize(written);
        return {std::move(out), std::nullopt};
    }

private:
    iconv_t m_handle;
};

std::string fromLatin1(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text.push_back(c);
        } else {
            text.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return text;
}

std::string convertStrictly(std::string_view body, Converter& converter, std::string_view name) {
    auto [text, badOffset] = converter.convert(body);
    if (badOffset) {
        throw core::FormatException("Invalid " + std::string(name) +
                                    " text in response body at byte " + std::to_string(*badOffset));
    }
    return std::move(text);
}

}  // namespace

std::string decodeResponseBodyText(std::string_view body,
                                   std::optional<std::string_view> contentType) {
    if (!contentType) {
        return fromLatin1(body);
    }
    const ContentType parsed = parseContentType(*contentType);
    if (parsed.charset) {
        // iconv reads "//" suffixes as conversion options, not as part of a
        // charset name: such a name is not a known charset.
        if (parsed.charset->find('/') == std::string::npos) {
            Converter converter(*parsed.charset);
            if (converter.valid()) {
                return convertStrictly(body, converter, *parsed.charset);
            }
        }
        return fromLatin1(body);
    }
    if (parsed.mediaType == "application/json") {
        Converter converter("UTF-8");
        return convertStrictly(body, converter, "UTF-8");
    }
    return fromLatin1(body);
}

}  // namespace mivor::proto
