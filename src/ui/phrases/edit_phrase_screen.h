#pragma once

// The phrase editor: a full page pushed over the page that opened it. It
// edits one phrase's content, cue and deck and marks answers of its history
// to flip or delete; everything is held on the page and applied only by
// Save, in one ordered sequence of worker requests (answers oldest first,
// each awaited, then the texts and deck). It also offers "I forgot",
// permanent deletion, the deck's typed-text history for both fields, search,
// external sources and speech (in the form). Leaving, refreshing or jumping
// to another top-level screen with pending edits asks first.
//
// Invariants:
// - Answers are identified by their decoded timestamps (int64 microseconds;
//   never squeezed through milliseconds); an answer marked both toggled and
//   deleted is only deleted.
// - An answer request that succeeded takes its marks off at once, so a retry
//   after a partly failed Save never resends what was applied. A Save's or
//   an "I forgot"'s outcome is said, and lets go of the busy state, at once;
//   then the phrase is read back. After a Save (failed or not) the next Save
//   reads first until that read has answered; a successful Save gives true
//   as it is said, a failed one false after the read.
// - From "Phrase saved" on the page shows the phrase as stored
//   (savedPhrase()): its answers table never shows, while the read-back
//   waits, an answer just deleted or the correctness just flipped away.
// - Every reload that keeps marks moves them with carryAnswerMarks(), and a
//   mark it drops is said in the information bar.
// - A reload puts the stored texts and deck only into the fields the user
//   left alone since the action that reloads began (the opening, a Save, an
//   "I forgot", a refresh), and only while no later one of these began:
//   nothing typed, chosen or saved meanwhile is replaced.
// - A history that cannot be decoded shows as no answers and a grey line;
//   texts, deck, Delete and Save keep working.
//
// Interface thread only.

#include "core/answer_history.h"
#include "core/clock.h"
#include "database/rows/deck.h"
#include "database/rows/phrase.h"
#include "ui/foundation/screen_action.h"
#include "ui/phrases/edit_phrase_answer_history.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QPushButton;
class QToolButton;

namespace mivor::ui {

class AppNavigator;
class DecksController;
class EditPhraseForm;
class GoUpButton;
class PhrasesController;
class ScreenShell;
class TtsController;

struct EditPhraseScreenDependencies {
    // The phrase as the opener had it.
    db::Phrase phrase;
    // Required; must outlive the page.
    PhrasesController* phrasesController = nullptr;
    DecksController* decksController = nullptr;
    // Speech; null: no speech button. Stopped when the page goes away.
    TtsController* ttsController = nullptr;
    // Pushes the search screen over the navigator's current page.
    std::function<QCoro::Task<void>(AppNavigator* navigator, std::optional<std::string> initialQuery)>
        navigateToSearch;
    // The name of the route of the page that opened the editor.
    std::optional<std::string> originRouteName;
    // Stamps "I forgot" and history items; null: the system clock.
    const core::Clock* clock = nullptr;
};

// Where the marks of an answer history go when the history is read again:
// a mark stays on the answer with its timestamp and old correctness; else,
// when the new history is at least as long and keeps the old correctness at
// every old index, it moves to the answer at its old index; else it is
// dropped (so is a mark of no old answer).
AnswerMarks carryAnswerMarks(const AnswerMarks& marks, const std::vector<core::Answer>& oldAnswers,
                             const std::vector<core::Answer>& newAnswers);

class EditPhraseScreen : public QWidget {
    Q_OBJECT

public:
    // Pushes the editor as a page over the navigator of `context` (the
    // application's when it has none); completes when it is popped.
    static QCoro::Task<void> navigateTo(QWidget* context, EditPhraseScreenDependencies dependencies);

    explicit EditPhraseScreen(EditPhraseScreenDependencies dependencies, QWidget* parent = nullptr);
    ~EditPhraseScreen() override;

    // --- State and widgets (for tests) ----------------------------------------
    const db::Phrase& phrase() const { return m_phrase; }
    const std::vector<core::Answer>& answers() const { return m_answers; }
    const std::optional<std::vector<db::Deck>>& decks() const { return m_decks; }
    const std::optional<std::string>& selectedDeckUuid() const { return m_selectedDeckUuid; }
    const AnswerMarks& toggledAnswers() const { return m_toggled; }
    const AnswerMarks& deletedAnswers() const { return m_deleted; }
    bool busy() const { return m_busy; }
    bool hasUnsavedChanges() const;

    ScreenShell* shell() const { return m_shell; }
    EditPhraseForm* form() const { return m_form; }
    EditPhraseAnswerHistory* answerHistory() const { return m_history; }
    GoUpButton* goUpButton() const { return m_goUp; }
    QPushButton* deleteButton() const { return m_delete; }
    QPushButton* iForgotButton() const { return m_iForgot; }
    QPushButton* saveButton() const { return m_save; }
    QToolButton* headerDeleteButton() const { return m_headerDelete; }
    QToolButton* headerSaveButton() const { return m_headerSave; }

    // --- Actions ------------------------------------------------------------------
    // True when the phrase was stored. Never throws.
    QCoro::Task<bool> save();
    QCoro::Task<void> markForgotten();
    QCoro::Task<void> deletePhrase();
    QCoro::Task<void> refresh();
    // A back request reaching the page.
    QCoro::Task<void> handleBack();
    // A header button of a top-level route.
    QCoro::Task<void> handleNavAway(std::string route);
    void toggleAnswerCorrectness(const core::Answer& answer);
    void toggleAnswerDeletion(const core::Answer& answer);
    void openHistory(bool content);

private:
    // The texts and deck as they stood when an action began. A reload that
    // action makes puts the stored values only into the fields that still
    // hold these: what the user typed or chose while the worker was busy
    // stays.
    struct FieldValues {
        QString content;
        QString cue;
        std::optional<std::string> deckUuid;
    };
    // Absent: a reload keeps every field's value (only the history and the
    // phrase's reference copy follow the stored phrase).
    using Replace = std::optional<FieldValues>;

    FieldValues fieldValues() const;
    QCoro::Task<void> loadDecks();
    // True when the phrase was read (or is gone); false after a failure.
    // The fields are replaced only while `ticket` (of m_fieldActions) is
    // still the newest.
    QCoro::Task<bool> reloadPhrase(bool notifyOnError, Replace replace, Newest::Ticket ticket);
    // A successful Save's read of what it stored.
    QCoro::Task<void> readBack(FieldValues pressed, Newest::Ticket ticket);
    // Gives "I forgot" the keyboard again after its busy state, unless the
    // user has moved the focus since the answer was confirmed.
    void refocusIForgot(bool userMoved);
    void applyPhrase(const db::Phrase& phrase, const Replace& replace);
    // "Save the changes?": absent when dismissed.
    QCoro::Task<std::optional<bool>> askSaveChanges();
    QCoro::Task<void> historyTask(bool content);
    void start(QCoro::Task<void> task, const char* what);
    void buildWidgets();
    void render();
    void updateGoUp();
    void goUp();
    void holdBackEntry();

    db::Phrase m_original;
    PhrasesController* m_phrasesController;
    DecksController* m_decksController;
    TtsController* m_ttsController;
    std::function<QCoro::Task<void>(AppNavigator*, std::optional<std::string>)> m_navigateToSearch;
    std::optional<std::string> m_originRouteName;
    const core::Clock* m_clock;

    db::Phrase m_phrase;
    std::optional<std::string> m_selectedDeckUuid;
    std::optional<std::vector<db::Deck>> m_decks;
    bool m_decksFailed = false;
    std::vector<core::Answer> m_answers;
    std::optional<std::string> m_historyFailure;
    AnswerMarks m_toggled;
    AnswerMarks m_deleted;
    bool m_busy = false;
    // A failed Save has not yet read the history back (or could not): the
    // next Save reads it before sending any answer request.
    bool m_needsReload = false;
    // One ticket per action that reads the fields back (the opening, Save,
    // "I forgot", a refresh): only the newest one's read replaces them.
    Newest m_fieldActions;

    ScreenShell* m_shell = nullptr;
    EditPhraseForm* m_form = nullptr;
    EditPhraseAnswerHistory* m_history = nullptr;
    GoUpButton* m_goUp = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_iForgot = nullptr;
    QPushButton* m_save = nullptr;
    QToolButton* m_headerDelete = nullptr;
    QToolButton* m_headerSave = nullptr;
};

}  // namespace mivor::ui
