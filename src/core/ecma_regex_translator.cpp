#include "core/ecma_regex_translator.h"

// A recursive-descent reader over the pattern's UTF-16 units that follows
// ECMA-262's RegExp grammar, with Annex B's web-compatibility rules in
// non-Unicode mode, and writes PCRE2 syntax as it goes. Invariants of the
// output:
// - each ECMAScript capturing group becomes one PCRE2 capturing group, in the
//   same order, and nothing else captures, so group numbers agree;
// - each atom is written as one PCRE2 item (literal, class, group or
//   back-reference), so a quantifier written after it covers all of it;
// - literals other than ASCII letters and digits are written as \x{...}, so
//   no PCRE2 metacharacter, escape or verb can appear by accident;
// - \d, \s, \w, \b and "." are spelled out as ECMAScript defines them, since
//   PCRE2's own escapes differ (Unicode under UCP, \s without U+FEFF, "."
//   stopping only at LF).

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>
#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mivor::core {
namespace {

// Thrown inside the reader when the pattern cannot be translated; caught at
// the entry point and turned into "no pattern".
struct Rejected {};

struct CodePointRange {
    char32_t first;
    char32_t last;
};

constexpr char32_t kMaxCodePoint = 0x10FFFF;
constexpr char32_t kMaxCodeUnit = 0xFFFF;
constexpr std::uint32_t kMaxCount = 65535;  // PCRE2's largest repeat count
constexpr int kMaxGroupDepth = 250;         // PCRE2's default nesting limit
constexpr int kEnd = -1;

// ECMAScript's \s: WhiteSpace (Zs, TAB, VT, FF, U+FEFF) and LineTerminator.
constexpr std::array<CodePointRange, 10> kSpaceRanges{{{0x09, 0x0D},
                                                       {0x20, 0x20},
                                                       {0xA0, 0xA0},
                                                       {0x1680, 0x1680},
                                                       {0x2000, 0x200A},
                                                       {0x2028, 0x2029},
                                                       {0x202F, 0x202F},
                                                       {0x205F, 0x205F},
                                                       {0x3000, 0x3000},
                                                       {0xFEFF, 0xFEFF}}};
constexpr std::array<CodePointRange, 1> kDigitRanges{{{'0', '9'}}};
constexpr std::array<CodePointRange, 4> kWordRanges{
    {{'0', '9'}, {'A', 'Z'}, {'_', '_'}, {'a', 'z'}}};
// With caseless matching PCRE2 closes every class under case folding, and
// these two fold to the ASCII word characters "s" and "k". A complement of
// \w inside a class must leave them out, or [\W] would match "s".
constexpr std::array<CodePointRange, 6> kWordRangesWithFoldPartners{
    {{'0', '9'}, {'A', 'Z'}, {'_', '_'}, {'a', 'z'}, {0x017F, 0x017F}, {0x212A, 0x212A}}};

constexpr const char* kDot = "[^\\x{a}\\x{d}\\x{2028}\\x{2029}]";
constexpr const char* kWordClass = "[0-9A-Z_a-z]";
constexpr const char* kWordBoundary =
    "(?:(?<=[0-9A-Z_a-z])(?![0-9A-Z_a-z])|(?<![0-9A-Z_a-z])(?=[0-9A-Z_a-z]))";
constexpr const char* kNotWordBoundary =
    "(?:(?<=[0-9A-Z_a-z])(?=[0-9A-Z_a-z])|(?<![0-9A-Z_a-z])(?![0-9A-Z_a-z]))";

// ECMAScript's binary properties, long name and short alias (the table of
// binary Unicode property aliases in ECMA-262).
struct BinaryProperty {
    const char* longName;
    const char* shortName;  // nullptr when there is none
};
constexpr std::array<BinaryProperty, 53> kBinaryProperties{{
    {"ASCII", nullptr},
    {"ASCII_Hex_Digit", "AHex"},
    {"Alphabetic", "Alpha"},
    {"Any", nullptr},
    {"Assigned", nullptr},
    {"Bidi_Control", "Bidi_C"},
    {"Bidi_Mirrored", "Bidi_M"},
    {"Case_Ignorable", "CI"},
    {"Cased", nullptr},
    {"Changes_When_Casefolded", "CWCF"},
    {"Changes_When_Casemapped", "CWCM"},
    {"Changes_When_Lowercased", "CWL"},
    {"Changes_When_NFKC_Casefolded", "CWKCF"},
    {"Changes_When_Titlecased", "CWT"},
    {"Changes_When_Uppercased", "CWU"},
    {"Dash", nullptr},
    {"Default_Ignorable_Code_Point", "DI"},
    {"Deprecated", "Dep"},
    {"Diacritic", "Dia"},
    {"Emoji", nullptr},
    {"Emoji_Component", "EComp"},
    {"Emoji_Modifier", "EMod"},
    {"Emoji_Modifier_Base", "EBase"},
    {"Emoji_Presentation", "EPres"},
    {"Extended_Pictographic", "ExtPict"},
    {"Extender", "Ext"},
    {"Grapheme_Base", "Gr_Base"},
    {"Grapheme_Extend", "Gr_Ext"},
    {"Hex_Digit", "Hex"},
    {"IDS_Binary_Operator", "IDSB"},
    {"IDS_Trinary_Operator", "IDST"},
    {"ID_Continue", "IDC"},
    {"ID_Start", "IDS"},
    {"Ideographic", "Ideo"},
    {"Join_Control", "Join_C"},
    {"Logical_Order_Exception", "LOE"},
    {"Lowercase", "Lower"},
    {"Math", nullptr},
    {"Noncharacter_Code_Point", "NChar"},
    {"Pattern_Syntax", "Pat_Syn"},
    {"Pattern_White_Space", "Pat_WS"},
    {"Quotation_Mark", "QMark"},
    {"Radical", nullptr},
    {"Regional_Indicator", "RI"},
    {"Sentence_Terminal", "STerm"},
    {"Soft_Dotted", "SD"},
    {"Terminal_Punctuation", "Term"},
    {"Unified_Ideograph", "UIdeo"},
    {"Uppercase", "Upper"},
    {"Variation_Selector", "VS"},
    {"White_Space", "space"},
    {"XID_Continue", "XIDC"},
    {"XID_Start", "XIDS"},
}};

bool isDecimalDigit(int u) {
    return u >= '0' && u <= '9';
}
bool isOctalDigit(int u) {
    return u >= '0' && u <= '7';
}
bool isAsciiLetter(int u) {
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}
bool isLeadSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool isTrailSurrogate(char32_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}
bool isSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

char32_t combineSurrogates(char32_t lead, char32_t trail) {
    return 0x10000 + ((lead - 0xD800) << 10) + (trail - 0xDC00);
}

int hexValue(int u) {
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

bool isSyntaxCharacter(int u) {
    return u > 0 && u < 0x80 &&
           std::string_view("^$\\.*+?()[]{}|").find(static_cast<char>(u)) != std::string_view::npos;
}

void appendCodePoint(std::string& out, char32_t c) {
    if (c < 0x80 && (isAsciiLetter(static_cast<int>(c)) || isDecimalDigit(static_cast<int>(c)))) {
        out.push_back(static_cast<char>(c));
        return;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    char digits[8];
    int count = 0;
    do {
        digits[count++] = kHex[c & 0xF];
        c >>= 4;
    } while (c != 0);
    out += "\\x{";
    while (count > 0) out.push_back(digits[--count]);
    out.push_back('}');
}

void appendRanges(std::string& out, std::span<const CodePointRange> ranges) {
    for (const auto& range : ranges) {
        appendCodePoint(out, range.first);
        if (range.last != range.first) {
            out.push_back('-');
            appendCodePoint(out, range.last);
        }
    }
}

// The complement of sorted, disjoint ranges within 0..maxCodePoint.
std::vector<CodePointRange> complementOf(std::span<const CodePointRange> ranges,
                                         char32_t maxCodePoint) {
    std::vector<CodePointRange> result;
    char32_t next = 0;
    for (const auto& range : ranges) {
        if (range.first > maxCodePoint) break;
        if (range.first > next) result.push_back({next, range.first - 1});
        next = range.last + 1;
    }
    if (next <= maxCodePoint) result.push_back({next, maxCodePoint});
    return result;
}

std::vector<CodePointRange> rangesOf(const icu::UnicodeSet& set) {
    std::vector<CodePointRange> result;
    const int32_t count = set.getRangeCount();
    result.reserve(static_cast<std::size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        result.push_back({static_cast<char32_t>(set.getRangeStart(i)),
                          static_cast<char32_t>(set.getRangeEnd(i))});
    }
    return result;
}

// True when `name` is exactly (case and underscores included) one of ICU's
// names for the value; ICU's own look-up matches loosely.
bool isExactValueName(UProperty property, int32_t value, const std::string& name) {
    for (int choice = 0; choice < 8; ++choice) {
        const char* candidate =
            u_getPropertyValueName(property, value, static_cast<UPropertyNameChoice>(choice));
        if (candidate != nullptr && name == candidate) return true;
    }
    return false;
}

// Whether this PCRE2 build knows the property text (its Unicode tables may be
// older than ICU's).
bool pcreKnowsProperty(const std::string& text) {
    std::u16string pattern = u"\\p{";
    for (const char c : text) pattern.push_back(static_cast<char16_t>(c));
    pattern.push_back(u'}');
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                     PCRE2_UTF, &errorCode, &errorOffset, nullptr);
    if (code == nullptr) return false;
    pcre2_code_free(code);
    return true;
}

// A resolved \p{...} or \P{...}: a PCRE2 property, or explicit ranges taken
// from ICU when PCRE2 does not know it.
struct PropertySet {
    std::string pcreName;  // empty when `ranges` holds the set
    bool negated = false;  // for pcreName only; `ranges` is already complemented
    std::vector<CodePointRange> ranges;
};

PropertySet fromIcu(UProperty property, int32_t value, bool negated) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeSet set;
    set.applyIntPropertyValue(property, value, status);
    if (U_FAILURE(status)) throw Rejected{};
    if (negated) set.complement();
    PropertySet result;
    result.ranges = rangesOf(set);
    return result;
}

std::optional<std::string> generalCategory(const std::string& value) {
    const int32_t mask = u_getPropertyValueEnum(UCHAR_GENERAL_CATEGORY_MASK, value.c_str());
    if (mask == UCHAR_INVALID_CODE || !isExactValueName(UCHAR_GENERAL_CATEGORY_MASK, mask, value)) {
        return std::nullopt;
    }
    const char* shortName =
        u_getPropertyValueName(UCHAR_GENERAL_CATEGORY_MASK, mask, U_SHORT_PROPERTY_NAME);
    if (shortName == nullptr) return std::nullopt;
    return std::string(shortName);
}

PropertySet script(const std::string& value, UProperty property, const char* pcrePrefix,
                   bool negated) {
    const int32_t code = u_getPropertyValueEnum(UCHAR_SCRIPT, value.c_str());
    if (code == UCHAR_INVALID_CODE || !isExactValueName(UCHAR_SCRIPT, code, value))
        throw Rejected{};
    const char* shortName = u_getPropertyValueName(UCHAR_SCRIPT, code, U_SHORT_PROPERTY_NAME);
    const char* longName = u_getPropertyValueName(UCHAR_SCRIPT, code, U_LONG_PROPERTY_NAME);
    if (longName == nullptr) throw Rejected{};
    // ICU also names ISO 15924 codes that Unicode does not encode (Latf,
    // Zxxx); their only name is the code itself and no character has them.
    if (shortName != nullptr && std::strcmp(shortName, longName) == 0) {
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeSet set;
        set.applyIntPropertyValue(UCHAR_SCRIPT, code, status);
        if (U_FAILURE(status) || set.isEmpty()) throw Rejected{};
    }
    const std::string pcreName = std::string(pcrePrefix) + longName;
    if (pcreKnowsProperty(pcreName)) return PropertySet{pcreName, negated, {}};
    return fromIcu(property, code, negated);
}

PropertySet binaryProperty(const std::string& name, bool negated) {
    for (const auto& property : kBinaryProperties) {
        if (name != property.longName &&
            (property.shortName == nullptr || name != property.shortName))
            continue;
        const std::string longName = property.longName;
        if (longName == "Assigned") return PropertySet{"Cn", !negated, {}};
        if (pcreKnowsProperty(longName)) return PropertySet{longName, negated, {}};
        const UProperty icuProperty = u_getPropertyEnum(property.longName);
        if (icuProperty == UCHAR_INVALID_CODE) throw Rejected{};
        return fromIcu(icuProperty, 1, negated);
    }
    throw Rejected{};
}

PropertySet resolveProperty(const std::string& name, const std::optional<std::string>& value,
                            bool negated) {
    if (value) {
        if (name == "General_Category" || name == "gc") {
            if (auto category = generalCategory(*value)) return PropertySet{*category, negated, {}};
            throw Rejected{};
        }
        if (name == "Script" || name == "sc") return script(*value, UCHAR_SCRIPT, "sc:", negated);
        if (name == "Script_Extensions" || name == "scx") {
            return script(*value, UCHAR_SCRIPT_EXTENSIONS, "scx:", negated);
        }
        throw Rejected{};
    }
    if (auto category = generalCategory(name)) return PropertySet{*category, negated, {}};
    return binaryProperty(name, negated);
}

// The contents of a class (between the brackets) for a resolved property.
std::string classItems(const PropertySet& property) {
    std::string out;
    if (property.pcreName.empty()) {
        appendRanges(out, property.ranges);
    } else {
        out += property.negated ? "\\P{" : "\\p{";
        out += property.pcreName;
        out += '}';
    }
    return out;
}

// One class atom: a single code point, or a set written as class contents.
struct ClassAtom {
    bool isSet = false;
    char32_t value = 0;
    std::string setItems;
};

class Translator {
public:
    Translator(std::u16string_view pattern, EcmaRegexOptions options)
        : m_pattern(pattern), m_unicode(options.unicode), m_ignoreCase(options.ignoreCase) {}

    std::string run() {
        scanGroups();
        parseDisjunction();
        if (m_pos != m_pattern.size()) throw Rejected{};  // an unmatched ")"
        return std::move(m_out);
    }

private:
    int unitAt(std::size_t index) const {
        return index < m_pattern.size() ? m_pattern[index] : kEnd;
    }
    int peek() const { return unitAt(m_pos); }

    // Counts the capturing groups and records the group names before the
    // real reading: Annex B decides between a back-reference and an octal
    // escape by the total count, and \k<name> may name a later group.
    void scanGroups() {
        bool inClass = false;
        for (std::size_t i = 0; i < m_pattern.size(); ++i) {
            const char16_t unit = m_pattern[i];
            if (unit == u'\\') {
                ++i;
                continue;
            }
            if (inClass) {
                if (unit == u']') inClass = false;
                continue;
            }
            if (unit == u'[') {
                inClass = true;
                continue;
            }
            if (unit != u'(') continue;
            if (unitAt(i + 1) != '?') {
                ++m_captureCount;
                continue;
            }
            if (unitAt(i + 2) == '<' && unitAt(i + 3) != '=' && unitAt(i + 3) != '!') {
                ++m_captureCount;
                std::size_t position = i + 3;
                if (!m_groupNames.emplace(readGroupName(position), m_captureCount).second)
                    throw Rejected{};
                i = position - 1;
            }
        }
    }

    // Reads a group name that starts at `position` (after "<") through its
    // closing ">". Names are identifiers; \u escapes use the Unicode-mode
    // syntax in both modes, and surrogate pairs form one character.
    std::u32string readGroupName(std::size_t& position) const {
        std::u32string name;
        while (true) {
            const int unit = unitAt(position);
            if (unit == kEnd) throw Rejected{};
            if (unit == '>') {
                ++position;
                break;
            }
            char32_t c = 0;
            if (unit == '\\') {
                if (unitAt(position + 1) != 'u') throw Rejected{};
                position += 2;
                const auto escaped = readUnicodeEscapeBody(position, true);
                if (!escaped) throw Rejected{};
                c = *escaped;
            } else {
                c = static_cast<char32_t>(unit);
                ++position;
                const int next = unitAt(position);
                if (isLeadSurrogate(c) && next != kEnd &&
                    isTrailSurrogate(static_cast<char32_t>(next))) {
                    c = combineSurrogates(c, static_cast<char32_t>(next));
                    ++position;
                }
            }
            const auto codePoint = static_cast<UChar32>(c);
            const bool valid = name.empty() ? (c == U'$' || c == U'_' ||
                                               u_hasBinaryProperty(codePoint, UCHAR_ID_START))
                                            : (c == U'$' || c == U'\u200C' || c == U'\u200D' ||
                                               u_hasBinaryProperty(codePoint, UCHAR_ID_CONTINUE));
            if (!valid) throw Rejected{};
            name.push_back(c);
        }
        if (name.empty()) throw Rejected{};
        return name;
    }

    // After "\u": four hex digits (in Unicode syntax a surrogate pair written
    // as two such escapes is one code point) or, in Unicode syntax, {hex}.
    std::optional<char32_t> readUnicodeEscapeBody(std::size_t& position, bool unicodeSyntax) const {
        if (unicodeSyntax && unitAt(position) == '{') {
            std::size_t p = position + 1;
            std::uint32_t value = 0;
            std::size_t digits = 0;
            for (int digit = hexValue(unitAt(p)); digit >= 0; digit = hexValue(unitAt(p))) {
                value = value * 16 + static_cast<std::uint32_t>(digit);
                if (value > kMaxCodePoint) return std::nullopt;
                ++p;
                ++digits;
            }
            if (digits == 0 || unitAt(p) != '}') return std::nullopt;
            position = p + 1;
            return static_cast<char32_t>(value);
        }
        const auto fourHex = [this](std::size_t p) -> std::optional<char32_t> {
            char32_t value = 0;
            for (std::size_t i = 0; i < 4; ++i) {
                const int digit = hexValue(unitAt(p + i));
                if (digit < 0) return std::nullopt;
                value = value * 16 + static_cast<char32_t>(digit);
            }
            return value;
        };
        const auto value = fourHex(position);
        if (!value) return std::nullopt;
        position += 4;
        if (unicodeSyntax && isLeadSurrogate(*value) && unitAt(position) == '\\' &&
            unitAt(position + 1) == 'u') {
            const auto trail = fourHex(position + 2);
            if (trail && isTrailSurrogate(*trail)) {
                position += 6;
                return combineSurrogates(*value, *trail);
            }
        }
        return value;
    }

    // One source character: a code unit, or in Unicode mode a code point.
    // PCRE2 in UTF mode cannot name a lone surrogate, so Unicode mode refuses it.
    char32_t readSourceCharacter() {
        char32_t c = m_pattern[m_pos++];
        if (!m_unicode) return c;
        if (isLeadSurrogate(c) && m_pos < m_pattern.size() && isTrailSurrogate(m_pattern[m_pos])) {
            return combineSurrogates(c, m_pattern[m_pos++]);
        }
        if (isSurrogate(c)) throw Rejected{};
        return c;
    }

    void parseDisjunction() {
        parseAlternative();
        while (peek() == '|') {
            ++m_pos;
            m_out.push_back('|');
            parseAlternative();
        }
    }

    void parseAlternative() {
        for (int unit = peek(); unit != kEnd && unit != '|' && unit != ')'; unit = peek())
            parseTerm();
    }

    void parseTerm() {
        const int unit = peek();
        if (unit == '^' || unit == '$') {
            // Not multi-line: ^ is PCRE2's start, $ its end (DOLLAR_ENDONLY).
            ++m_pos;
            m_out.push_back(static_cast<char>(unit));
            return;
        }
        if (unit == '\\' && (unitAt(m_pos + 1) == 'b' || unitAt(m_pos + 1) == 'B')) {
            m_out += unitAt(m_pos + 1) == 'b' ? kWordBoundary : kNotWordBoundary;
            m_pos += 2;
            return;
        }
        if (unit == '(' && unitAt(m_pos + 1) == '?') {
            const int kind = unitAt(m_pos + 2);
            if (kind == '=' || kind == '!') {
                const std::size_t start = m_out.size();
                m_out += kind == '=' ? "(?=" : "(?!";
                m_pos += 3;
                parseGroupRest();
                // Annex B lets a look-ahead take a quantifier outside Unicode mode.
                if (!m_unicode) parseQuantifier(start, true);
                return;
            }
            if (kind == '<' && (unitAt(m_pos + 3) == '=' || unitAt(m_pos + 3) == '!')) {
                m_out += unitAt(m_pos + 3) == '=' ? "(?<=" : "(?<!";
                m_pos += 4;
                parseGroupRest();
                return;
            }
        }
        const std::size_t start = m_out.size();
        parseAtom();
        parseQuantifier(start, false);
    }

    struct BracedQuantifier {
        std::string text;
        std::size_t end;
    };

    // {n}, {n,} or {n,m} at `position`, or nullopt when the text there does
    // not have that form. Out-of-order counts are a syntax error; counts PCRE2
    // cannot hold are refused.
    std::optional<BracedQuantifier> readBracedQuantifier(std::size_t position) const {
        if (unitAt(position) != '{') return std::nullopt;
        std::size_t p = position + 1;
        const auto readNumber = [&](std::uint32_t& value) {
            const std::size_t begin = p;
            value = 0;
            while (isDecimalDigit(unitAt(p))) {
                // Saturate above the largest count: the exact size no longer matters.
                value = std::min<std::uint32_t>(
                    value * 10 + static_cast<std::uint32_t>(unitAt(p) - '0'), kMaxCount + 1);
                ++p;
            }
            return p != begin;
        };
        std::uint32_t minimum = 0;
        std::uint32_t maximum = 0;
        if (!readNumber(minimum)) return std::nullopt;
        bool unbounded = false;
        bool hasMaximum = false;
        if (unitAt(p) == ',') {
            ++p;
            hasMaximum = readNumber(maximum);
            unbounded = !hasMaximum;
        }
        if (unitAt(p) != '}') return std::nullopt;
        if (hasMaximum && minimum > maximum) throw Rejected{};
        if (minimum > kMaxCount || (hasMaximum && maximum > kMaxCount)) throw Rejected{};
        std::string text = "{" + std::to_string(minimum);
        if (unbounded) text += ",";
        if (hasMaximum) text += "," + std::to_string(maximum);
        text += "}";
        return BracedQuantifier{std::move(text), p + 1};
    }

    // An optional quantifier for the atom written from `atomStart` on; `wrap`
    // puts the atom in a group first (a quantified look-ahead).
    void parseQuantifier(std::size_t atomStart, bool wrap) {
        const int unit = peek();
        std::string quantifier;
        if (unit == '*' || unit == '+' || unit == '?') {
            quantifier.push_back(static_cast<char>(unit));
            ++m_pos;
        } else if (auto braced = readBracedQuantifier(m_pos)) {
            quantifier = std::move(braced->text);
            m_pos = braced->end;
        } else {
            return;
        }
        if (peek() == '?') {
            quantifier.push_back('?');
            ++m_pos;
        }
        if (wrap) {
            m_out.insert(atomStart, "(?:");
            m_out.push_back(')');
        }
        m_out += quantifier;
    }

    void parseAtom() {
        const int unit = peek();
        switch (unit) {
            case '.':
                ++m_pos;
                m_out += kDot;
                return;
            case '(':
                parseGroup();
                return;
            case '[':
                parseClass();
                return;
            case '\\':
                parseAtomEscape();
                return;
            case '*':
            case '+':
            case '?':
                throw Rejected{};  // nothing to repeat
            case '{':
                if (readBracedQuantifier(m_pos) || m_unicode) throw Rejected{};
                ++m_pos;
                appendCodePoint(m_out, U'{');
                return;
            case '}':
            case ']':
                if (m_unicode) throw Rejected{};
                ++m_pos;
                appendCodePoint(m_out, static_cast<char32_t>(unit));
                return;
            default:
                appendCodePoint(m_out, readSourceCharacter());
                return;
        }
    }

    void parseGroup() {
        if (unitAt(m_pos + 1) == '?') {
            const int kind = unitAt(m_pos + 2);
            if (kind == ':') {
                m_pos += 3;
                m_out += "(?:";
                parseGroupRest();
                return;
            }
            if (kind == '<') {
                // A named group is a plain numbered group to PCRE2; \k<name>
                // becomes its number, so PCRE2's rules for names never apply.
                std::size_t position = m_pos + 3;
                readGroupName(position);
                m_pos = position;
                m_out.push_back('(');
                parseGroupRest();
                return;
            }
            throw Rejected{};  // (?i), (?>, (?|, (?#, (?(, (?R and the like
        }
        ++m_pos;
        m_out.push_back('(');
        parseGroupRest();
    }

    // The group's body and its ")"; the opening is already written.
    void parseGroupRest() {
        if (++m_depth > kMaxGroupDepth) throw Rejected{};
        parseDisjunction();
        if (peek() != ')') throw Rejected{};
        ++m_pos;
        m_out.push_back(')');
        --m_depth;
    }

    void appendBackReference(std::uint32_t group) { m_out += "\\g{" + std::to_string(group) + "}"; }

    void parseAtomEscape() {
        ++m_pos;  // the backslash
        const int unit = peek();
        switch (unit) {
            case kEnd:
                throw Rejected{};
            case 'd':
                ++m_pos;
                m_out += "[0-9]";
                return;
            case 'D':
                ++m_pos;
                m_out += "[^0-9]";
                return;
            case 'w':
                ++m_pos;
                m_out += kWordClass;
                return;
            case 'W':
                ++m_pos;
                m_out += "[^0-9A-Z_a-z]";
                return;
            case 's':
            case 'S':
                ++m_pos;
                m_out += unit == 's' ? "[" : "[^";
                appendRanges(m_out, kSpaceRanges);
                m_out.push_back(']');
                return;
            case 'p':
            case 'P':
                if (m_unicode) {
                    ++m_pos;
                    const PropertySet property = readProperty(unit == 'P');
                    if (property.pcreName.empty()) {
                        m_out += "[" + classItems(property) + "]";
                    } else {
                        m_out += classItems(property);
                    }
                    return;
                }
                break;
            case 'k':
                if (m_unicode || !m_groupNames.empty()) {
                    if (unitAt(m_pos + 1) != '<') throw Rejected{};
                    std::size_t position = m_pos + 2;
                    const auto group = m_groupNames.find(readGroupName(position));
                    if (group == m_groupNames.end()) throw Rejected{};
                    m_pos = position;
                    appendBackReference(group->second);
                    return;
                }
                break;
            default:
                break;
        }
        if (unit >= '1' && unit <= '9') {
            std::size_t p = m_pos;
            std::uint64_t number = 0;
            while (isDecimalDigit(unitAt(p))) {
                number = std::min<std::uint64_t>(
                    number * 10 + static_cast<std::uint64_t>(unitAt(p) - '0'),
                    std::uint64_t{1} << 40);
                ++p;
            }
            if (number <= m_captureCount) {
                m_pos = p;
                appendBackReference(static_cast<std::uint32_t>(number));
                return;
            }
            if (m_unicode) throw Rejected{};
            // Annex B: not a group number, so \8 and \9 mean the digit and
            // anything else is an octal escape.
            if (unit >= '8') {
                ++m_pos;
                appendCodePoint(m_out, static_cast<char32_t>(unit));
                return;
            }
            appendCodePoint(m_out, readLegacyOctal());
            return;
        }
        if (unit == '0') {
            if (isDecimalDigit(unitAt(m_pos + 1))) {
                if (m_unicode) throw Rejected{};
                appendCodePoint(m_out, readLegacyOctal());
                return;
            }
            ++m_pos;
            appendCodePoint(m_out, 0);
            return;
        }
        appendCodePoint(m_out, readCharacterEscape(false));
    }

    // Annex B's octal escape at m_pos: up to three digits, at most 0377.
    char32_t readLegacyOctal() {
        const int first = peek() - '0';
        char32_t value = static_cast<char32_t>(first);
        ++m_pos;
        if (isOctalDigit(peek())) {
            value = value * 8 + static_cast<char32_t>(peek() - '0');
            ++m_pos;
            if (first <= 3 && isOctalDigit(peek())) {
                value = value * 8 + static_cast<char32_t>(peek() - '0');
                ++m_pos;
            }
        }
        return value;
    }

    // The character escape after a backslash (m_pos at the letter), for
    // escapes that stand for one character.
    char32_t readCharacterEscape(bool inClass) {
        const int unit = peek();
        switch (unit) {
            case 'f':
                ++m_pos;
                return 0x0C;
            case 'n':
                ++m_pos;
                return 0x0A;
            case 'r':
                ++m_pos;
                return 0x0D;
            case 't':
                ++m_pos;
                return 0x09;
            case 'v':
                ++m_pos;
                return 0x0B;
            case 'c': {
                const int letter = unitAt(m_pos + 1);
                if (isAsciiLetter(letter)) {
                    m_pos += 2;
                    return static_cast<char32_t>(letter % 32);
                }
                if (m_unicode) throw Rejected{};
                if (inClass && (isDecimalDigit(letter) || letter == '_')) {
                    m_pos += 2;
                    return static_cast<char32_t>(letter % 32);
                }
                // Annex B: the backslash stands for itself and "c" is read next.
                return U'\\';
            }
            case 'x': {
                const int high = hexValue(unitAt(m_pos + 1));
                const int low = hexValue(unitAt(m_pos + 2));
                if (high >= 0 && low >= 0) {
                    m_pos += 3;
                    return static_cast<char32_t>(high * 16 + low);
                }
                if (m_unicode) throw Rejected{};
                ++m_pos;
                return U'x';
            }
            case 'u': {
                std::size_t position = m_pos + 1;
                if (const auto value = readUnicodeEscapeBody(position, m_unicode)) {
                    if (m_unicode && isSurrogate(*value)) throw Rejected{};
                    m_pos = position;
                    return *value;
                }
                if (m_unicode) throw Rejected{};
                ++m_pos;
                return U'u';
            }
            default:
                break;
        }
        if (m_unicode) {
            if (isSyntaxCharacter(unit) || unit == '/' || (inClass && unit == '-')) {
                ++m_pos;
                return static_cast<char32_t>(unit);
            }
            throw Rejected{};
        }
        // With named groups, \k is never an identity escape.
        if (unit == 'k' && !m_groupNames.empty()) throw Rejected{};
        ++m_pos;
        return static_cast<char32_t>(unit);
    }

    // After \p or \P (m_pos at "{"): the property, checked by ECMAScript's
    // exact names.
    PropertySet readProperty(bool negated) {
        if (peek() != '{') throw Rejected{};
        ++m_pos;
        std::string name;
        std::optional<std::string> value;
        while (true) {
            const int unit = peek();
            if (unit == kEnd) throw Rejected{};
            ++m_pos;
            if (unit == '}') break;
            if (unit == '=') {
                if (value) throw Rejected{};
                value.emplace();
                continue;
            }
            if (!isAsciiLetter(unit) && !isDecimalDigit(unit) && unit != '_') throw Rejected{};
            (value ? *value : name).push_back(static_cast<char>(unit));
        }
        return resolveProperty(name, value, negated);
    }

    // The class's contents for \d, \D, \s, \S, \w or \W inside a class.
    std::string classEscapeItems(int letter) const {
        const char32_t maximum = m_unicode ? kMaxCodePoint : kMaxCodeUnit;
        std::string out;
        switch (letter) {
            case 'd':
                appendRanges(out, kDigitRanges);
                break;
            case 'D':
                appendRanges(out, complementOf(kDigitRanges, maximum));
                break;
            case 's':
                appendRanges(out, kSpaceRanges);
                break;
            case 'S':
                appendRanges(out, complementOf(kSpaceRanges, maximum));
                break;
            case 'w':
                appendRanges(out, kWordRanges);
                break;
            default:
                appendRanges(out, m_ignoreCase ? complementOf(kWordRangesWithFoldPartners, maximum)
                                               : complementOf(kWordRanges, maximum));
                break;
        }
        return out;
    }

    ClassAtom parseClassAtom() {
        if (peek() != '\\') return ClassAtom{false, readSourceCharacter(), {}};
        ++m_pos;
        const int unit = peek();
        switch (unit) {
            case kEnd:
                throw Rejected{};
            case 'b':
                ++m_pos;
                return ClassAtom{false, 0x08, {}};
            case 'd':
            case 'D':
            case 's':
            case 'S':
            case 'w':
            case 'W':
                ++m_pos;
                return ClassAtom{true, 0, classEscapeItems(unit)};
            case 'p':
            case 'P':
                if (m_unicode) {
                    ++m_pos;
                    return ClassAtom{true, 0, classItems(readProperty(unit == 'P'))};
                }
                break;
            default:
                break;
        }
        if (isDecimalDigit(unit)) {
            if (m_unicode) {
                if (unit == '0' && !isDecimalDigit(unitAt(m_pos + 1))) {
                    ++m_pos;
                    return ClassAtom{false, 0, {}};
                }
                throw Rejected{};
            }
            if (unit >= '8') {
                ++m_pos;
                return ClassAtom{false, static_cast<char32_t>(unit), {}};
            }
            return ClassAtom{false, readLegacyOctal(), {}};
        }
        return ClassAtom{false, readCharacterEscape(true), {}};
    }

    void parseClass() {
        ++m_pos;  // "["
        const bool negated = peek() == '^';
        if (negated) ++m_pos;
        std::string items;
        const auto addAtom = [&items](const ClassAtom& atom) {
            if (atom.isSet) {
                items += atom.setItems;
            } else {
                appendCodePoint(items, atom.value);
            }
        };
        while (true) {
            const int unit = peek();
            if (unit == kEnd) throw Rejected{};
            if (unit == ']') {
                ++m_pos;
                break;
            }
            const ClassAtom first = parseClassAtom();
            if (peek() != '-' || unitAt(m_pos + 1) == ']' || unitAt(m_pos + 1) == kEnd) {
                addAtom(first);
                continue;
            }
            ++m_pos;  // "-"
            const ClassAtom last = parseClassAtom();
            if (first.isSet || last.isSet) {
                // Annex B reads [\d-z] as \d, "-" and "z"; Unicode mode refuses it.
                if (m_unicode) throw Rejected{};
                addAtom(first);
                appendCodePoint(items, U'-');
                addAtom(last);
                continue;
            }
            if (first.value > last.value) throw Rejected{};
            appendCodePoint(items, first.value);
            if (last.value != first.value) {
                items.push_back('-');
                appendCodePoint(items, last.value);
            }
        }
        // [^] is legal (ALLOW_EMPTY_CLASS) and matches anything. PCRE2 makes
        // [] a failure that swallows its quantifier, so "[]*" would never
        // match; a group around a failing look-ahead repeats zero times.
        if (items.empty() && !negated) {
            m_out += "(?:(?!))";
            return;
        }
        m_out += negated ? "[^" : "[";
        m_out += items;
        m_out.push_back(']');
    }

    std::u16string_view m_pattern;
    bool m_unicode;
    bool m_ignoreCase;
    std::size_t m_pos = 0;
    int m_depth = 0;
    std::uint32_t m_captureCount = 0;
    std::map<std::u32string, std::uint32_t> m_groupNames;
    std::string m_out;
};

}  // namespace

std::optional<std::u16string> translateEcmaPattern(std::u16string_view pattern,
                                                   EcmaRegexOptions options) {
    std::string translated;
    try {
        translated = Translator(pattern, options).run();
    } catch (const Rejected&) {
        return std::nullopt;
    }
    return std::u16string(translated.begin(), translated.end());
}

}  // namespace mivor::core
