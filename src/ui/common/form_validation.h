#pragma once

// A small form kit: each control of a form has a validator and an error
// label under it; validate() runs every validator and shows every message at
// once (not only the first), so the user sees all that is wrong. A control
// that shows its own message (the deck dropdown) joins as a check. Nothing
// validates by itself: a form validates when the host asks (on submit).
// Interface thread only.

#include <QLabel>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace mivor::ui {

// The red line under a control; hidden while it has no message. Plain text.
class FieldErrorLabel : public QLabel {
    Q_OBJECT

public:
    explicit FieldErrorLabel(QWidget* parent = nullptr);

    // Shows the message, or hides the label for none.
    void showError(const std::optional<QString>& message);
};

class FormValidation {
public:
    // The message for the control's present value, or absent when valid.
    using Validator = std::function<std::optional<QString>()>;
    // Validates a control that shows its own message; true when valid.
    using Check = std::function<bool()>;

    // `label` may be null (the message is then only counted); it may go
    // away before the form.
    void addField(Validator validator, FieldErrorLabel* label);
    void addCheck(Check check);

    // Runs every validator and check in the order added, shows each message
    // (and clears the labels of valid fields); true when all are valid. What
    // a validator throws counts as invalid and is logged on "main".
    bool validate();
    // Hides every field's message.
    void clearErrors();

private:
    struct Field {
        Validator validator;
        QPointer<FieldErrorLabel> label;
    };

    std::vector<Field> m_fields;
    std::vector<Check> m_checks;
};

}  // namespace mivor::ui
