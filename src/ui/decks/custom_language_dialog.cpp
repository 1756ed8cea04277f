/*
 * Builds the dialog and ties "Ok" to the field: each text change enables it only while the trimmed
 * text is not empty. A click on "Ok" and Enter in the field both go through confirm, which checks
 * the trimmed code again, stores it in m_code and accepts. "Cancel" rejects and leaves m_code
 * empty.
 */
#include "ui/decks/custom_language_dialog.h"

#include "core/white_space.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace mivor::ui {

CustomLanguageDialog::CustomLanguageDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("customLanguageDialog"));
    const QString title = QStringLiteral("Custom language:");
    setWindowTitle(title);
    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("title"));
    QFont headingFont = heading->font();
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.3);
    heading->setFont(headingFont);

    m_input = new QLineEdit(this);
    m_input->setObjectName(QStringLiteral("custom_language_input"));

    auto* buttons = new QDialogButtonBox(this);
    m_cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    // Neither button is auto-default, so Enter in the field acts through returnPressed and
    // confirm.
    m_cancel->setAutoDefault(false);
    m_ok = buttons->addButton(QStringLiteral("Ok"), QDialogButtonBox::AcceptRole);
    m_ok->setObjectName(QStringLiteral("okButton"));
    m_ok->setAutoDefault(false);
    // Disabled until the field holds text that is not blank.
    m_ok->setEnabled(false);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ok, &QPushButton::clicked, this, [this] { confirm(); });
    connect(m_input, &QLineEdit::returnPressed, this, [this] { confirm(); });
    connect(m_input, &QLineEdit::textChanged, this, [this] { m_ok->setEnabled(!trimmedText().empty()); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(m_input);
    layout->addWidget(buttons);
    setMinimumWidth(280);
}

void CustomLanguageDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The focus is set on every show, after the base class has handled the event.
    m_input->setFocus(Qt::OtherFocusReason);
}

std::string CustomLanguageDialog::trimmedText() const {
    return core::trimWhiteSpace(m_input->text().toStdString());
}

void CustomLanguageDialog::confirm() {
    std::string code = trimmedText();
    // Enter on a blank or all-space field does nothing: the dialog stays open and m_code stays
    // unset. This check is needed because returnPressed does not go through the disabled button.
    if (code.empty()) {
        return;
    }
    m_code = std::move(code);
    accept();
}

}  // namespace mivor::ui
