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
#include <string>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace mivor::ui {

struct ExternalSourceLink {
    QString label;
    QString url;

    friend bool operator==(const ExternalSourceLink&, const ExternalSourceLink&) = default;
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
class ExternalSourcesDialog : public QDialog {
    Q_OBJECT

public:
    ExternalSourcesDialog(const QString& text, const std::string& sourceLanguage,
                          const std::vector<std::string>& targetLanguages, UrlOpener opener = openInBrowser,
                          QWidget* parent = nullptr);

    const std::vector<ExternalSourceLink>& links() const { return m_links; }
    // Opens the link of row `index` as a tap on it does.
    void openLink(std::size_t index);

private:
    std::vector<ExternalSourceLink> m_links;
    UrlOpener m_opener;
};

// Shows ExternalSourcesDialog over `context` (as a route of its navigator
// when it has one) and completes when it is closed.
QCoro::Task<void> showExternalSourcesDialog(QWidget* context, QString text, std::string sourceLanguage,
                                            std::vector<std::string> targetLanguages,
                                            UrlOpener opener = openInBrowser);

}  // namespace mivor::ui
