/*
 * Pairs each form field's validator with its error label and keeps separate checks, then runs them
 * all when asked. validate() goes through every field, writing each message into its label via
 * showError, then every check, and folds all results into one flag without stopping early;
 * clearErrors() only touches field labels.
 */
#include "ui/common/form_validation.h"

#include "ui/common/guarded_start.h"

#include <QPalette>

#include <utility>

namespace mivor::ui {
namespace {

const QColor kErrorRed(0xD3, 0x2F, 0x2F);

}  // namespace

FieldErrorLabel::FieldErrorLabel(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("fieldError"));
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, kErrorRed);
    setPalette(colours);
    QFont small = font();
    // Scales the inherited size, so a 10 pt font becomes 8.5 pt.
    small.setPointSizeF(small.pointSizeF() * 0.85);
    setFont(small);
    hide();
}

void FieldErrorLabel::showError(const std::optional<QString>& message) {
    setText(message.value_or(QString()));
    setVisible(message.has_value());
}

void FormValidation::addField(Validator validator, FieldErrorLabel* label) {
    m_fields.push_back(Field{std::move(validator), label});
}

void FormValidation::addCheck(Check check) {
    m_checks.push_back(std::move(check));
}

bool FormValidation::validate() {
    bool valid = true;
    for (const Field& field : m_fields) {
        // Starts as a generic message so that a validator that throws leaves the field invalid and
        // shows this text.
        std::optional<QString> message = QStringLiteral("Invalid value");
        callGuarded([&field, &message] { message = field.validator(); }, "main", "Validation failed");
        valid = valid && !message;
        // The QPointer reads null once the label is destroyed, so the message is then only
        // counted.
        if (field.label) {
            field.label->showError(message);
        }
    }
    for (const Check& check : m_checks) {
        bool passed = false;
        callGuarded([&check, &passed] { passed = check(); }, "main", "Validation failed");
        valid = valid && passed;
    }
    return valid;
}

void FormValidation::clearErrors() {
    for (const Field& field : m_fields) {
        if (field.label) {
            field.label->showError(std::nullopt);
        }
    }
}

}  // namespace mivor::ui
