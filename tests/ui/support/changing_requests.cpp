#include "changing_requests.h"

#include "application/workers/dto/worker_catalogue.h"

#include <array>
#include <string_view>

namespace mivor::test {
namespace {

// ToWorker's alternatives before the catalogue's requests: the wake-up and
// the three secret-store answers.
constexpr std::size_t kFirstRequest = 4;

// A request that changes stored data has one of these words in its name;
// the reads (Get, Load, Fetch, List, Lookup, Search, Detect, Check, Predict,
// Draw, Resolve, Generate, Evaluate, Info, Tts) have none.
constexpr std::array<std::string_view, 16> kChangingWords{
    "Create",    "Update", "Delete",   "Record",
    "SetAnswer", "Cancel", "Postpone", "Recalculate",
    "Bulk",      "Save",   "Clear",    "Logout",
    "Purge",     "Submit", "Export",   "RefreshDictionaryCache"};

std::string_view nameOf(const app::ToWorker& request) {
    const std::size_t index = request.index();
    if (index < kFirstRequest || index - kFirstRequest >= app::kCatalogueRows.size()) {
        return {};
    }
    return app::kCatalogueRows[index - kFirstRequest].request;
}

}  // namespace

bool changesStoredData(const app::ToWorker& request) {
    const std::string_view name = nameOf(request);
    for (const std::string_view word : kChangingWords) {
        if (name.find(word) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> storedDataChanges(const std::vector<app::ToWorker>& requests) {
    std::vector<std::string> names;
    for (const app::ToWorker& request : requests) {
        if (changesStoredData(request)) {
            names.emplace_back(nameOf(request));
        }
    }
    return names;
}

}  // namespace mivor::test
