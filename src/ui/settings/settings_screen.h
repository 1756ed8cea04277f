#pragma once

// The Settings screen: the application's version, "Load defaults" (every
// stored setting deleted, the theme back to light), "Clear cache" (the
// dictionary caches emptied) and the log viewer with its picker, text, copy
// and ZIP export.
//
// Flow and invariants:
// - Opening lists the log files and shows the newest "main" log (else the
//   first listed); refresh clears the error box first, then lists again.
// - Lists and reads may overlap (a refresh while reading, quick picks): each
//   takes a ticket, and only an answer of the latest one applies; a
//   stale failure shows nothing either.
// - A listing failure shows its text in the error box and empties the list;
//   the selection and its text stay. A read failure empties the text, keeps
//   the entry selected and shows "Failed to read log: <failure>".
// - Save is off while an export runs and while no file is listed.
// - After every wait the screen checks that it still exists; answers for a
//   closed screen are dropped silently.
//
// Interface thread only.

#include "ui/foundation/screen_action.h"
#include "ui/settings/log_file_entry.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;

namespace mivor::ui {

class ErrorContainerBox;
class LogViewerController;
class ScreenShell;
class SettingsControllerImpl;
class SettingsLogsSection;

// Both required; they must outlive the screen.
struct SettingsScreenDependencies {
    SettingsControllerImpl* settingsController = nullptr;
    LogViewerController* logViewerController = nullptr;
};

class SettingsScreen : public QWidget {
    Q_OBJECT

public:
    // Starts listing the log files at once and shows the version.
    explicit SettingsScreen(SettingsScreenDependencies dependencies, QWidget* parent = nullptr);
    ~SettingsScreen() override;

    // The entry to show of a listing: the first "main" one, else the first;
    // none for an empty list.
    static std::optional<LogFileEntry> pickDefaultFile(const std::vector<LogFileEntry>& files);

    // --- What the screen shows (for tests and the frame) ----------------------
    const std::optional<std::string>& errorText() const noexcept { return m_errorText; }
    const std::optional<QString>& appVersion() const noexcept { return m_appVersion; }
    const std::vector<LogFileEntry>& logFiles() const noexcept { return m_logFiles; }
    const std::optional<LogFileEntry>& selectedLogFile() const noexcept { return m_selectedLogFile; }
    const QString& logText() const noexcept { return m_logText; }
    bool isExporting() const noexcept { return m_isExporting; }

    ScreenShell* shell() const { return m_shell; }
    // objectName "settingsErrorBox"; hidden without an error.
    ErrorContainerBox* errorBox() const { return m_errorBox; }
    // objectName "appVersion".
    QLabel* versionLabel() const { return m_versionLabel; }
    // objectName "loadDefaultsButton" and "clearCacheButton".
    QPushButton* loadDefaultsButton() const { return m_loadDefaults; }
    QPushButton* clearCacheButton() const { return m_clearCache; }
    SettingsLogsSection* logsSection() const { return m_logsSection; }

    // --- Actions (what the controls and the frame call) -----------------------

    // The frame's refresh: clears the error box, lists again. Never throws.
    QCoro::Task<void> refresh();
    // Shows `entry` (none: no text) and reads it. Never throws.
    QCoro::Task<void> selectFile(std::optional<LogFileEntry> entry);
    // Each returns at once; the work goes on without being waited for.
    void copyToClipboard();
    void save();
    void clearCache();
    void loadDefaults();

private:
    void buildWidgets();
    void rebuild();
    QCoro::Task<void> loadLogFiles();
    QCoro::Task<void> runCopy();
    QCoro::Task<void> runSave();
    QCoro::Task<void> runClearCache();
    QCoro::Task<void> runLoadDefaults();

    SettingsControllerImpl* m_settings;
    LogViewerController* m_logViewer;

    std::optional<std::string> m_errorText;
    std::optional<QString> m_appVersion;
    std::vector<LogFileEntry> m_logFiles;
    std::optional<LogFileEntry> m_selectedLogFile;
    QString m_logText;
    bool m_isExporting = false;
    // Only the newest read of a file, and of the list, applies.
    Newest m_fileReads;
    Newest m_listLoads;

    ScreenShell* m_shell = nullptr;
    ErrorContainerBox* m_errorBox = nullptr;
    QWidget* m_errorGap = nullptr;
    QLabel* m_versionLabel = nullptr;
    QPushButton* m_loadDefaults = nullptr;
    QPushButton* m_clearCache = nullptr;
    SettingsLogsSection* m_logsSection = nullptr;
};

}  // namespace mivor::ui
