/*
 * Answers a look-up from the caches alone: the content's words are read with one clock reading,
 * and only the fully cached words are returned.
 */
#include "application/usecases/dict_cache_use_cases.h"

#include "core/word_tokenizer.h"

#include <utility>

namespace mivor::app {

std::vector<std::string> lookupWordsOf(const DictLookupInput& input) {
    if (input.splitIntoWords) {
        return core::splitPhraseIntoWords(input.content);
    }
    return {input.content};
}

DictLookupOutput DictCacheUseCases::lookupCacheOnly(const DictLookupInput& input) {
    // Keep, so this check never deletes an entry; missing words are simply left out.
    DictCacheEntries::CachedWords cached =
        m_cache.readWords(input.dictionaryUuid, lookupWordsOf(input), millisNow(m_database.clock()),
                          DictCacheEntries::IncompleteEntry::Keep);
    DictLookupOutput output;
    output.articlesByWord = std::move(cached.found);
    return output;
}

}  // namespace mivor::app
