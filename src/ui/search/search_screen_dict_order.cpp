// The search screen's glue to its dictionary order (SearchDictionaryOrder):
// reloading it for the deck shown, and the options dialog that edits the
// options and the order. The dialog shows its
// own order at once; the screen follows when the worker saved it, and a
// failed save reloads the order and pushes it back into the dialog.

#include "ui/search/search_screen.h"

#include "core/app_logger.h"
#include "ui/common/guarded_start.h"
#include "ui/controllers/dict_controller.h"
#include "ui/controllers/search_controller.h"
#include "ui/dictionary/search_source_slider.h"
#include "ui/foundation/screen_action.h"
#include "ui/search/search_options_dialog.h"

#include <utility>

namespace mivor::ui {
namespace {

constexpr const char* kSearchScreenDictOrderLogger = "mivor_search";

void logDictOrderWarning(const std::string& text) {
    core::AppLogger::instance(kSearchScreenDictOrderLogger).warning(text);
}

}  // namespace

QCoro::Task<void> SearchScreen::reloadDictionaryOrder(std::optional<std::vector<dict::v1::Dictionary>> preloaded) {
    ScreenLifetime screen(this);
    const SearchDictionaryOrder::Reload reload = co_await m_order->reload(m_selectedDeckUuid, std::move(preloaded));
    if (!screen.alive()) {
        co_return;
    }
    openPendingOptionsDialog();
    if (reload == SearchDictionaryOrder::Reload::superseded) {
        co_return;
    }
    rebuild();
    if (reload == SearchDictionaryOrder::Reload::loaded) {
        resetActiveIfNotFound();
    }
}

void SearchScreen::resetActiveIfNotFound() {
    const std::optional<std::string>& lookup = m_dictViews->lookupDictionaryUuid();
    if (lookup && !m_order->offers(*lookup)) {
        m_dictViews->leaveLookup();
        rebuild();
    }
}

void SearchScreen::openSearchOptionsDialog() {
    // Until the options and the deck's dictionaries are known the dialog
    // would show the default options, which closing it saves over the
    // user's, and no dictionaries: the press waits for them.
    if (!m_startInput.started() || m_order->isLoading()) {
        // A later press is the one the user sees the screen for: it starts
        // the watch afresh.
        m_pendingOptionsPress.emplace(this, [this]() -> const QWidget* {
            return m_slider != nullptr ? m_slider->gearButton() : nullptr;
        });
        return;
    }
    start(openSearchOptionsDialogTask(), "The options dialog failed");
}

void SearchScreen::openPendingOptionsDialog() {
    if (!m_pendingOptionsPress || !m_startInput.started() || m_order->isLoading()) {
        return;
    }
    // A dialog opened over the page the user went on to (the phrase editor,
    // say) would answer a press they no longer see.
    const bool held = m_pendingOptionsPress->held();
    m_pendingOptionsPress.reset();
    if (held) {
        openSearchOptionsDialog();
    }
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
    QPointer<SearchOptionsDialog> dialog =
        new SearchOptionsDialog(m_options, m_order->dictionaries(), std::move(handlers), this);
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
    std::vector<std::string> order = m_order->orderToSave(list);
    ScreenLifetime screen(this);
    Result<void> saved = co_await attempt(m_dictController->saveDictionaryOrder(*m_selectedDeckUuid, order));
    if (saved.ok()) {
        if (screen.alive()) {
            m_order->applySaved(std::move(list), std::move(order));
            rebuild();
        }
        co_return;
    }
    logDictOrderWarning("Failed to save dictionary order: " + saved.error());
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
            m_order->applyDefault();
            rebuild();
        }
        co_return;
    }
    logDictOrderWarning("Failed to reset dictionary order: " + saved.error());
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
        m_dialog->revertDictionaries(m_order->dictionaries());
    }
}

void SearchScreen::saveOptions() {
    startGuarded(m_searchController->saveOptions(m_options), kSearchScreenDictOrderLogger, "Saving the options failed",
                 [screen = ScreenLifetime(this)](const std::string& failure) {
                     if (screen.alive()) {
                         showActionError("Failed to save options: " + failure);
                     }
                 });
}

}  // namespace mivor::ui
