#pragma once

// The upper half of the phrase editor: the deck row (search, external
// sources and speech buttons, "Deck:" and the deck picker), the content and
// cue fields with their options menus and History buttons, the phrase's
// metrics (or the grey line of an unreadable history) and, while the phrase
// has answers, a copy of the editor's action row. The form owns the two text
// fields; the editor owns the deck choice and the busy flag and hands them in
// with setState(). Menu actions change the fields only; the editor notices
// at its next change test. Interface thread only.

#include "core/answer_history.h"
#include "core/clock.h"
#include "database/rows/deck.h"
#include "database/rows/phrase.h"
#include "ui/common/form_validation.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace mivor::ui {

class DeckDropdown;
class PhraseMetricsSection;
class TtsController;
class TtsPlayButton;

struct EditPhraseFormActions {
    std::function<void(const std::string& deckUuid)> onDeckChanged;
    std::function<void()> onSave;
    std::function<void()> onIForgot;
    std::function<void()> onDelete;
    std::function<void()> onContentHistory;
    std::function<void()> onCueHistory;
    // Opens the phrase search over `context` with the (normalised) query.
    std::function<void(QWidget* context, std::string query)> onSearch;
};

// What the editor shows through the form.
struct EditPhraseFormState {
    db::Phrase phrase;
    std::vector<core::Answer> answers;
    // Why the history could not be read; the metrics give way to it.
    std::optional<std::string> historyFailure;
    std::optional<std::vector<db::Deck>> decks;
    // The last deck load failed: while `decks` is absent the dropdown says
    // so instead of spinning as if it still loaded.
    bool decksFailed = false;
    std::optional<std::string> selectedDeckUuid;
    bool busy = false;
};

class EditPhraseForm : public QWidget {
    Q_OBJECT

public:
    enum class Field { content, cue };

    // ttsController may be null (no speech button); it and clock (the
    // metrics' now) must outlive the form.
    EditPhraseForm(EditPhraseFormActions actions, TtsController* ttsController,
                   const core::Clock& clock = core::systemClock(), QWidget* parent = nullptr);

    void setState(EditPhraseFormState state);

    QLineEdit* field(Field which) const { return which == Field::content ? m_content : m_cue; }
    QLineEdit* contentField() const { return m_content; }
    QLineEdit* cueField() const { return m_cue; }
    // The options menu of a field; entries (objectName = key: "copy",
    // "search_content"/"search_cue", "decapitalise", "swap", "clear") are
    // made when it is about to show.
    QMenu* menu(Field which) const { return which == Field::content ? m_contentMenu : m_cueMenu; }
    // The keys the menu offers for the field's present text.
    QStringList menuKeys(Field which) const;
    void runMenuEntry(Field which, const QString& key);

    DeckDropdown* deckDropdown() const { return m_deckDropdown; }
    QToolButton* searchButton() const { return m_searchButton; }
    QToolButton* externalSourcesButton() const { return m_externalButton; }
    // Null without a speech controller.
    TtsPlayButton* speechButton() const { return m_speech; }
    QToolButton* historyButton(Field which) const {
        return which == Field::content ? m_contentHistory : m_cueHistory;
    }
    // The action row shown while the phrase has answers.
    QWidget* actionRow() const { return m_actionRow; }
    QPushButton* deleteButton() const { return m_delete; }
    QPushButton* iForgotButton() const { return m_iForgot; }
    QPushButton* saveButton() const { return m_save; }
    PhraseMetricsSection* metrics() const { return m_metrics; }
    QLabel* unreadableHistoryLine() const { return m_unreadable; }

    // Both fields' rule and the deck; shows every message; true when valid.
    bool validate() { return m_validation.validate(); }
    // The fields' rule: a message under each while both are blank.
    static std::optional<QString> fieldsMessage(const QString& content, const QString& cue);

    // The content text as search and speech take it.
    std::string normalisedContent() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildDeckRow();
    QWidget* buildFieldRow(Field which);
    QWidget* buildActionRow();
    void fillMenu(Field which);
    const db::Deck* chosenDeck() const;
    void updateDeckButtons();
    void openExternalSources();

    EditPhraseFormActions m_actions;
    TtsController* m_ttsController;
    EditPhraseFormState m_state;
    FormValidation m_validation;
    QVBoxLayout* m_column = nullptr;
    QToolButton* m_searchButton = nullptr;
    QToolButton* m_externalButton = nullptr;
    TtsPlayButton* m_speech = nullptr;
    DeckDropdown* m_deckDropdown = nullptr;
    QLineEdit* m_content = nullptr;
    QLineEdit* m_cue = nullptr;
    QMenu* m_contentMenu = nullptr;
    QMenu* m_cueMenu = nullptr;
    QToolButton* m_contentHistory = nullptr;
    QToolButton* m_cueHistory = nullptr;
    FieldErrorLabel* m_contentError = nullptr;
    FieldErrorLabel* m_cueError = nullptr;
    PhraseMetricsSection* m_metrics = nullptr;
    QLabel* m_unreadable = nullptr;
    QWidget* m_actionRow = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_iForgot = nullptr;
    QPushButton* m_save = nullptr;
};

// The editor's action row ("Delete", "I forgot", "Save", right-aligned);
// keyPrefix names the delete and save buttons ("<prefix>_delete",
// "<prefix>_save").
QWidget* makeEditPhraseActionRow(const QString& keyPrefix, QPushButton*& deleteButton, QPushButton*& iForgotButton,
                                 QPushButton*& saveButton, QWidget* parent);

}  // namespace mivor::ui
