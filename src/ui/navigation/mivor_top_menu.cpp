#include "ui/navigation/mivor_top_menu.h"

#include "ui/navigation/header_nav_button.h"
#include "ui/navigation/help_button.h"
#include "ui/navigation/navigation_icons.h"
#include "ui/navigation/script_title.h"

#include <QHBoxLayout>
#include <QToolButton>

#include <utility>

namespace mivor::ui {
namespace {

QToolButton* makeDrawerButton() {
    auto* button = new QToolButton;
    button->setObjectName(QStringLiteral("drawerButton"));
    button->setIcon(navigationIcon(NavigationGlyph::menu));
    button->setIconSize(QSize(24, 24));
    button->setToolTip(QObject::tr("Open navigation menu"));
    button->setAccessibleName(QObject::tr("Open navigation menu"));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(40, 40);
    return button;
}

HeaderNavButton* makeHeaderButton(NavigationGlyph glyph, const QString& label, const char* route,
                                  const char* objectName) {
    auto* button = new HeaderNavButton(navigationIcon(glyph), label, route);
    button->setObjectName(QString::fromLatin1(objectName));
    return button;
}

}  // namespace

MivorTopMenu::MivorTopMenu(const QString& title, const QString& helpText, RefreshFunction refresh, QWidget* parent)
    : QWidget(parent),
      m_drawerButton(makeDrawerButton()),
      m_title(new ScriptTitle(title)),
      m_refreshButton(new RefreshButton(std::move(refresh))),
      m_helpButton(new HelpButton(helpText)) {
    setObjectName(QStringLiteral("topMenu"));
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_drawerButton, &QToolButton::clicked, this, &MivorTopMenu::drawerRequested);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(0);
    row->addWidget(m_drawerButton);
    row->addWidget(makeHeaderButton(NavigationGlyph::addCircleOutline, tr("Add phrase"), "/add", "navAdd"));
    row->addWidget(makeHeaderButton(NavigationGlyph::repeat, tr("Repeat"), "/repeat", "navRepeat"));
    row->addWidget(makeHeaderButton(NavigationGlyph::voiceOver, tr("Practice"), "/practice", "navPractice"));
    row->addWidget(m_title, 1);
    row->addWidget(m_refreshButton);
    row->addWidget(makeHeaderButton(NavigationGlyph::search, tr("Search"), "/search", "navSearch"));
    row->addWidget(m_helpButton);
}

QString MivorTopMenu::title() const {
    return m_title->text();
}

HeaderNavButton* MivorTopMenu::headerButton(const std::string& route) const {
    for (auto* button : findChildren<HeaderNavButton*>()) {
        if (button->route() == route) {
            return button;
        }
    }
    return nullptr;
}

QSize MivorTopMenu::sizeHint() const {
    return QSize(QWidget::sizeHint().width(), kHeight);
}

}  // namespace mivor::ui
