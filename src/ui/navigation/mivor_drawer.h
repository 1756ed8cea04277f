#pragma once

// The navigation drawer: a panel that slides over the left of the screen
// holding it, above a scrim. Top to bottom: "Mivor"; the tiles "Add
// phrase", "Repeat", "Practice", "Search"; "Decks", "Stats"; the "Night
// mode" switch, "Settings" and the login tile ("Login", or the logged-in
// e-mail shrunk to fit); and, when the settings are reachable and the web
// site is known, a link labelled without its "http(s)://". A tile closes the
// drawer, wakes the worker up and navigates after the next frame. The night
// switch changes the theme at once and then saves the choice (a failure is
// logged as "Failed to persist night mode preference: <error>" on
// "MivorDrawer"; the theme stays). The drawer finds the application's
// objects through MivorAppScope when it acts, so it may be built before its
// screen is placed. Interface thread only.

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QAbstractButton;
class QPushButton;
class QVariantAnimation;

namespace mivor::ui {

class FittedText;

// The web-site link's label: `url` without a leading "http://" or
// "https://" (lower case only).
QString websiteLinkLabel(const QString& url);

class MivorDrawer : public QWidget {
    Q_OBJECT

public:
    static constexpr int kPanelWidth = 304;

    // Opens a link in the user's browser; its result is ignored.
    using LinkOpener = std::function<void(const QString& url)>;

    // Covers `parent` (the screen) while open; hidden while closed.
    explicit MivorDrawer(QWidget* parent = nullptr);
    ~MivorDrawer() override;

    void openDrawer();
    void closeDrawer();
    bool isOpen() const noexcept { return m_open; }

    // The web-site link; default: the static configuration's. Absent or
    // empty hides the link.
    void setWebsiteUrl(std::optional<std::string> url);
    // Default: QDesktopServices::openUrl.
    void setLinkOpener(LinkOpener opener);

    // The panel with the tiles.
    QWidget* panel() const { return m_panel; }
    // The tile of a route (every route of the route table), or null.
    QAbstractButton* tile(const std::string& route) const;
    // The "Night mode" row: a checkable button drawn as a switch.
    QAbstractButton* nightModeSwitch() const { return m_nightSwitch; }
    // The link button; hidden unless shown as described above.
    QPushButton* linkButton() const { return m_linkButton; }
    // The login tile's e-mail text; hidden while logged out.
    FittedText* emailText() const { return m_emailText; }

    // What a tap on a route tile does (also the login tile).
    void activateTile(const std::string& route);

signals:
    void drawerClosed();
    // The night-mode save has completed, failed or not (for tests).
    void nightModeSaveFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // While open, Tab and Shift+Tab go round the drawer's own controls: the
    // screen under the scrim is out of reach, as it is for the pointer.
    bool focusNextPrevChild(bool next) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QAbstractButton* addTile(const QIcon& icon, const QString& label, const std::string& route);
    void followEmail(const std::optional<std::string>& email);
    void followTheme();
    void refreshLink();
    void onNightModeToggled(bool on);
    QCoro::Task<void> saveNightMode(bool on);

    QWidget* m_panel;
    std::vector<std::pair<std::string, QAbstractButton*>> m_tiles;
    QAbstractButton* m_nightSwitch;
    QAbstractButton* m_loginTile = nullptr;
    FittedText* m_emailText = nullptr;
    QWidget* m_linkDivider = nullptr;
    QPushButton* m_linkButton = nullptr;
    std::optional<std::string> m_websiteUrl;
    LinkOpener m_linkOpener;
    bool m_open = false;
    int m_emailListener = 0;
    int m_themeListener = 0;
};

}  // namespace mivor::ui
