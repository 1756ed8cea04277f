/*
 * Copies each engaged optional into the matching field of a fresh message; a disengaged one leaves
 * its field untouched.
 */
#include "protocol/messages/service_messages.h"

namespace mivor::proto {

tts::v1::TtsRequest makeTtsRequest(const TtsRequestValues& values) {
    tts::v1::TtsRequest request;
    if (values.languageCode) {
        // The optional decides, not its value: an engaged empty string still reaches the setter.
        request.set_language_code(*values.languageCode);
    }
    if (values.text) {
        request.set_text(*values.text);
    }
    return request;
}

practice::v1::PhraseEntry makePhraseEntry(const PhraseEntryValues& values) {
    practice::v1::PhraseEntry entry;
    if (values.content) {
        entry.set_content(*values.content);
    }
    if (values.cue) {
        entry.set_cue(*values.cue);
    }
    return entry;
}

}  // namespace mivor::proto
