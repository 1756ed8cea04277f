#include "ui/navigation/help_dialog.h"

#include "ui/common/focus_ring.h"
#include "ui/common/primary_clipboard_selection_area.h"
#include "ui/common/scroll_controller.h"
#include "ui/common/selectable_text.h"
#include "ui/foundation/navigate_on_keys.h"
#include "ui/foundation/return_key.h"

#include <QDialogButtonBox>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace mivor::ui {

HelpDialog::HelpDialog(const QString& helpText, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("helpDialog"));
    setWindowTitle(tr("Help"));
    setModal(true);

    auto* title = new QLabel(tr("Help"));
    title->setObjectName(QStringLiteral("helpTitle"));
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = title->font();
    titleFont.setPixelSize(22);
    title->setFont(titleFont);

    m_text = new SelectableText(helpText);
    m_text->setObjectName(QStringLiteral("helpText"));
    m_text->setWordWrap(true);
    // Room between the focus ring, along the inside of the scroll area's
    // edge, and the letters.
    m_text->setContentsMargins(8, 6, 8, 6);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("helpScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(m_text);
    // The text's stop of the keyboard, where the arrow and page keys scroll.
    showFocusRing(*m_scroll);

    // Selected help text goes to the primary selection like any other text,
    // and the page keys scroll the text.
    auto* scrollController = new ScrollController(this);
    scrollController->attach(m_scroll);
    auto* area = new NavigateOnKeys(scrollController, new PrimaryClipboardSelectionArea(m_scroll), nullptr,
                                    QStringLiteral("HelpDialog"));

    auto* buttons = new QDialogButtonBox;
    QPushButton* gotIt = buttons->addButton(tr("Got it"), QDialogButtonBox::AcceptRole);
    gotIt->setObjectName(QStringLiteral("gotItButton"));
    closesDialogAtReturn(*gotIt);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(16);
    layout->addWidget(title);
    layout->addWidget(area, 1);
    layout->addWidget(buttons);
    resize(560, 420);
}

}  // namespace mivor::ui
