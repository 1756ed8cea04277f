#pragma once

// "Custom language:": one field for a language code, focused at opening;
// "Ok" (and Enter) closes it with the trimmed code while that is not empty,
// "Cancel" and Escape close it without one. The code is not checked
// further: the deck dialog marks an invalid one. Interface thread only.

#include <QDialog>

#include <optional>
#include <string>

class QLineEdit;
class QPushButton;

namespace mivor::ui {

class CustomLanguageDialog : public QDialog {
    Q_OBJECT

public:
    explicit CustomLanguageDialog(QWidget* parent = nullptr);

    // The trimmed code once "Ok" closed the dialog.
    const std::optional<std::string>& code() const { return m_code; }

    QLineEdit* input() const { return m_input; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::string trimmedText() const;
    void confirm();

    QLineEdit* m_input;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    std::optional<std::string> m_code;
};

}  // namespace mivor::ui
