/*
 * Builds a pop-up that asks for the one-time code and accepts only a valid one. The constructor
 * stacks a heading, an optional red error line, the field, a length counter and the two buttons.
 * Each edit goes through onEdited, which refreshes the counter and Submit's enabled state. Submit
 * and Enter both go through submitIfValid, so an invalid code never accepts the dialog. On show,
 * the dialog sizes itself, centres on its host's window and focuses the field.
 */
#include "ui/login/magic_code_dialog.h"

#include "ui/login/login_validation.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace mivor::ui {
namespace {

const QColor kCodeErrorRed(0xF4, 0x43, 0x36);

}  // namespace

MagicCodeDialog::MagicCodeDialog(std::optional<QString> errorText, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("magicCodeDialog"));
    // A pop-up closes on a press outside itself (reported as a rejection);
    // it draws its own frame and title.
    setWindowFlags(Qt::Popup);
    const QString title = QStringLiteral("Enter magic code");
    setWindowTitle(title);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("title"));
    QFont headingFont = heading->font();
    // The heading is 1.3 times the default size, so a 10 pt font becomes 13 pt.
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.3);
    heading->setFont(headingFont);
    layout->addWidget(heading);

    // Without an error text no label is made, and m_error stays null.
    if (errorText) {
        m_error = new QLabel(*errorText, this);
        m_error->setObjectName(QStringLiteral("magicCodeError"));
        // Plain text, so markup-like characters in the message show literally.
        m_error->setTextFormat(Qt::PlainText);
        QPalette red = m_error->palette();
        red.setColor(QPalette::WindowText, kCodeErrorRed);
        m_error->setPalette(red);
        layout->addWidget(m_error);
    }

    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("magicCodeField"));
    m_field->setPlaceholderText(QStringLiteral("6-digit code"));
    // Only the length is capped here. Letters can still be typed, since the digits hint only
    // guides input methods; isValidMagicCode keeps them from being submitted.
    m_field->setMaxLength(kCodeLength);
    m_field->setInputMethodHints(Qt::ImhDigitsOnly);
    layout->addWidget(m_field);
    m_counter = new QLabel(this);
    m_counter->setObjectName(QStringLiteral("magicCodeCounter"));
    layout->addWidget(m_counter, 0, Qt::AlignRight);

    // Cancel, then Submit, whatever order the platform gives button boxes.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_submit = new QPushButton(QStringLiteral("Submit"), this);
    m_submit->setObjectName(QStringLiteral("submitButton"));
    // Enter is the field's own: it submits a valid code only, so no button
    // may be the dialog's default.
    m_cancel->setAutoDefault(false);
    m_submit->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_submit, &QPushButton::clicked, this, &MagicCodeDialog::submitIfValid);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_submit);
    layout->addLayout(buttons);

    connect(m_field, &QLineEdit::textChanged, this, &MagicCodeDialog::onEdited);
    connect(m_field, &QLineEdit::returnPressed, this, &MagicCodeDialog::submitIfValid);
    // Runs once before any typing, so the dialog opens showing "0/6" with Submit disabled.
    onEdited();
}

QString MagicCodeDialog::code() const {
    return m_field->text();
}

void MagicCodeDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The final size must be known before centring, since the move uses rect().
    adjustSize();
    if (const QWidget* host = parentWidget()) {
        const QRect area = host->window()->geometry();
        // A host window centred at (600, 400) and a dialog whose rect centre is (150, 80) put the
        // dialog's top-left at (450, 320).
        move(area.center() - rect().center());
    }
    m_field->setFocus(Qt::PopupFocusReason);
}

void MagicCodeDialog::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    // A one-pixel pen draws one pixel past the rectangle's right and bottom edges; shrinking by
    // one keeps the outline inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void MagicCodeDialog::onEdited() {
    m_counter->setText(QStringLiteral("%1/%2").arg(m_field->text().size()).arg(kCodeLength));
    // The counter counts any characters, so "12a" shows "3/6" with Submit still disabled.
    m_submit->setEnabled(isValidMagicCode(m_field->text()));
}

void MagicCodeDialog::submitIfValid() {
    // Enter reaches here whatever Submit's state is, so validity is checked again.
    if (isValidMagicCode(m_field->text())) {
        accept();
    }
}

}  // namespace mivor::ui
