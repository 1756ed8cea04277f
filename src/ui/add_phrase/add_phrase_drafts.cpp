/*
 * Keeps one draft store for the whole process, made on first use; reset assigns a fresh, empty
 * value to it.
 */
#include "ui/add_phrase/add_phrase_drafts.h"

namespace mivor::ui {

AddPhraseDrafts& AddPhraseDrafts::instance() {
    static AddPhraseDrafts drafts;
    return drafts;
}

void AddPhraseDrafts::reset() {
    instance() = AddPhraseDrafts{};
}

}  // namespace mivor::ui
