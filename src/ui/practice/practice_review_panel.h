#pragma once

// The practice screen's working area: the task slider, the phrase cards,
// the typed-answer field and the buttons ("Task done" with "I forgot" below
// it on both sides, and "SKIP"). It shows what the host hands it and turns
// every action into a host callback. Portrait (the window not wider than
// high): a column ending in the scaled button block of the review panels;
// landscape: a button column on each side of the content.
//
// While the host cannot act, the field, SKIP and both button columns ignore
// pointer input and focus at once; the cards and the task slider never do.
// The disabled look comes only after 2 s (DeferredDisableStyle), and goes
// at once.
//
// One gesture on "I forgot" records at most one wrong answer, for a phrase
// the user has seen. A press on the button counts only once the cards of
// the draw it names have been on screen kReadingTime since their first
// paint (turning the pages and fetching the same draw again do not restart
// it), and the screen must still hold that draw when the click comes. And a
// press less than the desktop's double-click interval after the press on
// "I forgot", "Task done" or SKIP that started the host's action, by the
// two events' own timestamps (GradeGestureGate), is refused. A refused press
// leaves the draw, the typed text and the focus as they are. "Task done"
// and SKIP are never refused; "I forgot" in a card's menu is a deliberate
// choice, neither refused nor measured from. Interface thread only.

#include "database/rows/phrase.h"
#include "ui/common/delivered_press.h"
#include "ui/common/grade_gesture_gate.h"
#include "ui/common/reading_time.h"
#include "ui/controllers/practice_session.h"
#include "ui/practice/deferred_disable_style.h"
#include "ui/practice/practice_phrase_card.h"

#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace mivor::ui {

class DecisionButton;
class IForgotButton;
class MonotonicClock;
class PracticePageController;
class PracticePhraseCardSlider;
class PracticeTaskSlider;
class ReviewPanelButtonBlockLayout;
class ReviewPanelSkipButton;
class UiTimerFactory;
class WindowOrientationWatch;

struct PracticeReviewPanelFields {
    std::vector<db::Phrase> phrases;
    // Tells the host's draws apart: a new (or restored) draw has a number of
    // its own, which paging and fetching the same draw again keep. The
    // reading time of "I forgot" starts at the first paint of a draw's cards.
    int draw = 0;
    std::shared_ptr<PracticePageController> phrasePageController;
    int phrasePage = 0;
    bool loading = false;
    std::optional<std::string> deckUuid;
    bool quickView = false;
    bool canAct = false;
    std::shared_ptr<PracticePageController> taskPageController;
    std::vector<TaskPlaque> plaques;
    std::function<void()> onToggleQuickView;
    // "Task done", "I forgot" (the buttons and a card's menu) and SKIP: each
    // returns whether the host started its action (a draw, the evaluation,
    // the record of a wrong answer).
    std::function<bool()> onTaskDone;
    std::function<bool()> onIForgot;
    std::function<bool()> onSkip;
    std::function<void(QWidget* context, const db::Phrase& phrase)> onOpenPhrase;
    std::function<void()> onSubmitAnswer;
    bool aiTaskNotReady = false;
    bool showInput = false;
    std::function<void()> onRegenerateAiTask;
    std::function<void(AppNavigator* navigator, const std::string& initialQuery)> onOpenSearch;
    std::function<void(int)> onTaskPageChanged;
    std::function<void(int)> onPhrasePageChanged;
};

class PracticeReviewPanel : public QWidget {
    Q_OBJECT

public:
    static constexpr int kCollapsedPhraseHeight = 100;
    static constexpr std::chrono::milliseconds kGreyDelay{2000};

    // `clock` times how long a draw's cards have been shown; null: the
    // system's steady clock. It must outlive the panel.
    explicit PracticeReviewPanel(UiTimerFactory* timers = nullptr, QWidget* parent = nullptr,
                                 const MonotonicClock* clock = nullptr);
    ~PracticeReviewPanel() override;

    void setFields(PracticeReviewPanelFields fields);
    const PracticeReviewPanelFields& fields() const { return m_fields; }

    // The typed answer; the host reads and clears it.
    QLineEdit* answerField() const { return m_answerField; }
    QAction* sendAction() const { return m_sendAction; }
    PracticeTaskSlider* taskSlider() const { return m_taskSlider; }
    PracticePhraseCardSlider* phraseSlider() const { return m_phraseSlider; }
    // The centred text shown instead of the cards, or empty.
    QString phraseMessage() const;
    // The start (left) and end (right) columns' buttons.
    DecisionButton* taskDoneButton(bool end = false) const { return end ? m_endDone : m_startDone; }
    IForgotButton* forgotButton(bool end = false) const { return end ? m_endForgot : m_startForgot; }
    ReviewPanelSkipButton* skipButton() const { return m_skip; }
    bool greyed() const { return m_style.greyed(); }
    bool landscape() const { return m_landscape; }
    // Whether the field, SKIP and the columns take input now.
    bool inputGated() const;
    // The draw whose cards have been painted; absent before their first
    // paint and while no cards are shown.
    const std::optional<int>& shownDraw() const { return m_cardsReading.shown(); }

protected:
    void changeEvent(QEvent* event) override;
    // Drops a held key's repeats (HeldKeyWatch) in the field (Return,
    // Enter) and on the buttons (Space, Select, Return, Enter): only a fresh
    // press submits,
    // finishes, forgets or skips. Notes the timestamp of each press on the
    // buttons and the first paint of a draw's cards.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls(UiTimerFactory* timers);
    void applyFields();
    void submit();
    // A click on an "I forgot" button: the host records unless the press
    // behind it did not count or the gesture gate refuses it.
    void forgotClicked();
    // Runs the host's `action` for a press whose event carried `pressedAt`
    // (0: none); when the host started it, later presses are measured from
    // this one.
    void act(const char* name, const std::function<bool()>& action, std::uint64_t pressedAt);
    // Whether the shown draw's cards have been on screen kReadingTime.
    bool cardsRead() const;
    // Watches the shown draw's cards for their first paint, which binds the
    // draw; a new draw with the same phrases keeps its cards, so they are
    // painted again. Without cards shown, no draw is.
    void followCards(bool cardsShown);
    bool fieldBlocked() const;
    std::string typedAnswer() const;
    void arrange(bool landscape);
    void setControlScale(double scale);

    PracticeReviewPanelFields m_fields;
    DeferredDisableStyle m_style;
    const MonotonicClock* m_clock;
    // The draw whose cards have been painted, and since when on m_clock.
    ReadingTime<int> m_cardsReading;
    // The timestamp of the press being delivered to a button now.
    DeliveredPress m_deliveredPress;
    // An "I forgot" button that went down once its draw's cards had been
    // read: that draw and the press's timestamp. Absent for a press that
    // does not count.
    struct ForgotPress {
        int draw = 0;
        std::uint64_t pressedAt = 0;
    };
    std::optional<ForgotPress> m_forgotPress;
    // The timestamps of the presses on "Task done" and SKIP, until their
    // clicks.
    std::uint64_t m_donePressedAt = 0;
    std::uint64_t m_skipPressedAt = 0;
    // Refuses the second press of one gesture.
    GradeGestureGate m_gestures;
    bool m_landscape = false;
    QWidget* m_body = nullptr;

    PracticeTaskSlider* m_taskSlider = nullptr;
    QWidget* m_taskSpacer = nullptr;
    QWidget* m_phraseArea = nullptr;
    QLabel* m_phraseMessage = nullptr;
    PracticePhraseCardSlider* m_phraseSlider = nullptr;
    QWidget* m_answerBox = nullptr;
    QLineEdit* m_answerField = nullptr;
    QAction* m_sendAction = nullptr;
    QWidget* m_startColumn = nullptr;
    QWidget* m_endColumn = nullptr;
    DecisionButton* m_startDone = nullptr;
    DecisionButton* m_endDone = nullptr;
    IForgotButton* m_startForgot = nullptr;
    IForgotButton* m_endForgot = nullptr;
    ReviewPanelSkipButton* m_skip = nullptr;
    std::vector<QWidget*> m_slots;

    // Last: it goes first, before anything it rearranges.
    std::unique_ptr<WindowOrientationWatch> m_orientation;
};

}  // namespace mivor::ui
