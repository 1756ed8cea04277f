#pragma once

// The worker's answer to a dictionary grep over one article, made from the
// article's text, for screen tests that open an article from a grep.

#include "application/workers/dto/dict_dto.h"

#include <QString>

#include <string>

namespace mivor::test {

// One article of a dictionary, its body as lines split at "\n".
struct GreppedArticle {
    std::string dictionaryUuid;
    std::string articleUuid;
    std::string title;
    QString body;
};

// A successful grep of `query` in `article`: every line that holds it, with
// each place it is found (UTF-16 positions), one match group per line.
app::DictGrepResponse grepOfOneArticle(const GreppedArticle& article, const QString& query);

}  // namespace mivor::test
