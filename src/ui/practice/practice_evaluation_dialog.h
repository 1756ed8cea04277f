#pragma once

// The modal dialog that evaluates a typed practice answer: the task, the
// phrases, the answer and the service's score and feedback. It starts one
// evaluation when it opens; every failure, whatever its cause, shows the
// same text with "Retry"; only the latest attempt may report. "I forgot"
// on a card records through the host and leaves the dialog open. Closing
// (the button, Escape, a click outside) drops a result still to come.
// Interface thread only.

#include "database/rows/phrase.h"
#include "ui/controllers/practice_session.h"

#include <QCoro/QCoroTask>
#include <QColor>
#include <QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace mivor::ui {

class PracticePageController;
class PracticePhraseCardSlider;
class UiTimerFactory;

struct PracticeEvaluationDialogFields {
    bool isAiTask = false;
    // Runs one evaluation.
    std::function<QCoro::Task<EvaluateAnswerResult>()> evaluate;
    // Records "I forgot" for a phrase.
    std::function<void(const db::Phrase&)> onForgot;
    std::vector<db::Phrase> phrases;
    std::string taskText;
    // Already collapsed and trimmed.
    std::string userAnswer;
    UiTimerFactory* timers = nullptr;
};

class PracticeEvaluationDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr const char* kFailureText = "Evaluation failed. Check your connection and try again.";

    explicit PracticeEvaluationDialog(PracticeEvaluationDialogFields fields, QWidget* parent = nullptr);
    ~PracticeEvaluationDialog() override;

    // Red below 4, orange 4 to 6, green 7 and above.
    static QColor scoreColor(std::int64_t score);

    // Starts an evaluation (also "Retry").
    void startEvaluation();

    bool loading() const { return m_loading; }
    const std::optional<EvaluateAnswerResult>& result() const { return m_result; }
    const std::optional<std::string>& errorText() const { return m_errorText; }
    int attempt() const { return m_attempt; }
    QPushButton* retryButton() const { return m_retry; }
    QLabel* scoreBadge() const { return m_scoreBadge; }
    PracticePhraseCardSlider* phraseSlider() const { return m_slider; }
    QPushButton* closeButton() const { return m_close; }

private:
    QCoro::Task<void> evaluateTask(int attempt);
    void rebuildEvaluation();
    void rebuildPhrases();
    void forgot();

    PracticeEvaluationDialogFields m_fields;
    std::shared_ptr<PracticePageController> m_pageController;
    int m_phrasePage = 0;
    bool m_quickView = false;
    int m_attempt = 0;
    bool m_loading = true;
    std::optional<EvaluateAnswerResult> m_result;
    std::optional<std::string> m_errorText;

    PracticePhraseCardSlider* m_slider = nullptr;
    QWidget* m_sliderBox = nullptr;
    QWidget* m_evaluation = nullptr;
    QVBoxLayout* m_evaluationLayout = nullptr;
    QPushButton* m_retry = nullptr;
    QLabel* m_scoreBadge = nullptr;
    QPushButton* m_close = nullptr;
    QScrollArea* m_scroll = nullptr;
};

// Opens the dialog over `context` through its navigator (a route: its close
// is a return to the screen) and completes when it has closed; completes at
// once without a navigator.
QCoro::Task<void> showPracticeEvaluationDialog(QWidget* context, PracticeEvaluationDialogFields fields);

}  // namespace mivor::ui
