/*
 * Chooses the language for a deck's practice task: the stored code when it is standard and is the
 * content language or a cue language, otherwise "eng".
 */
#include "application/workers/practice_task_language_resolver.h"

#include "core/languages.h"

#include <algorithm>

namespace mivor::app {

namespace {

constexpr const char* kFallbackLanguage = "eng";

}  // namespace

std::string resolveTaskLanguage(const std::string& contentLanguage,
                                const std::vector<std::string>& cueLanguages,
                                const std::string& storedLanguage) {
    // A stored "eng" returns at once, and any non-standard code falls back without searching the
    // deck's languages.
    if (!core::isStandardLanguage(storedLanguage) || storedLanguage == kFallbackLanguage) {
        return kFallbackLanguage;
    }
    const bool isDeckLanguage =
        storedLanguage == contentLanguage ||
        std::find(cueLanguages.begin(), cueLanguages.end(), storedLanguage) != cueLanguages.end();
    return isDeckLanguage ? storedLanguage : kFallbackLanguage;
}

}  // namespace mivor::app
