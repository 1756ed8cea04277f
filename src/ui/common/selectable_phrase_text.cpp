/*
 * Shows a phrase as bold, centred fitted text and, while look-up is on, finds the word under a
 * resting pointer: each button-free move records the position and restarts a hover timer, whose
 * timeout maps the position to a character offset and a look-up key. The word goes to onWord when
 * one is given, else to a placeholder dialog. Presses and moves are ignored so they reach the
 * selection area above.
 */
#include "ui/common/selectable_phrase_text.h"

#include "core/word_tokenizer.h"
#include "ui/common/guarded_start.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace mivor::ui {

SelectablePhraseText::SelectablePhraseText(const QString& text, double maxFontSize,
                                           std::optional<QColor> colour, bool lookup, OnWord onWord,
                                           QWidget* parent, UiTimerFactory* timers)
    : FittedText(text, maxFontSize, parent, timers),
      m_lookup(lookup),
      m_onWord(std::move(onWord)),
      m_hoverTimer((timers != nullptr ? *timers : systemUiTimerFactory()).createTimer()) {
    setFontWeight(QFont::Bold);
    setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    setTextColour(std::move(colour));
    // Mouse tracking delivers moves with no button held, the only moves that start a look-up.
    setMouseTracking(lookup);
}

SelectablePhraseText::~SelectablePhraseText() = default;

void SelectablePhraseText::setLookupEnabled(bool lookup) {
    m_lookup = lookup;
    setMouseTracking(lookup);
    if (!lookup) {
        cancelLookup();
    }
}

void SelectablePhraseText::textChangedHook() {
    FittedText::textChangedHook();
    // A pending look-up is dropped because its recorded position no longer maps onto the new text.
    cancelLookup();
}

void SelectablePhraseText::mouseMoveEvent(QMouseEvent* event) {
    if (m_lookup && event->buttons() == Qt::NoButton) {
        m_hoverPosition = event->position();
        m_pending = true;
        // Restarting on each move means the look-up fires only once the pointer has rested for
        // kHoverDelay.
        m_hoverTimer->start(kHoverDelay, [this] { onHoverTimeout(); });
    }
    // A drag across the text belongs to the selection area above.
    event->ignore();
}

// no key: a press only stops the hover look-up; the selection area above
// takes it.
void SelectablePhraseText::mousePressEvent(QMouseEvent* event) {
    cancelLookup();
    event->ignore();
}

void SelectablePhraseText::leaveEvent(QEvent* event) {
    cancelLookup();
    FittedText::leaveEvent(event);
}

void SelectablePhraseText::cancelLookup() {
    m_hoverTimer->stop();
    m_pending = false;
}

void SelectablePhraseText::onHoverTimeout() {
    // Guards against a timeout that arrives after a cancel.
    if (!m_pending) {
        return;
    }
    m_pending = false;
    const QString whole = text();
    const int offset = characterOffsetAt(m_hoverPosition);
    const auto key = core::wordLookupKeyAtOffset(whole.toStdString(), offset);
    // No key at the offset gives an empty word, which the placeholder shows as "(no word
    // detected)".
    const QString word = key ? QString::fromStdString(*key) : QString();
    if (m_onWord) {
        callGuarded([&] { m_onWord(whole, word); }, "SelectablePhraseText", "onWord failed");
        return;
    }
    showPlaceholder(word);
}

void SelectablePhraseText::showPlaceholder(const QString& key) {
    // At most one placeholder dialog is opened while m_dialog is set.
    if (m_dialog != nullptr) {
        return;
    }
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("dictionaryStubDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Dictionary (stub)"));
    auto* layout = new QVBoxLayout(dialog);
    auto* label = new QLabel(key.isEmpty() ? QStringLiteral("(no word detected)") : key, dialog);
    label->setObjectName(QStringLiteral("dictionaryStubText"));
    // PlainText keeps the word from being interpreted as rich text.
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* close = buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::AcceptRole);
    close->setObjectName(QStringLiteral("dictionaryStubClose"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    layout->addWidget(buttons);
    m_dialog = dialog;
    // open() shows the dialog window-modal and returns at once; WA_DeleteOnClose deletes it when
    // it closes.
    dialog->open();
}

}  // namespace mivor::ui
