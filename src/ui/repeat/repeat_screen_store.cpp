#include "ui/repeat/repeat_screen_store.h"

#include "ui/common/current_challenge.h"

namespace mivor::ui {

RepeatScreenStore& RepeatScreenStore::instance() {
    static RepeatScreenStore store;
    return store;
}

void RepeatScreenStore::reset() {
    instance() = RepeatScreenStore{};
    CurrentChallenge::setCurrent(std::nullopt);
}

}  // namespace mivor::ui
