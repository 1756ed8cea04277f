/*
 * Turns the value structs into dictionary messages field by field. An optional is copied only when
 * it is engaged, so an engaged false, zero or empty string still calls its setter while a
 * disengaged one leaves the field at its default. Repeated inputs are appended in the order given.
 */
#include "protocol/messages/dict_messages.h"

#include <utility>

namespace mivor::proto {

dict::v1::LookupRequest makeLookupRequest(const LookupRequestValues& values) {
    dict::v1::LookupRequest request;
    // An empty optional skips the setter, leaving dictionary_uuid unset;
    // std::optional<std::string>{""} still sets it to the empty string.
    if (values.dictionaryUuid) {
        request.set_dictionary_uuid(*values.dictionaryUuid);
    }
    for (const std::string& query : values.queries) {
        request.add_queries(query);
    }
    return request;
}

dict::v1::LookupByUuidRequest makeLookupByUuidRequest(const LookupByUuidRequestValues& values) {
    dict::v1::LookupByUuidRequest request;
    if (values.dictionaryUuid) {
        request.set_dictionary_uuid(*values.dictionaryUuid);
    }
    if (values.articleUuid) {
        request.set_article_uuid(*values.articleUuid);
    }
    return request;
}

dict::v1::GrepRequest makeGrepRequest(const GrepRequestValues& values) {
    dict::v1::GrepRequest request;
    if (values.dictionaryUuid) {
        request.set_dictionary_uuid(*values.dictionaryUuid);
    }
    if (values.query) {
        request.set_query(*values.query);
    }
    // This tests engagement, not the flag: std::optional<bool>{false} is engaged, so
    // set_case_sensitive(false) still runs.
    if (values.caseSensitive) {
        request.set_case_sensitive(*values.caseSensitive);
    }
    return request;
}

dict::v1::LanguagePair makeLanguagePair(const LanguagePairValues& values) {
    dict::v1::LanguagePair pair;
    if (values.sourceLanguage) {
        pair.set_source_language(*values.sourceLanguage);
    }
    if (values.targetLanguage) {
        pair.set_target_language(*values.targetLanguage);
    }
    return pair;
}

dict::v1::SupportedDictionariesRequest makeSupportedDictionariesRequest(
    std::vector<dict::v1::LanguagePair> pairs) {
    dict::v1::SupportedDictionariesRequest request;
    // The vector is taken by value, so each pair is moved into the request; a caller passing an
    // lvalue keeps its own copy intact.
    for (dict::v1::LanguagePair& pair : pairs) {
        *request.add_pairs() = std::move(pair);
    }
    return request;
}

dict::v1::Article makeArticle(const ArticleValues& values) {
    dict::v1::Article article;
    if (values.articleUuid) {
        article.set_article_uuid(*values.articleUuid);
    }
    if (values.title) {
        article.set_title(*values.title);
    }
    if (values.body) {
        article.set_body(*values.body);
    }
    return article;
}

dict::v1::GrepMatch makeGrepMatch(const GrepMatchValues& values) {
    dict::v1::GrepMatch match;
    // start and end are set independently; either may be present without the other.
    if (values.start) {
        match.set_start(*values.start);
    }
    if (values.end) {
        match.set_end(*values.end);
    }
    return match;
}

dict::v1::GrepMatchedLine makeGrepMatchedLine(const GrepMatchedLineValues& values) {
    dict::v1::GrepMatchedLine line;
    if (values.lineNumber) {
        line.set_line_number(*values.lineNumber);
    }
    if (values.lineText) {
        line.set_line_text(*values.lineText);
    }
    // Matches are copied one by one in input order; values is const, so they cannot be moved.
    for (const dict::v1::GrepMatch& match : values.grepMatches) {
        *line.add_grep_matches() = match;
    }
    return line;
}

}  // namespace mivor::proto
