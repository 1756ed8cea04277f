#pragma once

// Every question the program asks: a title, an optional message and a row
// (or column) of answers, opened as a dialog route over its context. One
// key never changes what the user has: with nothing moved, Enter and Space
// give the answer that keeps everything, and no other answer is ever the
// default or the first focus. Interface thread only.

#include "ui/foundation/dialog_route.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

class QWidget;

namespace mivor::ui {

struct QuestionAnswer {
    QString label;
    // The button's objectName.
    QString key;
    // The label's colour; absent: the theme's.
    std::optional<QColor> textColour = std::nullopt;
    // Drawn in the theme's accent colour, as the answer the question is
    // about; it never makes the answer the default.
    bool emphasised = false;
};

struct Question {
    // The dialog's objectName.
    QString name;
    // The window title and the heading (objectName "title").
    QString title;
    // Plain text under the heading (objectName "message"); none when empty.
    QString message;
    // Left to right (or top to bottom), as the user reads them.
    std::vector<QuestionAnswer> answers;
    // The index of the answer that changes nothing ("Cancel"). It holds the
    // first focus and is the default, so Enter and Space choose it. Absent
    // when every answer changes something: the focus then rests on the
    // dialog itself, and Enter, Space and Escape dismiss it.
    std::optional<std::size_t> safeAnswer;
    Qt::Orientation direction = Qt::Horizontal;
    OutsideClick outside = OutsideClick::ignored;
};

// Asks `question` over `context` and completes with the index of the
// answer chosen, or absent when the dialog was dismissed (Escape, closing
// the window, a click outside that closes it, or its context going). Under
// a navigator it opens as a dialog route.
QCoro::Task<std::optional<std::size_t>> askQuestion(QWidget* context, Question question);

// The usual question: "Cancel" (`cancelKey`) first, then `confirm`.
// True only when `confirm` answered it.
QCoro::Task<bool> confirmQuestion(QWidget* context, QString name, QString title, QString message,
                                  QString cancelKey, QuestionAnswer confirm,
                                  OutsideClick outside = OutsideClick::ignored);

}  // namespace mivor::ui
