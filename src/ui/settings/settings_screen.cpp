/*
 * Builds the Settings screen's widgets once, then keeps its state in plain fields: the error text,
 * the version, the log list, the selection, the log text and the export flag. After every change
 * to that state, rebuild() copies all of it back into the widgets. Log listing and log reading are
 * coroutines that each take a ticket from a Newest counter, so only the most recent request writes
 * state. The copy, save, clear-cache and defaults actions check a ScreenLifetime after their wait
 * and stop if the screen is gone. The constructor must run buildWidgets() before rebuild(),
 * because rebuild() dereferences every widget pointer.
 */
#include "ui/settings/settings_screen.h"

#include "ui/common/error_container_box.h"
#include "ui/common/guarded_start.h"
#include "ui/common/primary_clipboard.h"
#include "ui/controllers/settings_controller.h"
#include "ui/foundation/app_globals.h"
#include "ui/foundation/screen_action.h"
#include "ui/settings/log_viewer_controller.h"
#include "ui/settings/settings_logs_section.h"
#include "ui/shell/screen_shell.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace mivor::ui {
namespace {

constexpr const char* kTitle = "Settings";
constexpr const char* kSettingsHelpText =
    "The Settings screen lets you configure application defaults. Load defaults restores all settings to their "
    "original values. Clear cache removes all locally cached dictionary data. To manage your account or sign in, "
    "use the Login screen.";
// Where what escapes "Load defaults" goes: the log file of the interface
// thread, as an uncaught failure would.
constexpr const char* kMainLogger = "main";
// Spacing between the two buttons, and the top margin above the divider line.
constexpr int kGap = 8;
// Height of the spacer under the error box; rebuild() shows and hides it together with the box.
constexpr int kErrorGap = 16;

}  // namespace

// The version is read before the first rebuild() so the version row appears at once. The listing
// starts last, after the widgets and fields it writes to exist.
SettingsScreen::SettingsScreen(SettingsScreenDependencies dependencies, QWidget* parent)
    : QWidget(parent), m_settings(dependencies.settingsController), m_logViewer(dependencies.logViewerController) {
    setObjectName(QStringLiteral("settingsScreen"));
    buildWidgets();
    // The version is read once per opening; refresh does not read it again.
    m_appVersion = QCoreApplication::applicationVersion();
    // m_errorText starts empty, so this first pass hides the error box and its spacer and hands
    // the logs section an empty list.
    rebuild();
    // The listing is not awaited here. startScreenAction receives the task together with the
    // message to use if it fails.
    startScreenAction(loadLogFiles(), "Listing the log files failed");
}

SettingsScreen::~SettingsScreen() = default;

void SettingsScreen::buildWidgets() {
    // The error box and its spacer are created without a parent and are handed to the shell
    // through options.children below.
    m_errorBox = new ErrorContainerBox;
    m_errorBox->setObjectName(QStringLiteral("settingsErrorBox"));
    m_errorGap = new QWidget;
    m_errorGap->setFixedHeight(kErrorGap);

    auto* version = new QWidget;
    auto* versionRow = new QHBoxLayout(version);
    versionRow->setContentsMargins(0, 0, 0, 0);
    versionRow->setSpacing(0);
    auto* versionTitle = new QLabel(QStringLiteral("Version: "), version);
    QFont bold = versionTitle->font();
    bold.setBold(true);
    versionTitle->setFont(bold);
    versionRow->addWidget(versionTitle);
    // The label's parent is the row widget, because rebuild() hides the whole row through
    // parentWidget(). Moving the label into another container would hide the wrong widget.
    m_versionLabel = new QLabel(version);
    m_versionLabel->setObjectName(QStringLiteral("appVersion"));
    // Plain text, so the version string is never read as rich text.
    m_versionLabel->setTextFormat(Qt::PlainText);
    m_versionLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    versionRow->addWidget(m_versionLabel);
    versionRow->addStretch(1);
    version->setObjectName(QStringLiteral("versionRow"));

    auto* buttons = new QWidget;
    auto* buttonColumn = new QVBoxLayout(buttons);
    buttonColumn->setContentsMargins(0, 0, 0, 0);
    buttonColumn->setSpacing(kGap);
    m_loadDefaults = new QPushButton(QStringLiteral("Load defaults"), buttons);
    m_loadDefaults->setObjectName(QStringLiteral("loadDefaultsButton"));
    m_loadDefaults->setToolTip(QStringLiteral("Restore all settings to their original values"));
    connect(m_loadDefaults, &QPushButton::clicked, this, [this] { loadDefaults(); });
    m_clearCache = new QPushButton(QStringLiteral("Clear cache"), buttons);
    m_clearCache->setObjectName(QStringLiteral("clearCacheButton"));
    m_clearCache->setToolTip(
        QStringLiteral("Clear the dictionary lookup, article, grep, and supported-dictionaries caches"));
    connect(m_clearCache, &QPushButton::clicked, this, [this] { clearCache(); });
    // Both buttons get the wider of the two size hints so the centred column lines up. For
    // example, hints of 110 and 95 px make both buttons 110 px wide.
    const int width = std::max(m_loadDefaults->sizeHint().width(), m_clearCache->sizeHint().width());
    for (QPushButton* button : {m_loadDefaults, m_clearCache}) {
        button->setFixedWidth(width);
        buttonColumn->addWidget(button, 0, Qt::AlignHCenter);
    }

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    auto* dividerBlock = new QWidget;
    auto* dividerColumn = new QVBoxLayout(dividerBlock);
    dividerColumn->setContentsMargins(0, kGap, 0, 0);
    dividerColumn->addWidget(divider);

    m_logsSection = new SettingsLogsSection;

    ScreenShellOptions options;
    options.title = QString::fromUtf8(kTitle);
    options.helpText = QString::fromUtf8(kSettingsHelpText);
    options.children = {m_errorBox, m_errorGap, version, buttons, dividerBlock, m_logsSection};
    // The callback returns the refresh task instead of starting it, so the shell decides when it
    // runs and can wait for it.
    options.onRefresh = [this] { return refresh(); };
    options.topPadding = 18;
    m_shell = new ScreenShell(std::move(options), this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_shell);
}

// Replaces every field and callback of the logs section on each call, so a callback left unset
// here, such as onCopy or onSave, disappears from the section.
void SettingsScreen::rebuild() {
    m_errorBox->setVisible(m_errorText.has_value());
    m_errorGap->setVisible(m_errorText.has_value());
    m_errorBox->setText(m_errorText ? QString::fromStdString(*m_errorText) : QString());
    // The row is hidden both when no version was read and when the version string is empty.
    const bool showVersion = m_appVersion && !m_appVersion->isEmpty();
    m_versionLabel->parentWidget()->setVisible(showVersion);
    m_versionLabel->setText(showVersion ? *m_appVersion : QString());

    SettingsLogsSectionFields fields;
    fields.files = m_logFiles;
    fields.selectedFile = m_selectedLogFile;
    fields.logText = m_logText;
    // Each pick starts a new read. Its ticket makes any read still in flight stale, so only the
    // last pick's text is shown.
    fields.onFileSelected = [this](std::optional<LogFileEntry> entry) {
        startScreenAction(selectFile(std::move(entry)), "Reading the log file failed");
    };
    // Copying is offered only while an entry is selected.
    if (m_selectedLogFile) {
        fields.onCopy = [this] { copyToClipboard(); };
    }
    // Saving is withdrawn while an export runs, and save() also refuses a second export on its
    // own.
    if (!m_isExporting && !m_logFiles.empty()) {
        fields.onSave = [this] { save(); };
    }
    m_logsSection->setFields(std::move(fields));
}

// Returns the first entry whose isolateName is "main", else the first entry. For example, [worker,
// main, main] gives the entry at index 1.
std::optional<LogFileEntry> SettingsScreen::pickDefaultFile(const std::vector<LogFileEntry>& files) {
    if (files.empty()) {
        return std::nullopt;
    }
    const auto main =
        std::find_if(files.begin(), files.end(), [](const LogFileEntry& entry) { return entry.isolateName == "main"; });
    return main != files.end() ? *main : files.front();
}

// The ticket is taken before the wait. If another listing starts in the meantime, newest() is
// false and this result is dropped, failure included.
QCoro::Task<void> SettingsScreen::loadLogFiles() {
    const Newest::Ticket newest = m_listLoads.take();
    Result<std::vector<LogFileEntry>> listed = co_await attempt(m_logViewer->listLogFiles());
    if (!newest()) {
        co_return;
    }
    // A failed listing shows its error and empties the list, but leaves m_selectedLogFile and
    // m_logText as they were.
    if (!listed) {
        m_errorText = listed.error();
        m_logFiles.clear();
        rebuild();
        co_return;
    }
    m_logFiles = std::move(listed.value());
    // The pick is computed before rebuild(). selectFile() then takes its own read ticket, which
    // also makes stale any read the user started while the listing ran.
    const std::optional<LogFileEntry> pick = pickDefaultFile(m_logFiles);
    rebuild();
    co_await selectFile(pick);
}

// The selection is stored and shown at once. The previous text stays visible until the new read
// finishes.
QCoro::Task<void> SettingsScreen::selectFile(std::optional<LogFileEntry> entry) {
    const Newest::Ticket newest = m_fileReads.take();
    m_selectedLogFile = entry;
    // With no entry, the text is cleared and nothing is read.
    if (!entry) {
        m_logText.clear();
        rebuild();
        co_return;
    }
    rebuild();
    Result<QString> text = co_await attempt(m_logViewer->readLogFile(*entry));
    if (!newest()) {
        co_return;
    }
    // A failed read clears the text but keeps the entry selected. The message goes to
    // showActionError, not to the error box.
    if (!text) {
        m_logText.clear();
        rebuild();
        showActionError("Failed to read log: " + text.error());
        co_return;
    }
    m_logText = std::move(text.value());
    rebuild();
}

// The error is cleared and shown as cleared before listing; a failed listing sets it again.
QCoro::Task<void> SettingsScreen::refresh() {
    m_errorText.reset();
    rebuild();
    co_await loadLogFiles();
}

void SettingsScreen::copyToClipboard() {
    startScreenAction(runCopy(), "Copying the log failed");
}

QCoro::Task<void> SettingsScreen::runCopy() {
    const ScreenLifetime screen(this);
    const Result<void> copied = co_await attempt(PrimaryClipboard::copyToAll(m_logText));
    // If the screen was destroyed during the wait, the task returns without touching any member.
    if (!screen.alive()) {
        co_return;
    }
    if (copied) {
        showActionInfo("Copied to clipboard");
    } else {
        showActionError("Failed to copy: " + copied.error());
    }
}

void SettingsScreen::save() {
    // Guards against a second click arriving before rebuild() has withdrawn onSave.
    if (m_isExporting) {
        return;
    }
    startScreenAction(runSave(), "Saving the logs failed");
}

QCoro::Task<void> SettingsScreen::runSave() {
    // The flag and rebuild() come before the wait, so the save callback is gone for the whole
    // export.
    m_isExporting = true;
    rebuild();
    const ScreenLifetime screen(this);
    const Result<app::LogsExportResponse> exported = co_await attempt(m_logViewer->exportLogs());
    if (!screen.alive()) {
        co_return;
    }
    m_isExporting = false;
    rebuild();
    if (!exported) {
        showActionError(exported.error());
        co_return;
    }
    const app::LogsExportResponse& response = exported.value();
    // A success without savedPath shows nothing. A failure shows response.error, or "Export
    // failed" when that error is missing or empty.
    if (response.success) {
        if (response.savedPath) {
            showActionInfo("Saved to " + *response.savedPath);
        }
        co_return;
    }
    showActionError(response.error && !response.error->empty() ? *response.error : std::string("Export failed"));
}

void SettingsScreen::clearCache() {
    startScreenAction(runClearCache(), "Clearing the caches failed");
}

QCoro::Task<void> SettingsScreen::runClearCache() {
    const ScreenLifetime screen(this);
    const Result<void> cleared = co_await attempt(m_settings->clearDictCaches());
    if (!screen.alive()) {
        co_return;
    }
    if (cleared) {
        showActionInfo("All caches cleared");
    } else {
        showActionError("Failed to clear caches: " + cleared.error());
    }
}

void SettingsScreen::loadDefaults() {
    // A failure shows nothing on the screen and keeps the theme; it is
    // logged as an uncaught failure on the log file's logger.
    startGuarded(runLoadDefaults(), kMainLogger, "Load defaults failed");
}

// clearSettings() is awaited without attempt(), so its failure propagates to startGuarded. The
// theme is set to light right after clearing, before the lifetime check, so it changes even if the
// screen has closed. On success the error box is also cleared.
QCoro::Task<void> SettingsScreen::runLoadDefaults() {
    const ScreenLifetime screen(this);
    co_await m_settings->clearSettings();
    appThemeMode().set(ThemeMode::light);
    if (!screen.alive()) {
        co_return;
    }
    m_errorText.reset();
    rebuild();
    showActionInfo("Settings restored to defaults");
}

}  // namespace mivor::ui
