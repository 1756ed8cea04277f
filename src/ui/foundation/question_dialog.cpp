// The buttons of a question are never auto-default: a QDialog that has no
// default button makes its first auto-default one the default when it is
// shown, so Enter would choose whatever that is. Here the default follows
// the focus, as in every dialog (installReturnKeyRule): the safe
// answer holds the first focus, so Enter and Space choose it; an answer the
// user has moved to is the default and the one Enter presses. When no
// answer is safe the dialog itself holds the focus, no answer is the
// default, and Enter, Return and Space dismiss it (KeyPresses).

#include "ui/foundation/question_dialog.h"

#include "ui/common/palette_follower.h"

#include <QBoxLayout>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QPushButton>

#include <utility>

namespace mivor::ui {
namespace {

// Room for a short message on one line.
constexpr int kMinimumWidth = 320;

bool isEnter(const QKeyEvent& key) {
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    return modifiers == Qt::NoModifier &&
           (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter);
}

// Enter, Return and Space on the dialog itself (the first focus when no
// answer is safe) dismiss it.
class KeyPresses final : public QObject {
public:
    explicit KeyPresses(QDialog* dialog) : QObject(dialog), m_dialog(dialog) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || watched != m_dialog) {
            return false;
        }
        if (m_dialog->focusWidget() != m_dialog && m_dialog->focusWidget() != nullptr) {
            return false;
        }
        const auto& key = static_cast<const QKeyEvent&>(*event);
        if (isEnter(key) || (key.key() == Qt::Key_Space && key.modifiers() == Qt::NoModifier)) {
            m_dialog->reject();
            return true;
        }
        return false;
    }

private:
    QDialog* m_dialog;
};

QLabel* plainLabel(const QString& text, const QString& key, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(key);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QPushButton* answerButton(const QuestionAnswer& answer, QDialog* dialog) {
    auto* button = new QPushButton(answer.label, dialog);
    button->setObjectName(answer.key);
    button->setAutoDefault(false);
    if (!answer.emphasised && !answer.textColour) {
        return button;
    }
    // The accent is the theme's: it is set again at each change of theme.
    followPalette(*dialog, [button, answer](const QPalette& theme) {
        QPalette colours = button->palette();
        if (answer.emphasised) {
            colours.setColor(QPalette::Button, theme.color(QPalette::Active, QPalette::Highlight));
            colours.setColor(QPalette::ButtonText,
                             theme.color(QPalette::Active, QPalette::HighlightedText));
        }
        if (answer.textColour) {
            colours.setColor(QPalette::ButtonText, *answer.textColour);
        }
        button->setPalette(colours);
    });
    return button;
}

}  // namespace

QCoro::Task<std::optional<std::size_t>> askQuestion(QWidget* context, Question question) {
    QPointer<QDialog> dialog = new QDialog(context);
    dialog->setObjectName(question.name);
    dialog->setWindowTitle(question.title);
    dialog->setMinimumWidth(kMinimumWidth);
    auto* keys = new KeyPresses(dialog);
    dialog->installEventFilter(keys);

    auto* column = new QVBoxLayout(dialog);
    QLabel* heading = plainLabel(question.title, QStringLiteral("title"), dialog);
    QFont bold = heading->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    heading->setFont(bold);
    column->addWidget(heading);
    if (!question.message.isEmpty()) {
        column->addWidget(plainLabel(question.message, QStringLiteral("message"), dialog));
    }

    const bool row = question.direction == Qt::Horizontal;
    auto* answers = new QBoxLayout(row ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    if (row) {
        answers->addStretch(1);
    }
    // Results 1..n, so that 0 (QDialog::Rejected) stays the dismissal.
    QPushButton* safe = nullptr;
    for (std::size_t i = 0; i < question.answers.size(); ++i) {
        QPushButton* button = answerButton(question.answers[i], dialog);
        const int code = static_cast<int>(i) + 1;
        QObject::connect(button, &QPushButton::clicked, dialog,
                         [dialog, code] { dialog->done(code); });
        answers->addWidget(button);
        if (question.safeAnswer == i) {
            safe = button;
        }
    }
    column->addLayout(answers);

    if (safe != nullptr) {
        // The default as it has the focus. As a keyboard user would have moved there, so its focus ring shows.
        safe->setFocus(Qt::TabFocusReason);
    } else {
        // Nothing that acts holds the focus, yet the keys reach the dialog.
        // It is no Tab stop: once the user has moved to an answer, Tab
        // goes round the answers only, each showing its focus.
        dialog->setFocusPolicy(Qt::NoFocus);
        dialog->setFocus(Qt::OtherFocusReason);
    }

    const int code = co_await showDialogRoute(context, dialog, question.outside);
    if (dialog != nullptr) {
        dialog->deleteLater();
    }
    if (code < 1 || code > static_cast<int>(question.answers.size())) {
        co_return std::nullopt;
    }
    co_return static_cast<std::size_t>(code - 1);
}

QCoro::Task<bool> confirmQuestion(QWidget* context, QString name, QString title, QString message,
                                  QString cancelKey, QuestionAnswer confirm, OutsideClick outside) {
    Question question{.name = std::move(name),
                      .title = std::move(title),
                      .message = std::move(message),
                      .answers = {QuestionAnswer{QStringLiteral("Cancel"), std::move(cancelKey)},
                                  std::move(confirm)},
                      .safeAnswer = 0,
                      .direction = Qt::Horizontal,
                      .outside = outside};
    const std::optional<std::size_t> answer = co_await askQuestion(context, std::move(question));
    co_return answer == std::size_t{1};
}

}  // namespace mivor::ui
