#pragma once

// A phrase shown bold and centred at the largest size that fits (FittedText),
// selectable inside a selection area, and, with look-up on, answering a
// mouse pointer that rests 500 ms on it with the word under it: the on-word
// callback receives the whole text and the word's look-up key ("" when the
// pointer rests on no word); without a callback a placeholder dialog shows
// the key. Interface thread only.

#include "ui/common/fitted_text.h"

#include <QDialog>
#include <QPointF>
#include <QPointer>

#include <chrono>
#include <functional>
#include <optional>



namespace mivor::ui {

class SelectablePhraseText : public FittedText {
    Q_OBJECT

public:
    using OnWord = std::function<void(const QString& text, const QString& word)>;

    static constexpr std::chrono::milliseconds kHoverDelay{500};

    // `timers` (tests) drives the hover and resize timers; null: real ones.
    SelectablePhraseText(const QString& text, double maxFontSize, std::optional<QColor> colour,
                         bool lookup, OnWord onWord = {}, QWidget* parent = nullptr,
                         UiTimerFactory* timers = nullptr);
    ~SelectablePhraseText() override;

    bool lookupEnabled() const { return m_lookup; }
    void setLookupEnabled(bool lookup);
    void setOnWord(OnWord onWord) { m_onWord = std::move(onWord); }

    bool isLookupPending() const { return m_pending; }

    // The placeholder dialog while it is open (objectName
    // "dictionaryStubDialog"), else null.
    QDialog* placeholderDialog() const { return m_dialog; }

protected:
    void textChangedHook() override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void cancelLookup();
    void onHoverTimeout();
    void showPlaceholder(const QString& key);

    bool m_lookup;
    OnWord m_onWord;
    std::unique_ptr<UiTimer> m_hoverTimer;
    QPointF m_hoverPosition;
    bool m_pending = false;
    QPointer<QDialog> m_dialog;
};

}  // namespace mivor::ui
