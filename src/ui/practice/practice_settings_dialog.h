#pragma once

// The practice options of one deck: the language of generated tasks and how
// many phrases a task combines (a minimum and a maximum, 1 to 3). Every
// choice goes to the host at once through its callback; the dialog saves
// nothing itself. A choice counts only when the user picks an entry
// (QComboBox::activated), so showing stored values never calls back.
// Interface thread only.

#include "database/rows/deck.h"

#include <QCoro/QCoroTask>
#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QComboBox;

namespace mivor::ui {

// "eng", then the source language when standard and not "eng", then the
// standard target languages other than "eng" and the source, by code.
std::vector<std::string> buildLanguageOptions(const db::Deck& deck);

struct PracticeSettingsDialogFields {
    db::Deck deck;
    std::string taskLanguage;
    std::int64_t min = 1;
    std::int64_t max = 3;
    std::function<void(const std::string& language)> onTaskLanguageChanged;
    // Always both values.
    std::function<void(std::int64_t min, std::int64_t max)> onPhraseRangeChanged;
};

class PracticeSettingsDialog : public QDialog {
    Q_OBJECT

public:
    explicit PracticeSettingsDialog(PracticeSettingsDialogFields fields, QWidget* parent = nullptr);

    QComboBox* languageBox() const { return m_language; }
    QComboBox* minBox() const { return m_min; }
    QComboBox* maxBox() const { return m_max; }
    // The numbers each list offers now.
    std::vector<std::int64_t> minOptions() const;
    std::vector<std::int64_t> maxOptions() const;

private:
    void fillNumbers();

    PracticeSettingsDialogFields m_fields;
    std::vector<std::string> m_languageOptions;
    std::string m_selectedLanguage;
    std::int64_t m_selectedMin;
    std::int64_t m_selectedMax;
    QComboBox* m_language = nullptr;
    QComboBox* m_min = nullptr;
    QComboBox* m_max = nullptr;
};

// Opens the dialog over `context` through its navigator (a route) and
// completes when it has closed; completes at once without a navigator.
QCoro::Task<void> showPracticeSettingsDialog(QWidget* context, PracticeSettingsDialogFields fields);

}  // namespace mivor::ui
