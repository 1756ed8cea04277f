#include "core/ecma_regex.h"

// The PCRE2 side of the adapter: compile options that give ECMAScript's
// semantics to the translator's output, the search limits, and ownership of
// the PCRE2 objects. JIT code is used when the library can build it and
// answers as the interpreter does; any other pattern runs in the interpreter
// under the same limits.

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <new>
#include <utility>

namespace mivor::core {
namespace {

struct CodeDeleter {
    void operator()(pcre2_code* code) const noexcept { pcre2_code_free(code); }
};
struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const noexcept { pcre2_match_data_free(data); }
};
struct MatchContextDeleter {
    void operator()(pcre2_match_context* context) const noexcept {
        pcre2_match_context_free(context);
    }
};
struct JitStackDeleter {
    void operator()(pcre2_jit_stack* stack) const noexcept { pcre2_jit_stack_free(stack); }
};

using CodePtr = std::unique_ptr<pcre2_code, CodeDeleter>;

// DOLLAR_ENDONLY: $ must not match before a final LF. ALLOW_EMPTY_CLASS: []
// and [^]. MATCH_UNSET_BACKREF: a reference to a group that has not matched
// matches the empty text, as in ECMAScript.
constexpr std::uint32_t kBaseOptions = PCRE2_DOLLAR_ENDONLY | PCRE2_ALLOW_EMPTY_CLASS |
                                       PCRE2_MATCH_UNSET_BACKREF | PCRE2_NEVER_BACKSLASH_C;

std::uint32_t compileOptions(EcmaRegexOptions options) {
    std::uint32_t result = kBaseOptions;
    // MATCH_INVALID_UTF: a lone surrogate in the subject is skipped instead
    // of failing the search.
    if (options.unicode) result |= PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
    // Without UCP, PCRE2 folds only ASCII outside UTF mode ("П" and "п"
    // would differ); the translator writes no escape that UCP would change.
    if (options.ignoreCase) result |= PCRE2_CASELESS | PCRE2_UCP;
    return result;
}

CodePtr compileTranslated(std::u16string_view pattern, EcmaRegexOptions options) {
    const auto translated = translateEcmaPattern(pattern, options);
    if (!translated) return nullptr;
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    return CodePtr(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translated->data()),
                                 translated->size(), compileOptions(options), &errorCode,
                                 &errorOffset, nullptr));
}

// PCRE2 10.42's JIT compares a back-reference ignoring case by ASCII alone
// outside UTF mode, so "(.)\1" would miss "дД"; the interpreter folds as
// UCP says.
bool jitMatchesAsInterpreter(const pcre2_code* code, EcmaRegexOptions options) {
    if (options.unicode || !options.ignoreCase) return true;
    std::uint32_t highestBackReference = 0;
    return pcre2_pattern_info(code, PCRE2_INFO_BACKREFMAX, &highestBackReference) == 0 &&
           highestBackReference == 0;
}

}  // namespace

struct EcmaRegex::Engine {
    CodePtr code;
    std::unique_ptr<pcre2_match_data, MatchDataDeleter> matchData;
    std::unique_ptr<pcre2_match_context, MatchContextDeleter> matchContext;
    std::unique_ptr<pcre2_jit_stack, JitStackDeleter> jitStack;
    bool jit = false;
};

EcmaRegex::EcmaRegex(std::unique_ptr<Engine> engine) : m_engine(std::move(engine)) {}
EcmaRegex::EcmaRegex(EcmaRegex&& other) noexcept = default;
EcmaRegex& EcmaRegex::operator=(EcmaRegex&& other) noexcept = default;
EcmaRegex::~EcmaRegex() = default;

std::optional<EcmaRegex> EcmaRegex::compile(std::u16string_view pattern, EcmaRegexOptions options) {
    auto engine = std::make_unique<Engine>();
    engine->code = compileTranslated(pattern, options);
    if (!engine->code) return std::nullopt;
    // One ovector pair is enough to learn whether there is a match.
    engine->matchData.reset(pcre2_match_data_create(1, nullptr));
    engine->matchContext.reset(pcre2_match_context_create(nullptr));
    if (!engine->matchData || !engine->matchContext) throw std::bad_alloc();
    pcre2_set_match_limit(engine->matchContext.get(), kMatchLimit);
    pcre2_set_depth_limit(engine->matchContext.get(), kDepthLimit);
    pcre2_set_heap_limit(engine->matchContext.get(), kHeapLimitKib);
    if (jitMatchesAsInterpreter(engine->code.get(), options) &&
        pcre2_jit_compile(engine->code.get(), PCRE2_JIT_COMPLETE) == 0) {
        engine->jit = true;
        // Without a stack of its own the JIT uses 32 KiB of the machine
        // stack, which deep but harmless patterns exhaust early.
        engine->jitStack.reset(pcre2_jit_stack_create(32 * 1024, kJitStackBytes, nullptr));
        if (engine->jitStack) {
            pcre2_jit_stack_assign(engine->matchContext.get(), nullptr, engine->jitStack.get());
        }
    }
    return EcmaRegex(std::move(engine));
}

bool EcmaRegex::isValid(std::u16string_view pattern, EcmaRegexOptions options) {
    return compileTranslated(pattern, options) != nullptr;
}

std::vector<char16_t> EcmaRegex::requiredUnits() const {
    std::vector<char16_t> units;
    const auto add = [&](std::uint32_t typeWhat, std::uint32_t unitWhat) {
        std::uint32_t type = 0;
        std::uint32_t unit = 0;
        // First-unit type 1 is a fixed unit (2 would be "at a line start");
        // last-unit type 1 is a unit that must occur.
        if (pcre2_pattern_info(m_engine->code.get(), typeWhat, &type) == 0 && type == 1 &&
            pcre2_pattern_info(m_engine->code.get(), unitWhat, &unit) == 0 && unit <= 0xFFFF) {
            units.push_back(static_cast<char16_t>(unit));
        }
    };
    add(PCRE2_INFO_FIRSTCODETYPE, PCRE2_INFO_FIRSTCODEUNIT);
    add(PCRE2_INFO_LASTCODETYPE, PCRE2_INFO_LASTCODEUNIT);
    return units;
}

EcmaSearchResult EcmaRegex::find(std::u16string_view subject) noexcept {
    // PCRE2 refuses a null subject pointer even for an empty subject.
    static constexpr char16_t kEmpty[] = u"";
    const char16_t* data = subject.data() != nullptr ? subject.data() : kEmpty;
    const auto* text = reinterpret_cast<PCRE2_SPTR>(data);
    // The JIT's own entry skips pcre2_match's checks of its arguments, which
    // cost a short subject as much as the search; a lone surrogate needs no
    // check either, as MATCH_INVALID_UTF code skips it.
    const int rc = m_engine->jit
                       ? pcre2_jit_match(m_engine->code.get(), text, subject.size(), 0, 0,
                                         m_engine->matchData.get(), m_engine->matchContext.get())
                       : pcre2_match(m_engine->code.get(), text, subject.size(), 0, 0,
                                     m_engine->matchData.get(), m_engine->matchContext.get());
    if (rc >= 0) return EcmaSearchResult::found;
    if (rc == PCRE2_ERROR_NOMATCH) return EcmaSearchResult::notFound;
    // Match, depth or heap limit, JIT stack, or memory.
    return EcmaSearchResult::gaveUp;
}

}  // namespace mivor::core
