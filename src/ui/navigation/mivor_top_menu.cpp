/*
 * Builds the top bar as a single horizontal row, drawer button first and help button last, and
 * fills in the header navigation buttons from the route table at the two slots on either side of
 * the title and refresh button. The drawer button only forwards its click as drawerRequested().
 * Each header button carries its route name, and headerButton() finds one again by scanning the
 * bar's HeaderNavButton children.
 */
#include "ui/navigation/mivor_top_menu.h"

#include "ui/foundation/opener_button.h"
#include "ui/foundation/route_table.h"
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
    // Tab focus only, so a click leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::TabFocus);
    button->setFixedSize(40, 40);
    // It only opens the drawer: the drawer's closing gives the focus back.
    markOpensOnly(*button);
    return button;
}

// The buttons of the routes in `slot`, named "nav" and the capitalised
// route name ("navAdd" for "/add").
void addHeaderButtons(QHBoxLayout* row, TopMenuSlot slot) {
    // Buttons are added in route-table order, so the table decides their order within each slot.
    for (const RouteTableEntry& entry : kRouteTable) {
        if (entry.topMenuSlot != slot) {
            continue;
        }
        // The route name begins with "/", which mid(1) drops: "/add" becomes "add", and the object
        // name below capitalises its first letter to give "navAdd".
        const QString name = QString::fromUtf8(entry.name.data(), static_cast<qsizetype>(entry.name.size())).mid(1);
        auto* button =
            new HeaderNavButton(navigationIcon(entry.glyph), QString::fromUtf8(entry.title), std::string(entry.name));
        button->setObjectName(QStringLiteral("nav") + name.left(1).toUpper() + name.mid(1));
        row->addWidget(button);
    }
}

}  // namespace

MivorTopMenu::MivorTopMenu(const QString& title, const QString& helpText, RefreshFunction refresh, QWidget* parent)
    : QWidget(parent),
      m_drawerButton(makeDrawerButton()),
      m_title(new ScriptTitle(title)),
      m_refreshButton(new RefreshButton(std::move(refresh))),
      m_helpButton(new HelpButton(helpText)) {
    setObjectName(QStringLiteral("topMenu"));
    // A fixed height with an expanding width keeps the bar at kHeight whatever space the parent
    // layout offers.
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_drawerButton, &QToolButton::clicked, this, &MivorTopMenu::drawerRequested);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(0);
    row->addWidget(m_drawerButton);
    addHeaderButtons(row, TopMenuSlot::beforeTitle);
    // A stretch factor of 1 gives the title all the spare width, which pushes the refresh, later
    // header and help buttons to the right edge.
    row->addWidget(m_title, 1);
    row->addWidget(m_refreshButton);
    addHeaderButtons(row, TopMenuSlot::afterRefresh);
    row->addWidget(m_helpButton);
}

QString MivorTopMenu::title() const {
    return m_title->text();
}

HeaderNavButton* MivorTopMenu::headerButton(const std::string& route) const {
    // A linear search over all HeaderNavButton descendants. The first one whose route matches
    // wins, and null comes back when none does.
    for (auto* button : findChildren<HeaderNavButton*>()) {
        if (button->route() == route) {
            return button;
        }
    }
    return nullptr;
}

QSize MivorTopMenu::sizeHint() const {
    // The width comes from the layout's own hint; the height is pinned to kHeight.
    return QSize(QWidget::sizeHint().width(), kHeight);
}

}  // namespace mivor::ui
