#pragma once

// The outside web sources a text can be opened in (web search, translations
// per target language, encyclopedia, wiktionaries per target language,
// n-gram viewer), and the dialog that lists them and opens the chosen one in
// the user's browser. Links are built from the language table; the text is
// percent-encoded as a URI component. A link is opened only when it is a
// strict https URL to one of the fixed hosts. Interface thread only.

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace mivor::ui {

class BusyIndicator;

struct ExternalSourceLink {
    QString label;
    QString url;

    friend bool operator==(const ExternalSourceLink&, const ExternalSourceLink&) = default;
};

// The deck's languages the links are built from: its source language code
// (empty when none) and its target language codes.
struct ExternalSourceLanguages {
    std::string source;
    std::vector<std::string> targets;
};

// The text as a URI component: UTF-8, everything but A-Z a-z 0-9 - _ . ! ~
// * ' ( ) percent-encoded (a space is %20).
QString encodeUriComponent(const QString& text);

// The links for `text` from a deck in `sourceLanguage` learning
// `targetLanguages` (codes of the language table; unknown codes give fewer
// links): the web search; a translation per sorted target other than the
// source where both have a two-letter code; the encyclopedia; a wiktionary
// per sorted target that has an edition; the n-gram viewer for the
// languages it has a corpus of.
std::vector<ExternalSourceLink> buildExternalSourceLinks(const QString& text, const std::string& sourceLanguage,
                                                         const std::vector<std::string>& targetLanguages);

// True when `url` parses strictly as https to one of the fixed hosts, or to
// an encyclopedia or wiktionary edition of the language table.
bool isAllowedExternalUrl(const QString& url);

// Opens a URL outside the application; false (or a throw) when it could
// not.
using UrlOpener = std::function<bool(const QUrl&)>;

// QDesktopServices::openUrl.
bool openInBrowser(const QUrl& url);

// The dialog: the text (or "(empty query)" in italics when it is empty) as
// its title, the link labels as rows of a scrolling list (page keys scroll
// it, under the keyboard anchor "NavigateOnKeys(ExternalSourcesDialog)"),
// and "Close". A row opens its link through the opener; a refused link, a
// false or a throw shows "Could not open link" in the error bar. The dialog
// stays open either way.
//
// Opened before the deck's languages are known, the list shows a progress
// indicator instead of links: links built without the languages would be
// fewer and some would point at the wrong language's pages. The links are
// built once, when the languages come, and never change after that.
class ExternalSourcesDialog : public QDialog {
    Q_OBJECT

public:
    ExternalSourcesDialog(const QString& text, const std::string& sourceLanguage,
                          const std::vector<std::string>& targetLanguages, UrlOpener opener = openInBrowser,
                          QWidget* parent = nullptr);
    // `languages` absent: still to come (setLanguages).
    ExternalSourcesDialog(const QString& text, std::optional<ExternalSourceLanguages> languages,
                          UrlOpener opener = openInBrowser, QWidget* parent = nullptr);

    // Empty while the languages are still to come.
    const std::vector<ExternalSourceLink>& links() const { return m_links; }
    bool waitsForLanguages() const { return m_waiting; }
    // Builds the links from the languages that came and shows them; nothing
    // once they are built.
    void setLanguages(const ExternalSourceLanguages& languages);
    // Opens the link of row `index` as a tap on it does.
    void openLink(std::size_t index);

private:
    void showLinks();

    QString m_text;
    std::vector<ExternalSourceLink> m_links;
    UrlOpener m_opener;
    // Until the links are built.
    bool m_waiting = true;
    QVBoxLayout* m_rows = nullptr;
    QWidget* m_close = nullptr;
    BusyIndicator* m_loading = nullptr;
};

// Shows ExternalSourcesDialog over `context` (as a route of its navigator
// when it has one) and completes when it is closed.
QCoro::Task<void> showExternalSourcesDialog(QWidget* context, QString text, std::string sourceLanguage,
                                            std::vector<std::string> targetLanguages,
                                            UrlOpener opener = openInBrowser);
// The same for a dialog the caller made (to hand it the languages later);
// the dialog is deleted once closed.
QCoro::Task<void> showExternalSourcesDialog(QWidget* context, ExternalSourcesDialog* dialog);

}  // namespace mivor::ui
