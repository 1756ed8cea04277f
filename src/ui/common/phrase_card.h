#pragma once

// The card of one phrase in a list: the content (bold, when shown) above the
// cue, an optional grey subtitle, extra children under the text (such as the
// metrics section), an optional leading box and the caller's trailing
// controls. With showContent the card is a selection area of its own whose
// selections go to the primary selection; without it, its text belongs to
// the enclosing selection area. Interface thread.

#include "database/rows/phrase.h"

#include <QFont>
#include <QFrame>
#include <QMargins>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QHBoxLayout;
class QVBoxLayout;

namespace mivor::ui {

class SelectableText;
class SelectionArea;

struct PhraseCardFields {
    db::Phrase phrase;
    // Required: controls at the right end of the card.
    QWidget* trailing = nullptr;
    // A box at the left end, such as a 48-px checkbox while selecting.
    QWidget* leading = nullptr;
    // A click on the card outside its trailing controls (a drag selecting
    // text is none). A host that drops the card from it must use deleteLater.
    std::function<void()> onTap;
    QMargins margin;
    double borderRadius = 0;
    // Absent: 16 horizontal, 12 vertical.
    std::optional<QMargins> padding;
    std::optional<QString> subtitle;
    // Shown under the text, in order.
    std::vector<QWidget*> children;
    bool showContent = false;
    // With showContent: whether the card is a selection area of its own
    // (true) or its texts belong to the enclosing one, as without it.
    bool ownSelectionArea = true;
};

// What sets a card's height besides its texts, for measuring a card that is
// not made (a long list's rows): the font the card would have, the sizes
// of its trailing controls and leading box, and its children's height at
// the width of the text column.
struct PhraseCardBoxes {
    QFont font;
    QSize trailing;
    std::optional<QSize> leading;
    std::function<int(int columnWidth)> childrenHeight;
};

// The height of the card `fields` describe (its widgets are not looked at)
// at `width`, as the card lays itself out, without making it.
int measurePhraseCard(const PhraseCardFields& fields, const PhraseCardBoxes& boxes, int width);

class PhraseCard : public QWidget {
    Q_OBJECT

public:
    // The widgets in fields become children of the card. Throws ArgumentError
    // (trailing) when trailing is null.
    explicit PhraseCard(PhraseCardFields fields, QWidget* parent = nullptr);

    const db::Phrase& phrase() const { return m_fields.phrase; }

    // Setters for a card that changes in place (a list row shows another
    // item): each shows the new value at once. A widget that leaves the card
    // (the old leading box, children not given again) is deleted later.
    void setPhrase(db::Phrase phrase);
    void setSubtitle(std::optional<QString> subtitle);
    void setLeading(QWidget* leading);
    void setChildren(std::vector<QWidget*> children);
    void setOnTap(std::function<void()> onTap);

    // The texts; null when not shown.
    SelectableText* contentText() const { return m_content; }
    SelectableText* cueText() const { return m_cue; }
    SelectableText* subtitleText() const { return m_subtitle; }
    // The card's own selection area; null without showContent.
    SelectionArea* selectionArea() const { return m_selectionArea; }
    // The card's frame: its Tab stop while it has a tap.
    QWidget* tabStop() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyTexts();
    // Makes the card a Tab stop while it has a tap, and marks it so.
    void followTap();
    void watchForTaps(QWidget* widget);
    bool isInTrailing(const QWidget* widget) const;

    PhraseCardFields m_fields;
    QFrame* m_frame = nullptr;
    QVBoxLayout* m_column = nullptr;
    QHBoxLayout* m_row = nullptr;
    SelectableText* m_content = nullptr;
    SelectableText* m_cue = nullptr;
    SelectableText* m_subtitle = nullptr;
    SelectionArea* m_selectionArea = nullptr;
    // The press that may become a tap: its timestamp (one press reaches the
    // filter once per widget it propagates through) and where it happened.
    std::optional<quint64> m_pressTimestamp;
    QPointF m_pressPosition;
    std::optional<quint64> m_releaseTimestamp;
};

}  // namespace mivor::ui
