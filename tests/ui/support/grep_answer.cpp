/*
 * Builds a worker's grep answer for one article by searching every body line for `query` here. The
 * protobuf grep response and the worker's match groups and sorted article list are filled from the
 * same matched lines, so the three views agree.
 */
#include "grep_answer.h"

#include <QStringList>

#include <cstdint>
#include <vector>

namespace mivor::test {

app::DictGrepResponse grepOfOneArticle(const GreppedArticle& article, const QString& query) {
    dict::v1::GrepArticle grepped;
    grepped.set_article_uuid(article.articleUuid);
    grepped.set_title(article.title);
    std::vector<app::GrepMatchGroup> groups;
    const QStringList lines = article.body.split(QLatin1Char('\n'));
    for (qsizetype n = 0; n < lines.size(); ++n) {
        dict::v1::GrepMatchedLine matched;
        // Line numbers are zero-based indexes into the split body.
        matched.set_line_number(static_cast<std::uint32_t>(n));
        matched.set_line_text(lines[n].toStdString());
        // The search resumes after the end of each match, so matches never overlap: "aa" in "aaaa"
        // is found at 0 and 2.
        for (qsizetype at = lines[n].indexOf(query); at >= 0;
             at = lines[n].indexOf(query, at + query.size())) {
            auto* match = matched.add_grep_matches();
            match->set_start(static_cast<std::uint32_t>(at));
            match->set_end(static_cast<std::uint32_t>(at + query.size()));
        }
        // Lines without a match are left out of both the article and the groups.
        if (matched.grep_matches_size() == 0) {
            continue;
        }
        *grepped.add_grep_matched_lines() = matched;
        // Each group holds the line's text, its matches and a single reference to this article.
        groups.push_back({matched.line_text(),
                          {matched.grep_matches().begin(), matched.grep_matches().end()},
                          {{article.articleUuid, article.title}}});
    }
    app::DictGrepResponse answer;
    answer.success = true;
    answer.grepResponse.emplace();
    answer.grepResponse->set_dictionary_uuid(article.dictionaryUuid);
    answer.grepResponse->set_query(query.toStdString());
    *answer.grepResponse->add_grep_articles() = grepped;
    answer.matchGroups = groups;
    answer.sortedGrepArticles = std::vector<dict::v1::GrepArticle>{grepped};
    return answer;
}

}  // namespace mivor::test
