#include "ui/foundation/phrase_copy_actions.h"

#include "ui/common/guarded_start.h"
#include "ui/common/primary_clipboard.h"
#include "ui/foundation/screen_action.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <string>

namespace mivor::ui {
namespace {

QCoro::Task<void> copyThenConfirm(QString text, std::string notice) {
    co_await PrimaryClipboard::copyToAll(std::move(text));
    showActionInfo(notice);
}

// A failed copy is only logged: no notice claims a copy that did not happen.
void copyText(const std::string& text, std::string notice) {
    startGuarded(copyThenConfirm(QString::fromStdString(text), std::move(notice)), "main", "Copy failed");
}

}  // namespace

void copyPhraseContent(const db::Phrase& phrase) { copyText(phrase.content, "Content copied."); }

void copyPhraseCue(const db::Phrase& phrase) { copyText(phrase.cue, "Cue copied."); }

}  // namespace mivor::ui
