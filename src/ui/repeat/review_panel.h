#pragma once

// The working area of the review screen: the cue of the phrase due next, the
// last answer given in the deck, the grading buttons, undo, the thumbs that
// correct the last answer, the two skip dials and the optional typed-answer
// field. The panel keeps no data of its own: the host hands it everything in
// one RepeatReviewPanelFields value each time its own state changes, and
// every user action becomes a call of one of those callbacks.
//
// Layout: portrait (a column ending in a scaled block of buttons) while the
// window is at most as wide as high, landscape (a grade column at each side
// of the content) while it is wider; the panel follows window resizes.
//
// The widgets live as long as the panel: setFields updates them in place, so
// the typed text, its focus and an open dial survive the host's rebuilds. A
// host keeps one panel for the screen's life rather than making a new one
// per rebuild.
//
// A grade names the phrase the user saw: the grading buttons and the typed
// answer are bound to the phrase whose cue has been painted, not to the one
// the host handed over last, and a button takes that phrase at its press. A
// press made while the cue of a graded phrase was still on screen therefore
// names that phrase, however late it is handled, and the host drops it.
// A press also counts only once that cue has been on screen for
// kCueReadTime: a second press of a double click (or a bouncing button)
// that comes just after the next cue was painted would otherwise grade a
// phrase the user has not read.
//
// One gesture grades at most once. A held key's repeats (HeldKeyWatch)
// never grade, submit, mark or undo; only its fresh press does. And a
// grading press made less than the desktop's double-click interval after
// the press that started the last grade is refused, the two compared by
// their events' own timestamps (GradeGestureGate), so a slow double click,
// two Returns in a row or a press handled late behind other work grade
// once. A refused press changes nothing: the cue, the last answer and the
// typed text stay.
// Interface thread only.

#include "core/answer_history.h"
#include "database/rows/phrase.h"
#include "ui/common/delivered_press.h"
#include "ui/common/grade_gesture_gate.h"
#include "ui/common/reading_time.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QAbstractButton;
class QAction;
class QLineEdit;
class QVBoxLayout;

namespace mivor::ui {

class DecisionButton;
class FittedText;
class MonotonicClock;
class ReviewPanelButtonBlockLayout;
class ReviewPanelCueArea;
class ReviewPanelGradeColumn;
class ReviewPanelIconButton;
class ReviewPanelLastAnswerArea;
class ReviewPanelSkipButton;
class SkipDurationSelector;
class TtsController;
class UiTimer;
class UiTimerFactory;
class WindowOrientationWatch;

// Everything the panel shows and calls. An empty std::function is an absent
// callback.
struct RepeatReviewPanelFields {
    // The phrase due next; absent when nothing is due.
    std::optional<db::Phrase> phrase;
    // Without a phrase: the text of the failed load of the deck's phrases,
    // shown instead of "No phrases to repeat" (a failure must not read as
    // nothing to do).
    std::optional<QString> loadFailure;
    // Without a phrase or a failure: whether a load of the deck's phrases
    // has answered. Until then the cue area stays empty rather than saying
    // that nothing is due.
    bool loaded = true;
    // The newest answer given in the deck.
    std::optional<core::Answer> lastAnswer;
    // The content of lastAnswer's phrase; empty when the host does not hold it.
    QString lastAnswerContent;
    // The typed-answer field is shown.
    bool showInput = false;
    // An answer is being recorded or changed: the host takes no grade,
    // mark or undo now. Grading buttons and the typed answer's send stay as
    // they are for a moment, so a grade at a normal pace does not flash
    // them, then grey out until it ends, and undo, the thumbs and
    // undo-and-skip with them; Enter keeps the typed text meanwhile. A
    // greyed button keeps the keyboard focus, and a press on it made while
    // the answer runs does nothing, even when released after the end.
    bool answering = false;
    // The deck's source language code, for speech.
    std::optional<QString> language;
    // Reads the last answer aloud; null: no speech button.
    TtsController* ttsController = nullptr;

    // Grades the phrase of that uuid, whose cue was on screen when the user
    // pressed (it may no longer be `phrase`). Returns whether the host
    // started the grade (it goes on to record it, whatever the outcome);
    // false when it took nothing (another phrase is current, an answer
    // runs).
    std::function<bool(bool correct, const std::string& phraseUuid)> onGrade;
    // Sets the correctness of the last answer.
    std::function<void(bool correct)> onMarkLastAnswer;
    // Postpones the current phrase by that many hours (> 0).
    std::function<void(double hours)> onSkip;
    // Undoes the last answer; given only while a last answer exists.
    std::function<void()> onCancelLastAnswer;
    // Undoes the last answer and postpones its phrase by that many hours;
    // given only while a last answer exists.
    std::function<void(double hours)> onCancelAndSkipLastAnswer;
    // Opens the editor of the current phrase; when given, a click anywhere in
    // the cue area calls it.
    std::function<void()> onEditCurrentPhrase;
    // Looks up a word of the shown last-answer text (whole text, word key).
    std::function<void(const QString& text, const QString& word)> onLookupWord;
};

class RepeatReviewPanel : public QWidget {
    Q_OBJECT

public:
    // Between a landscape grade column and the middle, px.
    static constexpr int kLandscapeColumnGap = 10;

    static inline const QString kTapAndHoldTooltip = QStringLiteral(
        "Tap and hold, then drag to choose how long to skip this phrase. Release to confirm.");

    // How long a new cue must have been on screen before a press of a
    // grading button, Return or the send action grades it.
    static constexpr std::chrono::milliseconds kCueReadTime = kReadingTime;

    // The desktop's double-click interval (QStyleHints), read at each press:
    // a grading press that comes sooner after the one that started the last
    // grade, by the two events' timestamps, grades nothing.
    static std::chrono::milliseconds doubleClickInterval();

    // `timers` (tests) drives the delays of the texts (font fitting, word
    // look-up); null: real timers. `clock` times how long a cue has been
    // shown; null: the system's steady clock. Both must outlive the panel.
    explicit RepeatReviewPanel(QWidget* parent = nullptr, UiTimerFactory* timers = nullptr,
                               const MonotonicClock* clock = nullptr);
    ~RepeatReviewPanel() override;

    // Shows `fields`, replacing the previous ones. Cheap when little changed;
    // a changed phrase or last-answer text drops its text selection.
    void setFields(RepeatReviewPanelFields fields);
    const RepeatReviewPanelFields& fields() const { return m_fields; }

    // The typed-answer field (objectName "answerField"): the host reads,
    // clears and focuses it; it is hidden unless showInput. Enter in it and
    // its send action (objectName "sendAnswerAction") submit the typed
    // answer: without a phrase, while an answer runs, before the cue has
    // been shown kCueReadTime, within the double-click interval of the press
    // that started the last grade and for a held Return's repeats they do
    // nothing and keep the text; otherwise onGrade receives whether the text
    // and the phrase's content, both trimmed and lower-cased, are equal (an
    // empty text is wrong), and once the host has started the grade the
    // field is cleared and keeps the focus.
    QLineEdit* answerField() const { return m_answerField; }
    QAction* sendAction() const { return m_sendAction; }

    // How long an answer may run before the grading controls grey out.
    static constexpr std::chrono::milliseconds kAnsweringGreyAfter{100};

    // The phrase whose cue has been painted, which grades name; absent
    // without a phrase or before the first paint.
    const std::optional<db::Phrase>& shownPhrase() const { return m_cueReading.shown(); }
    // Whether grading takes input now (a phrase is shown and no answer has
    // run longer than kAnsweringGreyAfter).
    bool gradingOpen() const;

    // The arrangement now shown: true when the window is wider than high.
    bool isLandscape() const { return m_landscape; }

    // The portrait button block's layout while portrait, else null.
    const ReviewPanelButtonBlockLayout* buttonBlockLayout() const;

    // The two dials: the skip button's and the undo-and-skip button's.
    SkipDurationSelector* skipSelector() const { return m_skipSelector; }
    SkipDurationSelector* undoAndSkipSelector() const { return m_undoAndSkipSelector; }

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls(UiTimerFactory* timers);
    // Puts the typed-answer field and the buttons that grade or correct an
    // answer in the Tab chain in their order on the screen.
    void orderTabStops();
    // Draws the typed-answer field's outline and send icon in the palette's
    // colours (Fusion's own outline vanishes on a dark window).
    void styleAnswerField();
    void applyFields();
    // The grading buttons' handlers and the send action, from the phrase
    // and the answer running.
    void applyGradingInput();
    // Undo, the thumbs and undo-and-skip, from the last answer and the
    // answer running: greyed with the grading buttons.
    void applyCorrectingInput();
    void followAnswering();
    // A click on a grading button: grades the phrase taken at its press.
    void gradePressed(bool correct);
    // Submits the typed answer for a press whose event carried `pressedAt`
    // (0: none).
    void submitTypedAnswerPressedAt(std::uint64_t pressedAt);
    // Hands a grade to the host unless the gesture gate refuses the press;
    // whether the host started it.
    bool grade(bool correct, const std::string& phraseUuid, std::uint64_t pressedAt);
    // Drops held keys' repeats on the grading and correcting controls and
    // notes the timestamp of the press being delivered to them.
    bool filterControlInput(QObject* watched, QEvent* event);
    // Whether the painted cue has been on screen kCueReadTime by now.
    bool cueRead() const;
    void arrange(bool landscape);
    void arrangePortrait(QVBoxLayout* column);
    void arrangeLandscape(QVBoxLayout* column);
    void setControlScale(double scale);

    RepeatReviewPanelFields m_fields;
    bool m_landscape = false;
    const MonotonicClock* m_clock;
    // The phrase whose cue has been painted, and since when on m_clock.
    ReadingTime<db::Phrase> m_cueReading;
    // A grading button that went down once its cue had been read: the
    // shown phrase's uuid and the press's timestamp. Absent for a press that
    // does not count.
    struct ButtonPress {
        std::string phraseUuid;
        std::uint64_t pressedAt = 0;
    };
    std::optional<ButtonPress> m_buttonPress;
    // The timestamp of the key or mouse press being delivered to a grading
    // control now (a click() or trigger() has none).
    DeliveredPress m_deliveredPress;
    // The timestamp of the press on the send action's button.
    std::uint64_t m_sendPressedAt = 0;
    // Refuses the second press of one gesture.
    GradeGestureGate m_gestures;
    // Tells a held key's repeats on the controls from fresh presses.
    // Runs while an answer has not yet run kAnsweringGreyAfter.
    std::unique_ptr<UiTimer> m_answeringTimer;
    bool m_answeringLong = false;

    // The current arrangement; the controls below move between arrangements.
    QWidget* m_body = nullptr;
    ReviewPanelButtonBlockLayout* m_blockLayout = nullptr;

    ReviewPanelCueArea* m_cueArea = nullptr;
    ReviewPanelLastAnswerArea* m_lastAnswerArea = nullptr;
    // The field with the gap below it, shown only with showInput.
    QWidget* m_answerBox = nullptr;
    QLineEdit* m_answerField = nullptr;
    QAction* m_sendAction = nullptr;
    // The button the field shows for m_sendAction.
    QAbstractButton* m_sendButton = nullptr;
    ReviewPanelGradeColumn* m_startGrades = nullptr;
    ReviewPanelGradeColumn* m_endGrades = nullptr;
    ReviewPanelIconButton* m_undoButton = nullptr;
    ReviewPanelIconButton* m_thumbDownButton = nullptr;
    ReviewPanelIconButton* m_thumbUpButton = nullptr;
    ReviewPanelSkipButton* m_skipButton = nullptr;
    SkipDurationSelector* m_skipSelector = nullptr;
    ReviewPanelIconButton* m_undoAndSkipButton = nullptr;
    SkipDurationSelector* m_undoAndSkipSelector = nullptr;

    // Last: it goes first, before anything it rearranges.
    std::unique_ptr<WindowOrientationWatch> m_orientation;
};

}  // namespace mivor::ui
