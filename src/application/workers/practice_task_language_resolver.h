#pragma once

#include <string>
#include <vector>

namespace mivor::app {

// The language in which the service writes a practice task, or evaluates an
// answer, for a deck: the deck's stored choice when it is a standard code
// (core::isStandardLanguage) and one of the deck's languages (the content
// language or a cue language); otherwise "eng". A stored choice that the
// deck's languages no longer include, after the deck was edited, falls back
// rather than asking for a task in a language the user does not learn.
// Pure; any thread; never throws beyond std::bad_alloc.
std::string resolveTaskLanguage(const std::string& contentLanguage,
                                const std::vector<std::string>& cueLanguages,
                                const std::string& storedLanguage);

}  // namespace mivor::app
