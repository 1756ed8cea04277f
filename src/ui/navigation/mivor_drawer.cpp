// The drawer is a child of the screen that covers it whole while open: a
// scrim that closes the drawer when pressed, and the panel on the left. The
// tiles are small buttons of their own (icon and label, the label ignoring
// the mouse so the whole row is one target).

#include "ui/navigation/mivor_drawer.h"

#include "core/app_logger.h"
#include "core/config.h"
#include "ui/common/fitted_text.h"
#include "ui/common/focus_mark.h"
#include "ui/common/guarded_start.h"
#include "ui/common/tab_round.h"
#include "ui/controllers/settings_controller.h"
#include "ui/foundation/app_globals.h"
#include "ui/foundation/mivor_app_scope.h"
#include "ui/foundation/route_table.h"
#include "ui/foundation/screen_action.h"
#include "ui/foundation/top_page_watch.h"
#include "ui/navigation/navigation_actions.h"
#include "ui/navigation/navigation_icons.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

namespace mivor::ui {
namespace {

constexpr const char* kMivorDrawerLogger = "MivorDrawer";
constexpr const char* kNightModeNotSaved = "Failed to save night mode: ";
constexpr int kTileHeight = 48;
constexpr int kDrawerIconSize = 24;
// The drawer never covers the whole width: a strip of the screen stays
// visible to close it.
constexpr int kMinimumVisibleStrip = 56;

void logDrawerWarning(const std::string& text) noexcept {
    try {
        core::AppLogger::instance(kMivorDrawerLogger).warning(text);
    } catch (...) {
        // Logging never fails the caller.
    }
}

// An icon drawn with the palette of the moment (the navigation icons follow
// the theme).
class TileIcon final : public QWidget {
public:
    explicit TileIcon(QIcon icon, QWidget* parent = nullptr) : QWidget(parent), m_icon(std::move(icon)) {
        setFixedSize(kDrawerIconSize, kDrawerIconSize);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void setIcon(QIcon icon) {
        m_icon = std::move(icon);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        m_icon.paint(&painter, rect());
    }

private:
    QIcon m_icon;
};

// One row of the drawer: an icon and a label; the whole row is the button.
class DrawerTile final : public QAbstractButton {
public:
    DrawerTile(const QIcon& icon, QWidget* label, QWidget* parent = nullptr)
        : QAbstractButton(parent), m_icon(new TileIcon(icon)) {
        // Tab reaches it; a click does not take the focus.
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setMinimumHeight(kTileHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 0, 16, 0);
        row->setSpacing(32);
        row->addWidget(m_icon, 0, Qt::AlignVCenter);
        row->addWidget(label, 1, Qt::AlignVCenter);
    }

    void setIcon(const QIcon& icon) { m_icon->setIcon(icon); }

    QSize sizeHint() const override { return QSize(QAbstractButton::sizeHint().width(), kTileHeight); }

protected:
    void paintEvent(QPaintEvent*) override {
        const bool marked = showsFocusMark(*this);
        if (!underMouse() && !isDown() && !marked) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(8, 2, -8, -2);
        const QColor window = palette().color(QPalette::Window);
        if (underMouse() || isDown()) {
            painter.setPen(Qt::NoPen);
            QColor shade = palette().color(QPalette::WindowText);
            shade.setAlpha(isDown() ? 30 : 18);
            painter.setBrush(shade);
            painter.drawRoundedRect(box, 24, 24);
        }
        if (marked) {
            drawFocusMark(painter, box, palette(), window, window, FocusMarkShape::rounded, 24);
        }
    }

private:
    TileIcon* m_icon;
};

// The "Night mode" row: its label on the left, a switch on the right; the
// whole row toggles.
class SwitchTile final : public QAbstractButton {
public:
    explicit SwitchTile(const QString& label, QWidget* parent = nullptr) : QAbstractButton(parent) {
        setText(label);
        setAccessibleName(label);
        setCheckable(true);
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(kTileHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override { return QSize(200, kTileHeight); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF track(width() - 16 - kTrackWidth, (height() - kTrackHeight) / 2.0, kTrackWidth, kTrackHeight);
        painter.setPen(palette().color(QPalette::WindowText));
        // Plain text: drawText never reads markup.
        painter.drawText(QRectF(16, 0, track.left() - 24, height()), Qt::AlignLeft | Qt::AlignVCenter, text());

        const QColor accent = palette().color(QPalette::Highlight);
        const QColor outline = palette().color(QPalette::Mid);
        painter.setPen(isChecked() ? QPen(accent, 2) : QPen(outline, 2));
        painter.setBrush(isChecked() ? accent : palette().color(QPalette::Base));
        painter.drawRoundedRect(track.adjusted(1, 1, -1, -1), kTrackHeight / 2.0, kTrackHeight / 2.0);
        const double radius = isChecked() ? 12 : 8;
        const QPointF centre(isChecked() ? track.right() - kTrackHeight / 2.0 : track.left() + kTrackHeight / 2.0,
                             track.center().y());
        painter.setPen(Qt::NoPen);
        painter.setBrush(isChecked() ? palette().color(QPalette::HighlightedText) : outline);
        painter.drawEllipse(centre, radius, radius);
        if (showsFocusMark(*this)) {
            const QColor window = palette().color(QPalette::Window);
            drawFocusMark(painter, QRectF(rect()).adjusted(8, 2, -8, -2), palette(), window, window,
                          FocusMarkShape::rounded, 24);
        }
    }

private:
    static constexpr double kTrackWidth = 52;
    static constexpr double kTrackHeight = 32;
};

QLabel* drawerLabel(const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QFrame* divider() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

}  // namespace

QString websiteLinkLabel(const QString& url) {
    for (const QString& scheme : {QStringLiteral("https://"), QStringLiteral("http://")}) {
        if (url.startsWith(scheme, Qt::CaseSensitive)) {
            return url.mid(scheme.size());
        }
    }
    return url;
}

MivorDrawer::MivorDrawer(QWidget* parent)
    : QWidget(parent), m_panel(new QFrame(this)), m_websiteUrl(core::getStaticConfig().websiteUrl) {
    setObjectName(QStringLiteral("mivorDrawer"));
    // It holds the focus as it opens, but is no Tab stop: it would show
    // nothing. Tab goes round its controls (focusNextPrevChild).
    setFocusPolicy(Qt::ClickFocus);
    // Opened, it is what the user turned to: a press kept on the screen
    // below no longer acts.
    markCoversScreen(*this);
    m_panel->setObjectName(QStringLiteral("drawerPanel"));
    m_panel->setAutoFillBackground(true);
    m_panel->setBackgroundRole(QPalette::Window);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget;
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 8, 16, 8);
    headerRow->setSpacing(16);
    headerRow->addWidget(new TileIcon(navigationIcon(NavigationGlyph::menu)));
    QLabel* brand = drawerLabel(QStringLiteral("Mivor"));
    brand->setObjectName(QStringLiteral("drawerBrand"));
    QFont brandFont = brand->font();
    brandFont.setPixelSize(18);
    brandFont.setBold(true);
    brand->setFont(brandFont);
    headerRow->addWidget(brand, 1);
    column->addWidget(header);

    const auto addRouteTiles = [&](DrawerGroup group) {
        for (const RouteTableEntry& entry : kRouteTable) {
            if (entry.drawerGroup == group) {
                column->addWidget(
                    addTile(navigationIcon(entry.glyph), QString::fromUtf8(entry.title), std::string(entry.name)));
            }
        }
    };
    column->addWidget(divider());
    addRouteTiles(DrawerGroup::study);
    column->addWidget(divider());
    addRouteTiles(DrawerGroup::collection);
    column->addWidget(divider());

    m_nightSwitch = new SwitchTile(tr("Night mode"));
    m_nightSwitch->setObjectName(QStringLiteral("nightModeSwitch"));
    column->addWidget(m_nightSwitch);
    connect(m_nightSwitch, &QAbstractButton::clicked, this, [this](bool on) { onNightModeToggled(on); });

    addRouteTiles(DrawerGroup::settings);

    // The login tile: "Login", or the e-mail shrunk to one 20 px line.
    auto* loginLabel = new QWidget;
    auto* loginStack = new QHBoxLayout(loginLabel);
    loginStack->setContentsMargins(0, 0, 0, 0);
    QLabel* loginText = drawerLabel(QString::fromUtf8(routeEntry(TopRoute::login).title));
    loginText->setObjectName(QStringLiteral("loginText"));
    m_emailText = new FittedText(QString(), 16);
    m_emailText->setObjectName(QStringLiteral("loginEmail"));
    m_emailText->setMinFontSize(6);
    m_emailText->setFontWeight(QFont::Normal);
    m_emailText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_emailText->setFixedHeight(20);
    m_emailText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_emailText->setAttribute(Qt::WA_TransparentForMouseEvents);
    loginStack->addWidget(loginText);
    loginStack->addWidget(m_emailText, 1);
    const RouteTableEntry& login = routeEntry(TopRoute::login);
    const std::string loginRoute(login.name);
    auto* loginTile = new DrawerTile(navigationIcon(login.glyph), loginLabel);
    loginTile->setObjectName(QStringLiteral("drawerTile_") + QString::fromStdString(loginRoute).mid(1));
    loginTile->setAccessibleName(QString::fromUtf8(login.title));
    connect(loginTile, &QAbstractButton::clicked, this, [this, loginRoute] { activateTile(loginRoute); });
    m_tiles.emplace_back(loginRoute, loginTile);
    m_loginTile = loginTile;
    column->addWidget(loginTile);

    m_linkDivider = divider();
    column->addWidget(m_linkDivider);
    m_linkButton = new QPushButton;
    m_linkButton->setObjectName(QStringLiteral("websiteLink"));
    m_linkButton->setFlat(true);
    m_linkButton->setFocusPolicy(Qt::TabFocus);
    m_linkButton->setCursor(Qt::PointingHandCursor);
    connect(m_linkButton, &QPushButton::clicked, this, [this] {
        if (!m_websiteUrl || m_websiteUrl->empty()) {
            return;
        }
        const QString url = QString::fromStdString(*m_websiteUrl);
        callGuarded(
            [&] {
                if (m_linkOpener) {
                    m_linkOpener(url);
                } else {
                    QDesktopServices::openUrl(QUrl(url));
                }
            },
            kMivorDrawerLogger, "Opening the web site failed");
    });
    auto* linkRow = new QHBoxLayout;
    linkRow->addStretch(1);
    linkRow->addWidget(m_linkButton);
    linkRow->addStretch(1);
    column->addLayout(linkRow);
    column->addSpacing(10);
    column->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No Tab stop (it would show nothing); it scrolls each tile the
    // keyboard reaches into view.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidget(content);
    auto* panelLayout = new QVBoxLayout(m_panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(scroll);

    m_emailListener =
        loggedInEmail().addListener([this](const std::optional<std::string>& email) { followEmail(email); });
    m_themeListener = appThemeMode().addListener([this](ThemeMode) { followTheme(); });
    followEmail(loggedInEmail().value());
    followTheme();
    refreshLink();

    if (parent != nullptr) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
    hide();
}

MivorDrawer::~MivorDrawer() {
    loggedInEmail().removeListener(m_emailListener);
    appThemeMode().removeListener(m_themeListener);
}

QAbstractButton* MivorDrawer::addTile(const QIcon& icon, const QString& label, const std::string& route) {
    auto* tile = new DrawerTile(icon, drawerLabel(label));
    tile->setObjectName(QStringLiteral("drawerTile_") + QString::fromStdString(route).mid(1));
    tile->setAccessibleName(label);
    connect(tile, &QAbstractButton::clicked, this, [this, route] { activateTile(route); });
    m_tiles.emplace_back(route, tile);
    return tile;
}

QAbstractButton* MivorDrawer::tile(const std::string& route) const {
    const auto found =
        std::find_if(m_tiles.begin(), m_tiles.end(), [&route](const auto& entry) { return entry.first == route; });
    return found != m_tiles.end() ? found->second : nullptr;
}

void MivorDrawer::openDrawer() {
    if (QWidget* holder = parentWidget()) {
        setGeometry(holder->rect());
    }
    refreshLink();
    m_open = true;
    show();
    raise();
    setFocus(Qt::PopupFocusReason);
}

void MivorDrawer::closeDrawer() {
    if (!m_open) {
        return;
    }
    m_open = false;
    // Let go of the focus before hiding (the drawer's, or its list's after a
    // press on a tile): Qt would pass it on along the chain as if by Tab,
    // which selects the whole text of a field it lands on (on Login the
    // e-mail field, next after the drawer) and counts as a focus nobody
    // chose, so the screen took it back to its anchor. Nothing holds the
    // focus until the screen gives it back on drawerClosed.
    if (QWidget* focused = QApplication::focusWidget(); focused == this || isAncestorOf(focused)) {
        focused->clearFocus();
    }
    hide();
    emit drawerClosed();
}

void MivorDrawer::setWebsiteUrl(std::optional<std::string> url) {
    m_websiteUrl = std::move(url);
    refreshLink();
}

void MivorDrawer::setLinkOpener(LinkOpener opener) {
    m_linkOpener = std::move(opener);
}

void MivorDrawer::activateTile(const std::string& route) {
    // The route is read before anything closes.
    const std::optional<std::string> fromRoute = currentRouteNameOf(this);
    closeDrawer();
    navigateAfterFrameThenWakeUp(this, fromRoute, route);
}

void MivorDrawer::followEmail(const std::optional<std::string>& email) {
    const bool loggedIn = email.has_value();
    auto* loginTile = static_cast<DrawerTile*>(m_loginTile);
    loginTile->setIcon(navigationIcon(loggedIn ? NavigationGlyph::person : NavigationGlyph::login));
    if (auto* loginText = loginTile->findChild<QLabel*>(QStringLiteral("loginText"))) {
        loginText->setVisible(!loggedIn);
    }
    m_emailText->setText(loggedIn ? QString::fromStdString(*email) : QString());
    m_emailText->setVisible(loggedIn);
    loginTile->setAccessibleName(loggedIn ? QString::fromStdString(*email)
                                          : QString::fromUtf8(routeEntry(TopRoute::login).title));
}

void MivorDrawer::followTheme() {
    m_nightSwitch->setChecked(appThemeMode().value() == ThemeMode::dark);
}

void MivorDrawer::refreshLink() {
    const bool show = MivorAppScope::settingsControllerOf(this) != nullptr && m_websiteUrl && !m_websiteUrl->empty();
    if (show) {
        // A button reads "&" as a shortcut marker.
        QString label = websiteLinkLabel(QString::fromStdString(*m_websiteUrl));
        label.replace(QLatin1Char('&'), QStringLiteral("&&"));
        m_linkButton->setText(label);
        m_linkButton->setToolTip(QString::fromStdString(*m_websiteUrl));
    }
    m_linkDivider->setVisible(show);
    m_linkButton->setVisible(show);
}

void MivorDrawer::onNightModeToggled(bool on) {
    // The theme changes at once; storing it may fail without undoing it.
    appThemeMode().set(on ? ThemeMode::dark : ThemeMode::light);
    if (MivorAppScope::settingsControllerOf(this) == nullptr) {
        emit nightModeSaveFinished();
        return;
    }
    startGuarded(saveNightMode(on), kMivorDrawerLogger, "Failed to persist night mode preference");
}

QCoro::Task<void> MivorDrawer::saveNightMode(bool on) {
    QPointer<MivorDrawer> self(this);
    SettingsControllerImpl* settings = MivorAppScope::settingsControllerOf(this);
    std::optional<std::string> failure;
    try {
        if (settings != nullptr) {
            co_await settings->saveNightMode(on);
        }
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "unknown failure";
    }
    if (failure) {
        logDrawerWarning("Failed to persist night mode preference: " + *failure);
        // The theme stays switched, but the next start brings the old one
        // back: the user learns now that the choice was not kept. The bar
        // is the window's, so it is said even once the drawer is gone.
        showActionError(kNightModeNotSaved + *failure);
    }
    if (self) {
        emit nightModeSaveFinished();
    }
}

bool MivorDrawer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    }
    return QWidget::eventFilter(watched, event);
}

bool MivorDrawer::focusNextPrevChild(bool next) {
    if (!m_open) {
        return QWidget::focusNextPrevChild(next);
    }
    // The drawer's own stops, made top to bottom in their reading order.
    QWidget* target = focusRound(tabStopsWithin(*this), next);
    if (auto* scroll = m_panel->findChild<QScrollArea*>(); scroll != nullptr && target != nullptr) {
        scroll->ensureWidgetVisible(target);
    }
    return true;
}

// key: Escape, in keyPressEvent below, closes the drawer too.
void MivorDrawer::mousePressEvent(QMouseEvent* event) {
    if (!m_panel->geometry().contains(event->position().toPoint())) {
        closeDrawer();
    }
    event->accept();
}

void MivorDrawer::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        closeDrawer();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MivorDrawer::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refreshLink();
}

void MivorDrawer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int panelWidth = std::max(0, std::min(kPanelWidth, width() - kMinimumVisibleStrip));
    m_panel->setGeometry(0, 0, panelWidth, height());
}

void MivorDrawer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 138));
}

}  // namespace mivor::ui
