#pragma once

// "Enter magic code": the field for the one-time code the service mailed,
// at most six characters with a counter, "Cancel" and "Submit" (enabled
// only for six ASCII digits); Enter submits a valid code and does nothing
// otherwise. A press outside the dialog dismisses it like Cancel: it is a
// pop-up window, which closes on any press outside itself. The code never
// leaves the dialog except as its result. Interface thread only.

#include <QDialog>
#include <QString>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace mivor::ui {

class MagicCodeDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int kCodeLength = 6;

    // `errorText` stands first, in the theme's error colour, when given.
    explicit MagicCodeDialog(std::optional<QString> errorText, QWidget* parent = nullptr);

    // The code typed; meaningful once the dialog was accepted.
    QString code() const;

    // objectName "magicCodeField".
    QLineEdit* codeField() const { return m_field; }
    // objectName "magicCodeError"; null without an error text.
    QLabel* errorLabel() const { return m_error; }
    // objectName "magicCodeCounter": "<length>/6".
    QLabel* counterLabel() const { return m_counter; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* submitButton() const { return m_submit; }

protected:
    void showEvent(QShowEvent* event) override;
    // A pop-up has no window frame: an outline sets it off the page.
    void paintEvent(QPaintEvent* event) override;

private:
    void onEdited();
    void submitIfValid();

    QLabel* m_error = nullptr;
    QLineEdit* m_field = nullptr;
    QLabel* m_counter = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_submit = nullptr;
};

}  // namespace mivor::ui
