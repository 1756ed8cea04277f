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
// at once. Interface thread only.

#include "database/rows/phrase.h"
#include "ui/common/held_keys.h"
#include "ui/controllers/practice_session.h"
#include "ui/practice/deferred_disable_style.h"
#include "ui/practice/practice_phrase_card.h"

#include <QWidget>

#include <chrono>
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
class PracticePageController;
class PracticePhraseCardSlider;
class PracticeTaskSlider;
class ReviewPanelButtonBlockLayout;
class ReviewPanelSkipButton;
class UiTimerFactory;
class WindowOrientationWatch;

struct PracticeReviewPanelFields {
    std::vector<db::Phrase> phrases;
    std::shared_ptr<PracticePageController> phrasePageController;
    int phrasePage = 0;
    bool loading = false;
    std::optional<std::string> deckUuid;
    bool quickView = false;
    bool canAct = false;
    std::shared_ptr<PracticePageController> taskPageController;
    std::vector<TaskPlaque> plaques;
    std::function<void()> onToggleQuickView;
    std::function<void()> onTaskDone;
    std::function<void()> onIForgot;
    std::function<void()> onSkip;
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

    explicit PracticeReviewPanel(UiTimerFactory* timers = nullptr, QWidget* parent = nullptr);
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

protected:
    void changeEvent(QEvent* event) override;
    // Drops a held key's repeats in the field (Return, Enter) and on the
    // buttons (Space, Select, Return, Enter): only a fresh press submits,
    // finishes, forgets or skips.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls(UiTimerFactory* timers);
    void applyFields();
    void submit();
    bool fieldBlocked() const;
    std::string typedAnswer() const;
    void arrange(bool landscape);
    void setControlScale(double scale);

    PracticeReviewPanelFields m_fields;
    DeferredDisableStyle m_style;
    // Tells a held key's repeats on the field and the buttons from fresh
    // presses.
    HeldKeyRepeats m_heldKeys;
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
