#pragma once

// A deck's dictionaries in display order: those its saved order names come
// first, in that order; the rest follow in the default order (name, then
// target language, both lower-cased, then uuid). Shared by the search
// screen, its options dialog and the review screen. Pure functions; any
// thread.

#include "protocol/messages/dict.pb.h"

#include <string>
#include <vector>

namespace mivor::ui {

// Negative, zero or positive as `a` sorts before, with or after `b`: names
// lower-cased (root locale, full Unicode mapping), then target languages
// lower-cased the same way, then uuids as they stand; every text compared
// by UTF-16 code units, never by the locale.
int compareDictionariesDefault(const dict::v1::Dictionary& a, const dict::v1::Dictionary& b);

// The dictionaries named by `savedOrder`, in its order (each uuid once; the
// first of two dictionaries sharing a uuid; unknown uuids skipped), then the
// others in the default order. The inputs are left unchanged.
std::vector<dict::v1::Dictionary> mergeDictionaryOrder(const std::vector<dict::v1::Dictionary>& dictionaries,
                                                       const std::vector<std::string>& savedOrder);

}  // namespace mivor::ui
