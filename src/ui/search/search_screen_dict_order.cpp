// The search screen's dictionary order: loading the deck's dictionaries in
// their saved order (each reload supersedes the ones before it), and the
// options dialog that edits the options and the order. The dialog shows its
// own order at once; the screen follows when the worker saved it, and a
// failed save reloads the order and pushes it back into the dialog.

#include "ui/search/search_screen.h"

#include "core/app_logger.h"
#include "ui/common/guarded_start.h"
#include "ui/controllers/dict_controller.h"
#include "ui/controllers/dictionary_order.h"
#include "ui/controllers/search_controller.h"
#include "ui/foundation/screen_action.h"
#include "ui/search/search_options_dialog.h"

#include <algorithm>

namespace mivor::ui {
namespace {

constexpr const char* kLogger = "mivor_search";

void logWarning(const std::string& text) {
    core::AppLogger::instance(kLogger).warning(text);
}

}  // namespace

QCoro::Task<void> SearchScreen::reloadDictionaryOrder(std::optional<std::vector<dict::v1::Dictionary>> preloaded) {
    const int generation = ++m_dictionaryOrderGeneration;
    if (!m_selectedDeckUuid || !m_deckSourceLanguage || !m_deckTargetLanguages) {
        m_dictionaries.clear();
        m_savedDictionaryOrder.clear();
        rebuild();
        co_return;
    }
    ScreenLifetime screen(this);
    const std::string deckUuid = *m_selectedDeckUuid;
    // Both reads start at once.
    std::optional<QCoro::Task<Result<app::GetCachedDictionariesResponse>>> listRead;
    if (!preloaded) {
        listRead.emplace(attempt(m_dictController->getCachedDictionaries()));
    }
    QCoro::Task<Result<app::GetDictionaryOrderResponse>> orderRead = attempt(m_dictController->getDictionaryOrder(deckUuid));
    std::optional<std::vector<dict::v1::Dictionary>> list = std::move(preloaded);
    if (listRead) {
        Result<app::GetCachedDictionariesResponse> read = co_await std::move(*listRead);
        if (read.ok() && read.value().dictionaries) {
            list = read.value().dictionaries;
        } else {
            // A failed read (also a refused one, which carries no list)
            // keeps the dictionaries offered now.
            logWarning("Failed to load cached dictionaries: " +
                       (read.ok() ? read.value().error.value_or(std::string()) : read.error()));
        }
    }
    std::vector<std::string> order;
    Result<app::GetDictionaryOrderResponse> orderAnswer = co_await std::move(orderRead);
    if (orderAnswer.ok()) {
        order = orderAnswer.value().order.value_or(std::vector<std::string>());
    } else {
        logWarning("Failed to load dictionary order: " + orderAnswer.error());
    }
    if (!screen.alive() || generation != m_dictionaryOrderGeneration || !list) {
        co_return;
    }
    std::vector<dict::v1::Dictionary> kept;
    for (const auto& dictionary : *list) {
        const auto& targets = *m_deckTargetLanguages;
        if (dictionary.source_language() == *m_deckSourceLanguage &&
            std::find(targets.begin(), targets.end(), dictionary.target_language()) != targets.end()) {
            kept.push_back(dictionary);
        }
    }
    m_dictionaries = mergeDictionaryOrder(kept, order);
    m_savedDictionaryOrder = order;
    rebuild();
    resetActiveIfNotFound();
}

void SearchScreen::resetActiveIfNotFound() {
    if (!m_lookupDictionaryUuid) {
        return;
    }
    const bool found = std::any_of(m_dictionaries.begin(), m_dictionaries.end(), [&](const auto& dictionary) {
        return dictionary.dictionary_uuid() == *m_lookupDictionaryUuid;
    });
    if (!found) {
        m_lookupDictionaryUuid.reset();
        rebuild();
    }
}

void SearchScreen::openSearchOptionsDialog() {
    start(openSearchOptionsDialogTask(), "The options dialog failed");
}

QCoro::Task<void> SearchScreen::openSearchOptionsDialogTask() {
    if (m_dialog != nullptr) {
        co_return;
    }
    const db::SearchOptions before = m_options;
    SearchOptionsDialogHandlers handlers;
    handlers.onOptionsChanged = [this](const db::SearchOptions& options) { onDialogOptionsChanged(options); };
    handlers.onOrderChanged = [this](const std::vector<dict::v1::Dictionary>& list) {
        start(onDialogOrderChanged(list), "Saving the dictionary order failed");
    };
    handlers.onResetOrder = [this] { start(onDialogResetOrder(), "Resetting the dictionary order failed"); };
    QPointer<SearchOptionsDialog> dialog = new SearchOptionsDialog(m_options, m_dictionaries, std::move(handlers), this);
    m_dialog = dialog;
    ScreenLifetime screen(this);
    co_await showSearchOptionsDialog(this, dialog);
    if (dialog != nullptr) {
        dialog->deleteLater();
    }
    if (!screen.alive()) {
        co_return;
    }
    m_dialog = nullptr;
    if (m_options != before) {
        saveOptions();
        co_await maybeRunSearch();
    }
}

void SearchScreen::onDialogOptionsChanged(const db::SearchOptions& options) {
    const db::SearchField field = m_options.field;
    m_options = options;
    rebuild();
    updateRegexValidity();
    if (field != m_options.field) {
        emitActivityEventForDeckUuid(m_selectedDeckUuid);
    }
}

QCoro::Task<void> SearchScreen::onDialogOrderChanged(std::vector<dict::v1::Dictionary> list) {
    if (!m_selectedDeckUuid) {
        co_return;
    }
    std::vector<std::string> order;
    for (const auto& dictionary : list) {
        order.push_back(dictionary.dictionary_uuid());
    }
    for (const std::string& uuid : m_savedDictionaryOrder) {
        if (std::find(order.begin(), order.end(), uuid) == order.end()) {
            order.push_back(uuid);
        }
    }
    ScreenLifetime screen(this);
    Result<void> saved = co_await attempt(m_dictController->saveDictionaryOrder(*m_selectedDeckUuid, order));
    if (saved.ok()) {
        if (screen.alive()) {
            m_dictionaries = std::move(list);
            m_savedDictionaryOrder = std::move(order);
            rebuild();
        }
        co_return;
    }
    logWarning("Failed to save dictionary order: " + saved.error());
    if (!screen.alive()) {
        co_return;
    }
    showActionError("Failed to save dictionary order: " + saved.error());
    co_await reloadDictionaryOrder();
    if (screen.alive()) {
        revertDialog();
    }
}

QCoro::Task<void> SearchScreen::onDialogResetOrder() {
    if (!m_selectedDeckUuid) {
        co_return;
    }
    ScreenLifetime screen(this);
    Result<void> saved = co_await attempt(m_dictController->saveDictionaryOrder(*m_selectedDeckUuid, std::nullopt));
    if (saved.ok()) {
        if (screen.alive()) {
            m_dictionaries = mergeDictionaryOrder(m_dictionaries, {});
            m_savedDictionaryOrder.clear();
            rebuild();
        }
        co_return;
    }
    logWarning("Failed to reset dictionary order: " + saved.error());
    if (!screen.alive()) {
        co_return;
    }
    showActionError("Failed to reset dictionary order: " + saved.error());
    co_await reloadDictionaryOrder();
    if (screen.alive()) {
        revertDialog();
    }
}

SearchOptionsDialog* SearchScreen::optionsDialog() const {
    return m_dialog.data();
}

void SearchScreen::revertDialog() {
    if (m_dialog != nullptr) {
        m_dialog->revertDictionaries(m_dictionaries);
    }
}

void SearchScreen::saveOptions() {
    startGuarded(m_searchController->saveOptions(m_options), kLogger, "Saving the options failed",
                 [screen = ScreenLifetime(this)](const std::string& failure) {
                     if (screen.alive()) {
                         showActionError("Failed to save options: " + failure);
                     }
                 });
}

}  // namespace mivor::ui
