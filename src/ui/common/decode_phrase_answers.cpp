#include "ui/common/decode_phrase_answers.h"

#include "core/app_logger.h"
#include "core/errors.h"

#include <QLabel>

namespace mivor::ui {

DecodedAnswers decodePhraseAnswers(const db::Phrase& phrase) noexcept {
    try {
        core::AnswerDecodeOptions options;
        options.phraseUuid = phrase.phraseUuid;
        return {core::decodeAnswerHistory(phrase.answers, phrase.lastAnsweredAt, options), std::nullopt};
    } catch (...) {
        const std::string failure = core::failureText(std::current_exception());
        try {
            // By name: the logger belongs to main, made with its folder.
            core::AppLogger::logNamed("main", core::LogLevel::warning,
                                      "Answer history of phrase " + phrase.phraseUuid + " could not be read: " +
                                          failure);
        } catch (...) {
            // Logging must not turn a shown failure into a crash.
        }
        return {{}, failure};
    }
}

QLabel* makeUnreadableHistoryLine(const std::string& failure, QWidget* parent) {
    auto* line = new QLabel(QStringLiteral("Answer history could not be read: ") + QString::fromStdString(failure),
                            parent);
    line->setObjectName(QStringLiteral("unreadable_answer_history"));
    line->setTextFormat(Qt::PlainText);
    line->setWordWrap(true);
    // The theme's grey for secondary text, followed when the theme changes.
    line->setForegroundRole(QPalette::PlaceholderText);
    return line;
}

}  // namespace mivor::ui
