#pragma once

// The logs part of the Settings screen: the title "Logs", a picker of the
// log files (newest day first, a divider between days), a copy and a save
// button, and the chosen file's text in a monospace area that does not wrap
// and scrolls both ways. It holds no state of its own: the screen hands it
// its values on every change and reacts to its callbacks. Interface thread
// only.

#include "ui/settings/log_file_entry.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QPlainTextEdit;
class QToolButton;

namespace mivor::ui {

struct SettingsLogsSectionFields {
    std::vector<LogFileEntry> files;
    std::optional<LogFileEntry> selectedFile;
    QString logText;
    // Called with the entry the user chose (only while files is not empty).
    std::function<void(std::optional<LogFileEntry>)> onFileSelected;
    // Empty: the button is disabled.
    std::function<void()> onCopy;
    std::function<void()> onSave;
};

class SettingsLogsSection : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* kNoLogsText = "No logs yet";

    explicit SettingsLogsSection(QWidget* parent = nullptr);

    void setFields(SettingsLogsSectionFields fields);
    const SettingsLogsSectionFields& fields() const noexcept { return m_fields; }

    // A picker entry's label: "yyyy-MM-dd <isolateName>", the date in UTC.
    static QString entryLabel(const LogFileEntry& entry);

    // objectName "logFilePicker".
    QComboBox* picker() const { return m_picker; }
    // objectName "copyLogButton" and "saveLogsButton".
    QToolButton* copyButton() const { return m_copy; }
    QToolButton* saveButton() const { return m_save; }
    // objectName "logText".
    QPlainTextEdit* textView() const { return m_text; }

private:
    void rebuildPicker();
    void onActivated(int index);

    SettingsLogsSectionFields m_fields;
    // The files the picker's entries were made from.
    std::vector<LogFileEntry> m_pickerFiles;
    bool m_pickerBuilt = false;
    // The text the view holds: a large log is set once, not on every change.
    QString m_shownText;
    QComboBox* m_picker = nullptr;
    QToolButton* m_copy = nullptr;
    QToolButton* m_save = nullptr;
    QPlainTextEdit* m_text = nullptr;
};

}  // namespace mivor::ui
