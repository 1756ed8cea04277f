/*
 * Builds the grep result widgets: helpers turn a matched line and its match offsets into escaped,
 * highlighted rich text, GrepListSearchResults lays out the summary and the grouping switch, and
 * GrepCards makes one framed label per article or per distinct line. A line is first trimmed of
 * leading white space with its matches shifted, then grepLineSpans cuts it into plain and
 * highlighted spans, and spansMarkup turns those into HTML. A card's markup is a function of the
 * palette, run again on each palette change. Its links are short codes ("t", "l<i>", "a<i>") that
 * the card's handler decodes with linkIndex before calling the navigate callback.
 */
#include "ui/search/grep_search_results.h"

#include "core/white_space.h"
#include "ui/common/guarded_start.h"
#include "ui/common/palette_follower.h"

#include <QColor>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace mivor::ui {
namespace {

// Logger name handed to callGuarded for failures in the grouping and link callbacks.
constexpr const char* kGrepSearchResultsLogger = "mivor_search";
const char* const kGrepBlue = "#1565C0";
const char* const kGrepGreen = "#2E7D32";

// Escapes HTML special characters so service text shows as literal text inside the rich-text
// cards; the std::string overload decodes UTF-8 first.
QString escaped(const QString& text) {
    return text.toHtmlEscaped();
}

QString escaped(const std::string& text) {
    return QString::fromStdString(text).toHtmlEscaped();
}

// A link's colour is written out: a label reads "inherit" as black.
QString spansMarkup(const std::vector<GrepLineSpan>& spans, const char* colour, const QString& link,
                    const QColor& plain) {
    // Highlighted spans get their own colour and plain spans none, so plain ones take the
    // surrounding colour: spans "ab" (plain) and "cd" (highlighted) in colour C give ab<span
    // style="color:C">cd</span>.
    QString html;
    for (const GrepLineSpan& span : spans) {
        if (span.highlighted) {
            html += QStringLiteral("<span style=\"color:%1\">%2</span>").arg(QString::fromLatin1(colour), escaped(span.text));
        } else {
            html += escaped(span.text);
        }
    }
    // Without a link the spans are returned bare; with one, the whole line becomes a single
    // anchor, coloured `plain` and not underlined, so it reads as ordinary text yet can be
    // clicked.
    if (link.isEmpty()) {
        return html;
    }
    return QStringLiteral("<a href=\"%1\" style=\"color:%2;text-decoration:none\">%3</a>")
        .arg(link, plain.name(), html);
}

// Reads a link made of the kind letter and a decimal index below `count`: "l3" with kind 'l' and
// count 5 writes 3 to `index` and returns the link. A wrong kind, a lone letter, a non-number or
// an index at or above count returns an empty string and leaves `index` unwritten, so callers
// treat a non-empty result as success.
QString linkIndex(const QString& link, QChar kind, std::size_t count, std::size_t* index) {
    if (link.size() < 2 || link.front() != kind) {
        return {};
    }
    bool ok = false;
    const qulonglong value = link.mid(1).toULongLong(&ok);
    if (!ok || value >= count) {
        return {};
    }
    *index = static_cast<std::size_t>(value);
    return link;
}

std::vector<dict::v1::GrepMatch> matchesOf(const dict::v1::GrepMatchedLine& line) {
    return {line.grep_matches().begin(), line.grep_matches().end()};
}

}  // namespace

TrimmedGrepLine trimGrepLineLeadingWhitespace(const QString& lineText, const std::vector<dict::v1::GrepMatch>& matches) {
    // A closing mark keeps the trim to the leading side.
    const std::string utf8 = lineText.toStdString();
    // trimWhiteSpace works on UTF-8 bytes, so the drop in byte length is the number of removed
    // leading bytes; the extra 1 accounts for the appended mark.
    const std::string trimmed = core::trimWhiteSpace(utf8 + "x");
    const std::size_t removedBytes = utf8.size() + 1 - trimmed.size();
    // Nothing was trimmed: the matches come back exactly as given, without dropping any.
    if (removedBytes == 0) {
        return {matches, lineText};
    }
    // Match offsets are UTF-16 units, so the removed byte prefix is decoded to count its units.
    // For "  ab", removed is 2 and the text becomes "ab"; a match 3..4 becomes 1..2, and a match
    // 0..2 becomes 0..0 and is dropped.
    const std::int64_t removed = QString::fromStdString(utf8.substr(0, removedBytes)).size();
    TrimmedGrepLine result;
    result.text = QString::fromStdString(trimmed.substr(0, trimmed.size() - 1));
    for (const dict::v1::GrepMatch& match : matches) {
        // A match that began inside the removed white space is clamped to start at 0.
        const std::int64_t start = std::max<std::int64_t>(static_cast<std::int64_t>(match.start()) - removed, 0);
        const std::int64_t end = std::max<std::int64_t>(static_cast<std::int64_t>(match.end()) - removed, 0);
        if (start < end) {
            dict::v1::GrepMatch shifted;
            shifted.set_start(static_cast<std::uint32_t>(start));
            shifted.set_end(static_cast<std::uint32_t>(end));
            result.matches.push_back(shifted);
        }
    }
    return result;
}

// Walks the trimmed line's matches in order, with the cursor `p` marking how far the text has been
// emitted. For "abcdef" with matches 1..3 and 2..5, the spans are "a", highlighted "bc",
// highlighted "de" (starting at 3, where the first match ended) and "f".
std::vector<GrepLineSpan> grepLineSpans(const QString& lineText, const std::vector<dict::v1::GrepMatch>& matches) {
    const TrimmedGrepLine line = trimGrepLineLeadingWhitespace(lineText, matches);
    const QString& text = line.text;
    const std::int64_t length = text.size();
    std::vector<GrepLineSpan> spans;
    // Without matches, the whole trimmed text is one plain span, even when it is empty.
    if (line.matches.empty()) {
        spans.push_back({text, false});
        return spans;
    }
    std::int64_t p = 0;
    for (const dict::v1::GrepMatch& match : line.matches) {
        const std::int64_t start = match.start();
        const std::int64_t end = match.end();
        // The gap before a match is emitted only when the match starts ahead of the cursor and
        // inside the text.
        if (p < start && start <= length) {
            spans.push_back({text.mid(static_cast<qsizetype>(p), static_cast<qsizetype>(start - p)), false});
            p = start;
        }
        const std::int64_t from = std::max(start, p);
        // A match lying wholly behind the cursor, an empty one, or one ending past the text is
        // skipped and leaves the cursor where it was.
        if (from >= end || end > length) {
            continue;
        }
        spans.push_back({text.mid(static_cast<qsizetype>(from), static_cast<qsizetype>(end - from)), true});
        p = end;
    }
    if (p < length) {
        spans.push_back({text.mid(static_cast<qsizetype>(p)), false});
    }
    return spans;
}

// The total counts matched lines over all articles, repeats included, while `uniqueLines` comes
// from the caller. Each noun is singular only for a count of exactly 1.
QString grepSummaryText(const dict::v1::GrepResponse& response, std::size_t uniqueLines) {
    std::size_t total = 0;
    for (const dict::v1::GrepArticle& article : response.grep_articles()) {
        total += static_cast<std::size_t>(article.grep_matched_lines_size());
    }
    const auto articles = static_cast<std::size_t>(response.grep_articles_size());
    return QStringLiteral("%1 %2 (%3 unique) found in %4 %5")
        .arg(total)
        .arg(total == 1 ? QStringLiteral("matched line") : QStringLiteral("matched lines"))
        .arg(uniqueLines)
        .arg(articles)
        .arg(articles == 1 ? QStringLiteral("article") : QStringLiteral("articles"));
}

// --- Header ------------------------------------------------------------------------

GrepListSearchResults::GrepListSearchResults(std::vector<app::GrepMatchGroup> matchGroups,
                                             dict::v1::GrepResponse response, GrepGrouping grouping,
                                             std::function<void(GrepGrouping)> onGroupingChanged, bool isLoading,
                                             QWidget* parent)
    : SearchResults(parent),
      m_matchGroups(std::move(matchGroups)),
      m_response(std::move(response)),
      m_grouping(grouping),
      m_onGroupingChanged(std::move(onGroupingChanged)) {
    setObjectName(QStringLiteral("grep_list_results"));
    setLoading(isLoading);
    rebuildContent();
}

void GrepListSearchResults::buildContent(QWidget* host) {
    auto* column = new QVBoxLayout(host);
    column->setContentsMargins(12, 4, 12, 4);
    column->setSpacing(8);
    // With no groups, only this label is built, without the grouping switch.
    if (m_matchGroups.empty()) {
        m_summary = new QLabel(QStringLiteral("No matches found"), host);
        m_summary->setObjectName(QStringLiteral("grep_summary"));
        column->addWidget(m_summary);
        return;
    }
    // The number of match groups is the unique-line count shown in the summary.
    m_summary = new QLabel(grepSummaryText(m_response, m_matchGroups.size()), host);
    m_summary->setObjectName(QStringLiteral("grep_summary"));
    column->addWidget(m_summary);
    auto* switchRow = new QWidget(host);
    switchRow->setToolTip(QStringLiteral("Group results by match or by article"));
    auto* row = new QHBoxLayout(switchRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // Captures by reference because it runs only within this method; the click handler inside
    // captures `grouping` by value because it runs later.
    const auto addChoice = [&](const QString& label, const char* name, GrepGrouping grouping) {
        auto* button = new QPushButton(label, switchRow);
        button->setObjectName(QString::fromLatin1(name));
        // The current grouping's button is checked and raised and the other is flat, which marks
        // the active grouping.
        button->setFlat(grouping != m_grouping);
        button->setCheckable(true);
        button->setChecked(grouping == m_grouping);
        button->setCursor(Qt::PointingHandCursor);
        connect(button, &QPushButton::clicked, this, [this, grouping] {
            if (m_onGroupingChanged) {
                callGuarded([this, grouping] { m_onGroupingChanged(grouping); }, kGrepSearchResultsLogger,
                            "Grouping failed");
            }
        });
        row->addWidget(button);
    };
    addChoice(QStringLiteral("By match"), "grep_by_match", GrepGrouping::byMatch);
    addChoice(QStringLiteral("By article"), "grep_by_article", GrepGrouping::byArticle);
    row->addStretch(1);
    column->addWidget(switchRow);
}

// --- Cards ---------------------------------------------------------------------------

GrepCards::GrepCards(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("grep_cards"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 0, 8, 0);
    column->setSpacing(6);
}

QLabel* GrepCards::addCard(CardMarkup markup, std::function<void(const QString&)> onLink) {
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::StyledPanel);
    auto* inner = new QVBoxLayout(frame);
    inner->setContentsMargins(10, 8, 10, 8);
    auto* label = new QLabel(frame);
    label->setObjectName(QStringLiteral("grep_card"));
    // Rich text of escaped service texts only; links are handled here, no
    // resource is ever loaded.
    label->setTextFormat(Qt::RichText);
    label->setOpenExternalLinks(false);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    // A label writes the colours into the text when it reads it (a link's
    // too, from the palette of that moment), so each change of theme gives
    // it the text again.
    followPalette(*label, [label, markup = std::move(markup)](const QPalette& colours) {
        label->setText(markup(colours));
    });
    // The link handler captures the card's index rather than the callback itself. This works
    // because m_links and m_cards grow together, so a click and activate() reach the same stored
    // function.
    const std::size_t index = m_links.size();
    m_links.push_back(std::move(onLink));
    connect(label, &QLabel::linkActivated, this, [this, index](const QString& link) { activate(index, link); });
    inner->addWidget(label);
    layout()->addWidget(frame);
    m_cards.push_back(label);
    return label;
}

// An index past the cards or an empty callback does nothing; otherwise the card's handler runs
// through callGuarded with this file's logger.
void GrepCards::activate(std::size_t card, const QString& link) const {
    if (card >= m_links.size() || !m_links[card]) {
        return;
    }
    callGuarded([&] { m_links[card](link); }, kGrepSearchResultsLogger, "Opening the article failed");
}

// One card per article. The markup lambda copies the article, so the card can render again on a
// palette change after `articles` is gone.
GrepCards* GrepCards::byArticle(const std::vector<dict::v1::GrepArticle>& articles, const std::string& dictionaryUuid,
                                GrepNavigate onNavigate, QWidget* parent) {
    auto* cards = new GrepCards(parent);
    for (const dict::v1::GrepArticle& article : articles) {
        const auto markup = [article](const QPalette& colours) {
            // The title is a bold blue link "t"; the card is pre-wrap, so runs of white space
            // inside lines are kept.
            QString html = QStringLiteral(
                               "<div style=\"white-space:pre-wrap\"><a href=\"t\" style=\"color:%1;"
                               "font-weight:bold;text-decoration:none\">%2</a>")
                               .arg(QString::fromLatin1(kGrepBlue), escaped(article.title()));
            for (int i = 0; i < article.grep_matched_lines_size(); ++i) {
                const dict::v1::GrepMatchedLine& line = article.grep_matched_lines(i);
                html += QStringLiteral("<br>");
                // Each matched line is a link "l<i>", where i is its index among the article's
                // matched lines, drawn in the window text colour with its matches in blue.
                html += spansMarkup(
                    grepLineSpans(QString::fromStdString(line.line_text()), matchesOf(line)),
                    kGrepBlue, QStringLiteral("l%1").arg(i), colours.color(QPalette::WindowText));
            }
            return html + QStringLiteral("</div>");
        };
        // Decodes the clicked link: "t" opens the article at its title with an empty line, "l<i>"
        // with i in range opens it at that line's untrimmed text, and any other link does nothing.
        cards->addCard(markup, [article, dictionaryUuid, onNavigate](const QString& link) {
            if (!onNavigate) {
                return;
            }
            if (link == QStringLiteral("t")) {
                onNavigate(dictionaryUuid, article.article_uuid(), article.title(), std::string());
                return;
            }
            std::size_t index = 0;
            if (!linkIndex(link, QLatin1Char('l'), static_cast<std::size_t>(article.grep_matched_lines_size()), &index)
                     .isEmpty()) {
                onNavigate(dictionaryUuid, article.article_uuid(), article.title(),
                           article.grep_matched_lines(static_cast<int>(index)).line_text());
            }
        });
    }
    return cards;
}

// One card per match group: the line with its matches in green and no link, a grey count of its
// articles, then each article's title as a link "a<i>" in the palette's link colour.
GrepCards* GrepCards::byMatch(const std::vector<app::GrepMatchGroup>& groups, const std::string& dictionaryUuid,
                              GrepNavigate onNavigate, QWidget* parent) {
    auto* cards = new GrepCards(parent);
    for (const app::GrepMatchGroup& group : groups) {
        const auto markup = [group](const QPalette& colours) {
            QString html = QStringLiteral("<div style=\"white-space:pre-wrap\">");
            html +=
                spansMarkup(grepLineSpans(QString::fromStdString(group.lineText), group.matches),
                            kGrepGreen, {}, colours.color(QPalette::WindowText));
            html += QStringLiteral("<br><span style=\"font-size:12px;color:#808080\">%1 %2:</span>")
                        .arg(group.articles.size())
                        .arg(group.articles.size() == 1 ? QStringLiteral("article")
                                                        : QStringLiteral("articles"));
            for (std::size_t i = 0; i < group.articles.size(); ++i) {
                html += QStringLiteral("<br><a href=\"a%1\" style=\"color:%2\">%3</a>")
                            .arg(i)
                            .arg(colours.color(QPalette::Link).name(),
                                 escaped(group.articles[i].title));
            }
            return html + QStringLiteral("</div>");
        };
        // Copies the group's articles so the handler outlives `groups`; an "a<i>" link with i in
        // range opens that article with an empty line text.
        cards->addCard(markup, [articles = group.articles, dictionaryUuid,
                                onNavigate](const QString& link) {
            std::size_t index = 0;
            if (onNavigate && !linkIndex(link, QLatin1Char('a'), articles.size(), &index).isEmpty()) {
                onNavigate(dictionaryUuid, articles[index].articleId, articles[index].title, std::string());
            }
        });
    }
    return cards;
}

}  // namespace mivor::ui
