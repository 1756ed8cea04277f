#pragma once

// The grep result views of the search screen: the header with the counts
// and the grouping switch, and the cards of either grouping (one card per
// article, or one per distinct matched line). Each card is one rich text in
// which every service text is escaped, so a title or line reaches the
// screen as literal text, never as markup. Match offsets are UTF-16 code
// units and are checked against the text before any indexing. Interface
// thread only.

#include "application/workers/dto/dict_dto.h"
#include "protocol/messages/dict.pb.h"
#include "ui/controllers/search_history_model.h"
#include "ui/search/search_results.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QPalette;

namespace mivor::ui {

// Opens an article: dictionary uuid, article uuid, title, matched line
// text (empty for a title).
using GrepNavigate = std::function<void(const std::string&, const std::string&, const std::string&, const std::string&)>;

// A matched line without its leading white space, the matches shifted by
// the removed length (those left empty by the shift are dropped).
struct TrimmedGrepLine {
    std::vector<dict::v1::GrepMatch> matches;
    QString text;
};
TrimmedGrepLine trimGrepLineLeadingWhitespace(const QString& lineText, const std::vector<dict::v1::GrepMatch>& matches);

struct GrepLineSpan {
    QString text;
    bool highlighted = false;
    friend bool operator==(const GrepLineSpan&, const GrepLineSpan&) = default;
};
// The pieces of a trimmed line: plain text and highlighted matches. A match
// that is empty or ends beyond the text shows nothing, and no text is shown
// twice (a match overlapping the previous one is highlighted from where the
// previous one ended).
std::vector<GrepLineSpan> grepLineSpans(const QString& lineText, const std::vector<dict::v1::GrepMatch>& matches);

// "12 matched lines (5 unique) found in 3 articles".
QString grepSummaryText(const dict::v1::GrepResponse& response, std::size_t uniqueLines);

// The header: "No matches found", or the summary and the grouping switch.
class GrepListSearchResults : public SearchResults {
    Q_OBJECT

public:
    GrepListSearchResults(std::vector<app::GrepMatchGroup> matchGroups, dict::v1::GrepResponse response,
                          GrepGrouping grouping, std::function<void(GrepGrouping)> onGroupingChanged, bool isLoading,
                          QWidget* parent = nullptr);

    QLabel* summary() const { return m_summary; }

protected:
    void buildContent(QWidget* host) override;

private:
    std::vector<app::GrepMatchGroup> m_matchGroups;
    dict::v1::GrepResponse m_response;
    GrepGrouping m_grouping;
    std::function<void(GrepGrouping)> m_onGroupingChanged;
    QLabel* m_summary = nullptr;
};

// The cards of one grep answer in the given grouping; each card's label is
// named "grep_card".
class GrepCards : public QWidget {
    Q_OBJECT

public:
    // By article: the title, then each matched line (untrimmed text passed
    // to navigate).
    static GrepCards* byArticle(const std::vector<dict::v1::GrepArticle>& articles, const std::string& dictionaryUuid,
                                GrepNavigate onNavigate, QWidget* parent = nullptr);
    // By match: the line, the count line, then each article's title.
    static GrepCards* byMatch(const std::vector<app::GrepMatchGroup>& groups, const std::string& dictionaryUuid,
                              GrepNavigate onNavigate, QWidget* parent = nullptr);

    const std::vector<QLabel*>& cards() const { return m_cards; }
    // Runs the link of a card as a click on it would ("t", "l<i>", "a<i>").
    void activate(std::size_t card, const QString& link) const;

private:
    // A card's rich text in the colours of a palette.
    using CardMarkup = std::function<QString(const QPalette&)>;

    explicit GrepCards(QWidget* parent);
    QLabel* addCard(CardMarkup markup, std::function<void(const QString&)> onLink);

    std::vector<QLabel*> m_cards;
    std::vector<std::function<void(const QString&)>> m_links;
};

}  // namespace mivor::ui
