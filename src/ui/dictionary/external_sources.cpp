/*
 * Builds the external web links for a query and shows them in a modal dialog.
 * buildExternalSourceLinks makes the links: a web search, one translation per target language, an
 * encyclopedia page, one wiktionary page per target, and an n-gram viewer page.
 * isAllowedExternalUrl checks each link against a fixed set of hosts before it is opened. The
 * dialog can start without languages and show only a busy indicator; setLanguages then turns it
 * into flat link rows. Each row's click goes through openLink, which checks the URL, calls the
 * opener and reports any failure. showExternalSourcesDialog shows the dialog as a route and
 * deletes it afterwards.
 */
#include "ui/dictionary/external_sources.h"

#include "core/app_logger.h"
#include "core/languages.h"
#include "ui/common/busy_indicator.h"
#include "ui/common/guarded_start.h"
#include "ui/common/primary_clipboard_selection_area.h"
#include "ui/common/scroll_controller.h"
#include "ui/common/selectable_text.h"
#include "ui/dictionary/external_source_hosts.h"
#include "ui/foundation/dialog_route.h"
#include "ui/foundation/navigate_on_keys.h"
#include "ui/foundation/notifiers.h"
#include "ui/foundation/return_key.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

namespace mivor::ui {
namespace {

// Logger name shared by the open-failure warnings and the guarded error notice.
constexpr const char* kExternalSourcesLogger = "mivor_search";
constexpr const char* kOpenFailed = "Could not open link";
// The progress indicator while the deck's languages are still to come.
constexpr int kLoadingSize = 24;
// The blue of link rows in both themes.
const QColor kLinkBlue(0x1E, 0x88, 0xE5);

// Maps a source language code to the viewer's corpus parameter. A source language missing from
// this map gets no Ngram Viewer link. The map is built once, on the first call.
const std::map<std::string_view, std::string_view>& ngramCorpusByLanguage() {
    static const std::map<std::string_view, std::string_view> corpora = {
        {"eng", "eng_us"}, {"fra", "fre"}, {"deu", "ger"}, {"spa", "spa"},
        {"ita", "ita"},    {"rus", "rus"}, {"zho", "chi_sim"}, {"heb", "heb"},
    };
    return corpora;
}

// Scans the language table in order; the first row with an equal code wins, and the result is null
// when no row matches.
const core::LanguageRow* findLanguage(const std::string& code) {
    for (const core::LanguageRow& row : core::languageTable()) {
        if (row.code == code) {
            return &row;
        }
    }
    return nullptr;
}

QString latin(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString https(const QString& host, const QString& pathAndQuery) {
    return QStringLiteral("https://") + host + pathAndQuery;
}

// Joins a language label and a domain into a host; for example, "de" and wikipedia.org give
// "de.wikipedia.org".
QString edition(std::string_view subdomain, const char* domain) {
    return latin(subdomain) + QLatin1Char('.') + QLatin1String(domain);
}

// The hosts a link may name: the fixed ones and every language edition.
const QSet<QString>& allowedHosts() {
    // Built once, on first use. Each row that has a subdomain adds both its encyclopedia host and
    // its wiktionary host, because buildExternalSourceLinks uses that same label for both. The
    // default edition is added on its own because an unknown source still links to it.
    static const QSet<QString> hosts = [] {
        QSet<QString> result = {QLatin1String(kWebSearchHost), QLatin1String(kTranslationHost),
                                QLatin1String(kNgramViewerHost),
                                edition(kDefaultEncyclopediaEdition, kEncyclopediaDomain)};
        for (const core::LanguageRow& row : core::languageTable()) {
            if (row.wiktionarySubdomain) {
                result.insert(edition(*row.wiktionarySubdomain, kEncyclopediaDomain));
                result.insert(edition(*row.wiktionarySubdomain, kWiktionaryDomain));
            }
        }
        return result;
    }();
    return hosts;
}

// Wrapped in callGuarded, which is given the logger name and the message to use if showing the
// error fails.
void reportOpenFailure() {
    callGuarded([] { ErrorNotifier::showError(kOpenFailed); }, kExternalSourcesLogger, "Showing an error failed");
}

}  // namespace

// Percent-encodes the UTF-8 form, leaving letters, digits, "-", ".", "_", "~" and the listed
// "!*'()" as they are; for example, "a b&c" becomes "a%20b%26c". The result is all ASCII, hence
// fromLatin1.
QString encodeUriComponent(const QString& text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text, "!~*'()"));
}

// Links come in this order: web search, translations, encyclopedia, wiktionaries, n-gram viewer.
// Targets are sorted by code first, so the order does not depend on the caller's order. Duplicate
// targets are kept and each gives its own links.
std::vector<ExternalSourceLink> buildExternalSourceLinks(const QString& text, const std::string& sourceLanguage,
                                                         const std::vector<std::string>& targetLanguages) {
    const QString q = encodeUriComponent(text);
    const core::LanguageRow* source = findLanguage(sourceLanguage);
    const QString sourceCode = QString::fromStdString(sourceLanguage);
    std::vector<std::string> targets = targetLanguages;
    std::sort(targets.begin(), targets.end());

    std::vector<ExternalSourceLink> links;
    links.push_back({QStringLiteral("Google Search"),
                     https(QLatin1String(kWebSearchHost), QStringLiteral("/search?q=") + q)});
    // A translation needs a short code on both sides. A target equal to the source is skipped, and
    // so is every target when the source has no row or no short code.
    for (const std::string& target : targets) {
        if (target == sourceLanguage) {
            continue;
        }
        const core::LanguageRow* row = findLanguage(target);
        if (source == nullptr || !source->shortCode || row == nullptr || !row->shortCode) {
            continue;
        }
        links.push_back({QStringLiteral("Google Translate (") + sourceCode + QStringLiteral(" → ") +
                             QString::fromStdString(target) + QLatin1Char(')'),
                         https(QLatin1String(kTranslationHost), QStringLiteral("/m?sl=") + latin(*source->shortCode) +
                                                                    QStringLiteral("&tl=") + latin(*row->shortCode) +
                                                                    QStringLiteral("&q=") + q)});
    }
    // Falls back to the default edition when the source has no row or no subdomain, so the
    // Wikipedia link is present whatever the source language.
    const std::string_view encyclopedia = source != nullptr && source->wiktionarySubdomain
                                              ? *source->wiktionarySubdomain
                                              : std::string_view(kDefaultEncyclopediaEdition);
    links.push_back({QStringLiteral("Wikipedia"),
                     https(edition(encyclopedia, kEncyclopediaDomain), QStringLiteral("/wiki/") + q)});
    // Unlike the translations, a target equal to the source is not skipped here; only a target
    // without a known row or a wiktionary subdomain is.
    for (const std::string& target : targets) {
        const core::LanguageRow* row = findLanguage(target);
        if (row == nullptr || !row->wiktionarySubdomain) {
            continue;
        }
        links.push_back({QStringLiteral("Wiktionary (") + sourceCode + QStringLiteral(" → ") +
                             QString::fromStdString(target) + QLatin1Char(')'),
                         https(edition(*row->wiktionarySubdomain, kWiktionaryDomain), QStringLiteral("/wiki/") + q)});
    }
    const auto corpus = ngramCorpusByLanguage().find(sourceLanguage);
    if (corpus != ngramCorpusByLanguage().end()) {
        links.push_back({QStringLiteral("Ngram Viewer"),
                         https(QLatin1String(kNgramViewerHost), QStringLiteral("/ngrams/graph?content=") + q +
                                                                    QStringLiteral("&corpus=") + latin(corpus->second))});
    }
    return links;
}

// A URL passes only if it parses in strict mode, uses https, has no user info, names no port and
// has a host in allowedHosts. port() is -1 only when no port is written, so even an explicit
// ":443" fails.
bool isAllowedExternalUrl(const QString& url) {
    const QUrl parsed = QUrl::fromEncoded(url.toUtf8(), QUrl::StrictMode);
    return parsed.isValid() && parsed.scheme() == QLatin1String("https") && parsed.userInfo().isEmpty() &&
           parsed.port() == -1 && allowedHosts().contains(parsed.host());
}

bool openInBrowser(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

ExternalSourcesDialog::ExternalSourcesDialog(const QString& text, const std::string& sourceLanguage,
                                             const std::vector<std::string>& targetLanguages, UrlOpener opener,
                                             QWidget* parent)
    : ExternalSourcesDialog(text, ExternalSourceLanguages{sourceLanguage, targetLanguages}, std::move(opener),
                            parent) {}

// Without languages the dialog shows only the busy indicator until setLanguages is called.
ExternalSourcesDialog::ExternalSourcesDialog(const QString& text, std::optional<ExternalSourceLanguages> languages,
                                             UrlOpener opener, QWidget* parent)
    : QDialog(parent), m_text(text), m_opener(std::move(opener)) {
    setObjectName(QStringLiteral("externalSourcesDialog"));
    // An empty query shows "(empty query)" instead, here and in the title below, where it is also
    // set in italics.
    setWindowTitle(text.isEmpty() ? QStringLiteral("(empty query)") : text);
    setModal(true);

    auto* title = new SelectableText(text.isEmpty() ? QStringLiteral("(empty query)") : text);
    title->setObjectName(QStringLiteral("externalSourcesTitle"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(22);
    titleFont.setItalic(text.isEmpty());
    title->setFont(titleFont);

    auto* list = new QWidget;
    m_rows = new QVBoxLayout(list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    m_loading = new BusyIndicator(list);
    m_loading->setObjectName(QStringLiteral("externalSourcesLoading"));
    m_loading->setFixedSize(kLoadingSize, kLoadingSize);
    m_loading->setStrokeWidth(2);
    m_rows->addWidget(m_loading, 0, Qt::AlignLeft);
    // The stretch keeps the rows at the top; showLinks inserts the rows between the indicator and
    // this stretch.
    m_rows->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("externalSourcesScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The links are the stops of the keyboard; the view, which would show
    // nothing with the focus, is none.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidget(list);

    auto* column = new QWidget;
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(16);
    columnLayout->addWidget(title);
    columnLayout->addWidget(scroll, 1);

    auto* scrollController = new ScrollController(this);
    scrollController->attach(scroll);
    auto* area = new NavigateOnKeys(scrollController, new PrimaryClipboardSelectionArea(column), nullptr,
                                    QStringLiteral("ExternalSourcesDialog"));

    auto* buttons = new QDialogButtonBox;
    QPushButton* close = buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setAutoDefault(false);
    closesDialogAtReturn(*close);
    m_close = close;
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(16);
    layout->addWidget(area, 1);
    layout->addWidget(buttons);
    resize(420, 480);
    if (languages) {
        setLanguages(*languages);
    }
}

void ExternalSourcesDialog::setLanguages(const ExternalSourceLanguages& languages) {
    // Runs only while m_waiting is set, and clears it, so any later call leaves the rows already
    // shown unchanged.
    if (!m_waiting) {
        return;
    }
    m_links = buildExternalSourceLinks(m_text, languages.source, languages.targets);
    m_waiting = false;
    showLinks();
}

void ExternalSourcesDialog::showLinks() {
    m_loading->hide();
    // Before the stretch, which keeps the rows at the top.
    int at = m_rows->indexOf(m_loading) + 1;
    for (std::size_t i = 0; i < m_links.size(); ++i) {
        auto* row = new QPushButton(m_links[i].label);
        row->setObjectName(QStringLiteral("externalSourceLink"));
        row->setFlat(true);
        row->setCursor(Qt::PointingHandCursor);
        // The side padding keeps the letters clear of the focus ring, 3 px
        // in from the edge and 2 px wide.
        row->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 10px 10px; color: %1; }")
                               .arg(kLinkBlue.name()));
        // The index is captured by value; openLink checks it against m_links again, so an index
        // out of range does nothing.
        connect(row, &QPushButton::clicked, this, [this, i] { openLink(i); });
        m_rows->insertWidget(at++, row);
        // Made after "Close", yet read before it.
        QWidget::setTabOrder(row, m_close);
    }
}

// The link is opened only if its URL passes isAllowedExternalUrl and an opener is set, and the URL
// is parsed again with the same strict mode. The error notice is shown unless the opener returns
// true. That covers a rejected URL, a missing opener, a false result and a thrown exception, which
// is also logged.
void ExternalSourcesDialog::openLink(std::size_t index) {
    if (index >= m_links.size()) {
        return;
    }
    const QString& url = m_links[index].url;
    bool opened = false;
    if (isAllowedExternalUrl(url) && m_opener) {
        try {
            opened = m_opener(QUrl::fromEncoded(url.toUtf8(), QUrl::StrictMode));
        } catch (const std::exception& error) {
            core::AppLogger::instance(kExternalSourcesLogger)
                .warning(std::string("Opening a link failed: ") + error.what());
        } catch (...) {
            core::AppLogger::instance(kExternalSourcesLogger).warning("Opening a link failed");
        }
    }
    if (!opened) {
        reportOpenFailure();
    }
}

// The dialog's parent is the context's window, or no parent without a context; the overload below
// deletes the dialog once it is closed.
QCoro::Task<void> showExternalSourcesDialog(QWidget* context, QString text, std::string sourceLanguage,
                                            std::vector<std::string> targetLanguages, UrlOpener opener) {
    co_await showExternalSourcesDialog(
        context, new ExternalSourcesDialog(text, sourceLanguage, targetLanguages, std::move(opener),
                                           context != nullptr ? context->window() : nullptr));
}

QCoro::Task<void> showExternalSourcesDialog(QWidget* context, ExternalSourcesDialog* dialog) {
    // Held in a QPointer because the dialog may already be destroyed when the route finishes; it
    // is scheduled for deletion only if it still exists.
    QPointer<ExternalSourcesDialog> shown = dialog;
    co_await showDialogRoute(context, dialog, OutsideClick::ignored);
    if (shown) {
        shown->deleteLater();
    }
}

}  // namespace mivor::ui
