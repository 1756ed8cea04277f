/*
 * Builds the logs section's widgets once, then mirrors whatever fields the screen passes to
 * setFields. The picker is rebuilt only when the file list changes. Each file item carries its
 * index into m_pickerFiles as item data, while separators and the placeholder carry none.
 * Selection, button states and text follow the fields on every call, and user choices leave only
 * through the fields' callbacks passed to callGuarded.
 */
#include "ui/settings/settings_logs_section.h"

#include "ui/common/guarded_start.h"
#include "ui/common/monospace_font.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdio>
#include <utility>

namespace mivor::ui {
namespace {

constexpr const char* kSettingsLogsSectionLogger = "main";
constexpr int kLogsGap = 8;
constexpr int kTextMinimumHeight = 360;

// Uses the theme icon, else the style's standard icon; when neither exists, the button shows only
// the fallback text.
QToolButton* makeButton(const QString& objectName, const QString& tooltip, const QString& themeIcon,
                        QStyle::StandardPixmap fallback, const QString& fallbackText, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setToolTip(tooltip);
    QIcon icon = QIcon::fromTheme(themeIcon);
    if (icon.isNull()) {
        icon = button->style()->standardIcon(fallback);
    }
    if (icon.isNull()) {
        button->setText(fallbackText);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    } else {
        button->setIcon(icon);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
    button->setAutoRaise(true);
    return button;
}

}  // namespace

SettingsLogsSection::SettingsLogsSection(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("settingsLogsSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* title = new QLabel(QStringLiteral("Logs"), this);
    title->setObjectName(QStringLiteral("logsTitle"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    column->addWidget(title);
    column->addSpacing(kLogsGap);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    m_picker = new QComboBox(this);
    m_picker->setObjectName(QStringLiteral("logFilePicker"));
    m_picker->setToolTip(QStringLiteral("Select log file"));
    m_picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(m_picker, &QComboBox::activated, this, &SettingsLogsSection::onActivated);
    row->addWidget(m_picker, 1);
    m_copy = makeButton(QStringLiteral("copyLogButton"), QStringLiteral("Copy log to clipboard"),
                        QStringLiteral("edit-copy"), QStyle::SP_FileDialogContentsView, QStringLiteral("Copy"), this);
    connect(m_copy, &QToolButton::clicked, this,
            [this] { callGuarded(m_fields.onCopy, kSettingsLogsSectionLogger, "Copy log"); });
    row->addWidget(m_copy);
    m_save = makeButton(QStringLiteral("saveLogsButton"), QStringLiteral("Save all logs as ZIP"),
                        QStringLiteral("document-save"), QStyle::SP_DialogSaveButton, QStringLiteral("Save"), this);
    connect(m_save, &QToolButton::clicked, this,
            [this] { callGuarded(m_fields.onSave, kSettingsLogsSectionLogger, "Save logs"); });
    row->addWidget(m_save);
    column->addLayout(row);
    column->addSpacing(kLogsGap);

    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("logText"));
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setFont(monospaceFont(m_text->font()));
    m_text->setMinimumHeight(kTextMinimumHeight);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    column->addWidget(m_text, 1);

    // With the fields still empty this shows the disabled placeholder, and both buttons stay off
    // until setFields supplies callbacks.
    rebuildPicker();
    m_copy->setEnabled(false);
    m_save->setEnabled(false);
}

QString SettingsLogsSection::entryLabel(const LogFileEntry& entry) {
    const core::CivilDateTime date = core::utcCivil(entry.date);
    // For example, midnight of 2 March 2024 with logger "main" gives "2024-03-02 main".
    char text[32];
    std::snprintf(text, sizeof text, "%04lld-%02d-%02d", static_cast<long long>(date.year), date.month, date.day);
    return QString::fromLatin1(text) + QLatin1Char(' ') + QString::fromStdString(entry.isolateName);
}

void SettingsLogsSection::setFields(SettingsLogsSectionFields fields) {
    m_fields = std::move(fields);
    // Only a changed file list clears and refills the picker, so repeated calls with the same
    // files keep its items.
    if (!m_pickerBuilt || m_pickerFiles != m_fields.files) {
        rebuildPicker();
    }
    {
        const QSignalBlocker blocker(m_picker);
        // -1 leaves no current item when no file is selected or the selected one is not in the
        // list.
        int current = -1;
        if (m_fields.selectedFile && !m_fields.files.empty()) {
            for (int i = 0; i < m_picker->count(); ++i) {
                const QVariant index = m_picker->itemData(i);
                // Items without data are separators and are skipped. The data indexes
                // m_fields.files, which matches the picker's files after the rebuild check above.
                if (index.isValid() && m_fields.files[static_cast<std::size_t>(index.toInt())] == *m_fields.selectedFile) {
                    current = i;
                    break;
                }
            }
        }
        if (m_fields.files.empty()) {
            // With no files, the only item is the disabled placeholder, which is shown as current.
            current = 0;
        }
        m_picker->setCurrentIndex(current);
    }
    // An empty callback disables its button, so the screen turns a button off by leaving its
    // callback out.
    m_copy->setEnabled(static_cast<bool>(m_fields.onCopy));
    m_save->setEnabled(static_cast<bool>(m_fields.onSave));
    if (m_shownText != m_fields.logText) {
        m_shownText = m_fields.logText;
        m_text->setPlainText(m_shownText);
    }
}

void SettingsLogsSection::rebuildPicker() {
    const QSignalBlocker blocker(m_picker);
    m_picker->clear();
    m_pickerFiles = m_fields.files;
    m_pickerBuilt = true;
    if (m_pickerFiles.empty()) {
        // The placeholder has no item data, so activating it selects nothing. It is disabled only
        // when the model is the default QStandardItemModel.
        m_picker->addItem(QString::fromUtf8(kNoLogsText));
        if (auto* model = qobject_cast<QStandardItemModel*>(m_picker->model())) {
            model->item(0)->setEnabled(false);
        }
        return;
    }
    for (std::size_t i = 0; i < m_pickerFiles.size(); ++i) {
        // A separator goes wherever an entry's date differs from the previous one; on a
        // date-sorted list this divides the days.
        if (i > 0 && m_pickerFiles[i].date != m_pickerFiles[i - 1].date) {
            m_picker->insertSeparator(m_picker->count());
        }
        m_picker->addItem(entryLabel(m_pickerFiles[i]), static_cast<int>(i));
    }
}

void SettingsLogsSection::onActivated(int index) {
    // Acts only while the picker's entries were made from the current files, so the item's index
    // points into the list the screen holds.
    if (m_pickerFiles.empty() || m_pickerFiles != m_fields.files) {
        return;
    }
    const QVariant fileIndex = m_picker->itemData(index);
    if (!fileIndex.isValid()) {
        return;
    }
    // The entry is copied out of m_pickerFiles and captured by value, so it does not depend on the
    // list if the callback replaces the fields.
    const LogFileEntry entry = m_pickerFiles[static_cast<std::size_t>(fileIndex.toInt())];
    if (m_fields.onFileSelected) {
        callGuarded([this, entry] { m_fields.onFileSelected(entry); }, kSettingsLogsSectionLogger, "Select log file");
    }
}

}  // namespace mivor::ui
