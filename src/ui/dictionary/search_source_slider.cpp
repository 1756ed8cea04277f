/*
 * Builds a sideways-scrolling row of hand-painted source buttons from a SearchSourceSliderConfig
 * and forwards their presses to the config's handlers. SearchSourceSlider keeps the config and
 * rebuilds the whole row on construction and on every setConfig, replacing the old row widget and
 * refilling m_gear, m_deck, m_lookups and m_greps with the new buttons. Every button carries a
 * sourceKey property, which lets rebuild move keyboard focus to the matching button of the new row
 * and lets lookupButton find a dictionary's button. SourceButton paints its own outline, rounded
 * ends and highlight, then either leaves the face to a FittedText label or draws a centred icon or
 * text itself.
 */
#include "ui/dictionary/search_source_slider.h"

#include "ui/common/fitted_text.h"
#include "ui/common/focus_ring.h"
#include "ui/common/guarded_start.h"
#include "ui/foundation/app_theme.h"
#include "ui/foundation/opener_button.h"
#include "ui/navigation/navigation_icons.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextDocument>
#include <QVariant>

#include <algorithm>
#include <utility>

namespace mivor::ui {
namespace {

// Logger name handed to callGuarded, which reports a handler that fails under this name.
constexpr const char* kSearchSourceSliderLogger = "mivor_search";
// Gaps in pixels: gear to deck button, lookup to its grep button, and before each dictionary's
// pair.
constexpr int kGearGap = 3;
constexpr int kPairGap = 3;
constexpr int kDictionaryGap = 8;
constexpr int kGearIconSize = 18;
// The property naming what a button chooses ("deck", "gear", a
// dictionary's "lookup <uuid>" or "grep <uuid>"), the same in every row.
constexpr const char* kSourceKey = "sourceKey";
// Font size range the FittedText label may shrink or grow within, so long dictionary names stay
// readable down to 6.
constexpr double kLabelMinSize = 6;
constexpr double kLabelMaxSize = 16;

// QString::fromStdString reads the bytes as UTF-8, which is how the protocol strings are turned
// into text here.
QString fromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}

// A tool tip that names a dictionary: Qt guesses rich text in tool tips,
// so the text is converted to its plain-text form first.
QString plainToolTip(const QString& text) {
    // Qt::convertFromPlainText escapes markup characters, so a name such as "a<b" shows as
    // written; WhiteSpaceNormal lets the tool tip wrap at spaces.
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

}  // namespace

// Built from the dictionary's source_language and target_language fields as they stand; for "de"
// and "en" it gives "de → en".
QString dictionaryDirectionLabel(const dict::v1::Dictionary& dictionary) {
    return fromUtf8(dictionary.source_language()) + QStringLiteral(" → ") + fromUtf8(dictionary.target_language());
}

// Used for both the lookup and grep tool tips, so both name the same dictionary the same way.
QString dictionaryTooltipName(const dict::v1::Dictionary& dictionary) {
    return fromUtf8(dictionary.name()) + QStringLiteral(" (") + dictionaryDirectionLabel(dictionary) +
           QLatin1Char(')');
}

SourceButton::SourceButton(int width, bool roundLeft, bool roundRight, QWidget* parent)
    : QAbstractButton(parent), m_roundLeft(roundLeft), m_roundRight(roundRight) {
    // Height is always kButtonHeight (44) and the width is the caller's, so the row's total width
    // is the sum of its buttons and gaps.
    setFixedSize(width, SearchSourceSlider::kButtonHeight);
    setCursor(Qt::PointingHandCursor);
    // TabFocus: the keyboard can reach the button, but a mouse press does not take focus from the
    // search field.
    setFocusPolicy(Qt::TabFocus);
    // Its face is painted by hand and shows no focus of its own.
    showFocusRing(*this);
}

void SourceButton::setHighlighted(bool highlighted) {
    // An unchanged value returns early, so rebuild's calls on fresh buttons cost no extra repaint.
    if (m_highlighted == highlighted) {
        return;
    }
    m_highlighted = highlighted;
    updateLabelColour();
    update();
}

void SourceButton::setFittedLabel(const QString& text) {
    // Only the first call makes the label and its layout; later calls just swap the text, so a
    // button never gets two layouts.
    if (m_label == nullptr) {
        m_label = new FittedText(text, kLabelMaxSize, this);
        m_label->setObjectName(QStringLiteral("sourceButtonLabel"));
        m_label->setMinFontSize(kLabelMinSize);
        m_label->setFontWeight(QFont::Normal);
        m_label->setAlignment(Qt::AlignCenter);
        // The press belongs to the button.
        m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* layout = new QHBoxLayout(this);
        // A narrow button gives its few pixels to the text.
        const int side = width() <= SearchSourceSlider::kPairedDeckWidth ? 2 : 6;
        layout->setContentsMargins(side, 2, side, 2);
        layout->addWidget(m_label);
    } else {
        m_label->setText(text);
    }
    updateLabelColour();
}

void SourceButton::updateLabelColour() {
    if (m_label != nullptr) {
        // Highlighted text takes onSecondaryContainer to match the fill painted in paintEvent;
        // otherwise no colour is passed and the label keeps its own.
        m_label->setTextColour(m_highlighted
                                   ? std::optional<QColor>(appColorScheme().onSecondaryContainer)
                                   : std::nullopt);
    }
}

void SourceButton::changeEvent(QEvent* event) {
    // A palette change re-applies the label colour, since the highlighted colour is read from the
    // scheme only when set.
    if (event->type() == QEvent::PaletteChange) {
        updateLabelColour();
    }
    QAbstractButton::changeEvent(event);
}

void SourceButton::paintEvent(QPaintEvent*) {
    const ColorScheme scheme = appColorScheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1 px outline on pixel centres, so it is neither blurred nor
    // clipped at the widget edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The radius is capped at half the height; with a 44 px button the box is 43 px high, so r =
    // min(20, 21.5) = 20.
    const qreal r = std::min<qreal>(SearchSourceSlider::kCornerRadius, box.height() / 2);
    QPainterPath path;
    // The path runs clockwise from the top-left: top edge, right end, bottom edge, left end; a
    // side that is not rounded gets square corners, which is how two buttons join into one pill.
    path.moveTo(box.left() + (m_roundLeft ? r : 0), box.top());
    path.lineTo(box.right() - (m_roundRight ? r : 0), box.top());
    if (m_roundRight) {
        // Each arc sweeps -90 degrees: top-right from 90 to 0, bottom-right from 0 to -90, then
        // bottom-left from 270 to 180 and top-left from 180 to 90.
        path.arcTo(QRectF(box.right() - 2 * r, box.top(), 2 * r, 2 * r), 90, -90);
        path.lineTo(box.right(), box.bottom() - r);
        path.arcTo(QRectF(box.right() - 2 * r, box.bottom() - 2 * r, 2 * r, 2 * r), 0, -90);
    } else {
        path.lineTo(box.right(), box.bottom());
    }
    path.lineTo(box.left() + (m_roundLeft ? r : 0), box.bottom());
    if (m_roundLeft) {
        path.arcTo(QRectF(box.left(), box.bottom() - 2 * r, 2 * r, 2 * r), 270, -90);
        path.lineTo(box.left(), box.top() + r);
        path.arcTo(QRectF(box.left(), box.top(), 2 * r, 2 * r), 180, -90);
    } else {
        path.lineTo(box.left(), box.top());
    }
    path.closeSubpath();
    QColor fill = m_highlighted ? scheme.secondaryContainer : QColor(Qt::transparent);
    // An enabled, unhighlighted button shows an onSurface tint, 12% while pressed and 8% while
    // hovered; a highlighted button keeps its container colour regardless.
    if (!m_highlighted && (isDown() || underMouse()) && isEnabled()) {
        fill = scheme.onSurface;
        fill.setAlphaF(isDown() ? 0.12 : 0.08);
    }
    painter.fillPath(path, fill);
    QColor outline = scheme.outline;
    // A disabled button, such as the deck button with no handler, dims only its outline to 38%.
    if (!isEnabled()) {
        outline.setAlphaF(0.38);
    }
    painter.setPen(QPen(outline, 1));
    painter.drawPath(path);
    if (m_label == nullptr) {
        // The gear's icon or the grep button's ".*".
        const QColor textColour = m_highlighted ? scheme.onSecondaryContainer : palette().color(QPalette::ButtonText);
        if (!icon().isNull()) {
            // The 18 px icon box is shifted so its centre meets the button's centre.
            const QRect iconBox(0, 0, kGearIconSize, kGearIconSize);
            icon().paint(&painter, iconBox.translated(rect().center() - iconBox.center()));
        } else {
            painter.setPen(textColour);
            painter.drawText(rect(), Qt::AlignCenter, text());
        }
    }
}

SearchSourceSlider::SearchSourceSlider(SearchSourceSliderConfig config, QWidget* parent)
    : QScrollArea(parent), m_config(std::move(config)) {
    setObjectName(QStringLiteral("searchSourceSlider"));
    // Its buttons are the stops of the keyboard, the view none.
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    // Not resizable: the row keeps its own fixed width and the area scrolls when that is wider
    // than the view.
    setWidgetResizable(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    rebuild();
}

void SearchSourceSlider::setConfig(SearchSourceSliderConfig config) {
    m_config = std::move(config);
    // The position is read before rebuild because the new row widget starts scrolled to the left;
    // setValue afterwards clamps it to the new row's range if that row is shorter.
    const int position = horizontalScrollBar()->value();
    rebuild();
    horizontalScrollBar()->setValue(position);
}

SourceButton* SearchSourceSlider::lookupButton(const std::string& dictionaryUuid) const {
    // Matches the key set in rebuild ("lookup " plus the uuid) by a linear search; a uuid not
    // among the config's dictionaries gives null.
    const QString key = QStringLiteral("lookup ") + fromUtf8(dictionaryUuid);
    const auto found = std::find_if(m_lookups.begin(), m_lookups.end(),
                                    [&key](const SourceButton* button) { return button->property(kSourceKey) == key; });
    return found == m_lookups.end() ? nullptr : *found;
}

void SearchSourceSlider::rebuild() {
    // A button with the keyboard (a source chosen by key, whose choice makes
    // the row anew) hands it to its namesake in the new row.
    QVariant focusedSource;
    // Focus is read only when it lies inside the current row, so a focused search field elsewhere
    // is never moved.
    if (const QWidget* focused = QApplication::focusWidget(); focused != nullptr && widget() != nullptr &&
                                                              widget()->isAncestorOf(focused)) {
        focusedSource = focused->property(kSourceKey);
    }
    // The old pointers are cleared first, since the buttons they point at go with the old row at
    // setWidget.
    m_gear = nullptr;
    m_deck = nullptr;
    m_lookups.clear();
    m_greps.clear();
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("searchSourceRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The deck button is highlighted only when neither a lookup nor a grep source is active.
    const bool anyActive = m_config.activeLookupUuid.has_value() || m_config.activeGrepUuid.has_value();
    if (!m_config.hideDeckButton) {
        // The gear exists only when onOptionsPressed is set.
        const bool hasGear = static_cast<bool>(m_config.onOptionsPressed);
        if (hasGear) {
            m_gear = new SourceButton(kGearWidth, true, false);
            m_gear->setObjectName(QStringLiteral("searchOptionsGear"));
            m_gear->setProperty(kSourceKey, QStringLiteral("gear"));
            m_gear->setIcon(navigationIcon(NavigationGlyph::settings));
            m_gear->setToolTip(QStringLiteral("Search options"));
            markOpensOnly(*m_gear);
            connect(m_gear, &QAbstractButton::clicked, this, [this] {
                callGuarded(m_config.onOptionsPressed, kSearchSourceSliderLogger, "Search options failed");
            });
            // The gear's left half and the deck button's right half make one
            // pill split by a narrow gap.
            layout->addWidget(m_gear);
            layout->addSpacing(kGearGap);
        }
        // Beside the gear the deck button is 32 px, square on the left to join the gear; alone it
        // is 64 px and rounded on both ends.
        m_deck = new SourceButton(hasGear ? kPairedDeckWidth : kDeckWidth, !hasGear, true);
        m_deck->setObjectName(QStringLiteral("deckSourceButton"));
        m_deck->setProperty(kSourceKey, QStringLiteral("deck"));
        m_deck->setFittedLabel(QStringLiteral("Deck"));
        // One word: beside the gear the button is narrow, and a smaller font
        // reads better than "De" over "ck".
        m_deck->fittedLabel()->setSingleLine(true);
        m_deck->setToolTip(QStringLiteral("Search the deck"));
        m_deck->setHighlighted(!anyActive);
        // A deck button with no handler is disabled; the check in the click lambda still guards a
        // handler cleared later.
        m_deck->setEnabled(static_cast<bool>(m_config.onDeckSelected));
        connect(m_deck, &QAbstractButton::clicked, this, [this] {
            if (m_config.onDeckSelected) {
                callGuarded(m_config.onDeckSelected, kSearchSourceSliderLogger, "Deck search failed");
            }
        });
        layout->addWidget(m_deck);
    }
    // Each dictionary adds 8 + 80 + 3 + 32 = 123 px, or 88 px with lookupOnly; with the gear's 32
    // + 3 + 32 = 67 px, two dictionaries make a 313 px row.
    for (std::size_t i = 0; i < m_config.dictionaries.size(); ++i) {
        const dict::v1::Dictionary& dictionary = m_config.dictionaries[i];
        const QString tooltipName = dictionaryTooltipName(dictionary);
        layout->addSpacing(kDictionaryGap);
        // The lookup button is rounded on the right only when no grep button follows, so a pair
        // reads as one pill split by a 3 px gap.
        auto* lookup = new SourceButton(kLookupWidth, true, m_config.lookupOnly);
        lookup->setObjectName(QStringLiteral("lookupSourceButton"));
        lookup->setProperty(kSourceKey, QStringLiteral("lookup ") + fromUtf8(dictionary.dictionary_uuid()));
        lookup->setFittedLabel(fromUtf8(dictionary.name()) + QLatin1Char('\n') + dictionaryDirectionLabel(dictionary));
        lookup->setToolTip(plainToolTip(QStringLiteral("Search ") + tooltipName));
        lookup->setHighlighted(m_config.activeLookupUuid == dictionary.dictionary_uuid());
        // The lambda holds the index, not the dictionary, and checks it against the current list
        // before use.
        connect(lookup, &QAbstractButton::clicked, this, [this, i] {
            if (i < m_config.dictionaries.size() && m_config.onLookupSelected) {
                // A copy, so the handler's argument stays valid even if that handler replaces
                // m_config through setConfig.
                const dict::v1::Dictionary chosen = m_config.dictionaries[i];
                callGuarded([&] { m_config.onLookupSelected(chosen); }, kSearchSourceSliderLogger, "Lookup failed");
            }
        });
        layout->addWidget(lookup);
        m_lookups.push_back(lookup);
        if (m_config.lookupOnly) {
            continue;
        }
        layout->addSpacing(kPairGap);
        auto* grep = new SourceButton(kGrepWidth, false, true);
        grep->setObjectName(QStringLiteral("grepSourceButton"));
        grep->setProperty(kSourceKey, QStringLiteral("grep ") + fromUtf8(dictionary.dictionary_uuid()));
        grep->setText(QStringLiteral(".*"));
        grep->setToolTip(plainToolTip(QStringLiteral("Grep ") + tooltipName));
        grep->setHighlighted(m_config.activeGrepUuid == dictionary.dictionary_uuid());
        connect(grep, &QAbstractButton::clicked, this, [this, i] {
            if (i < m_config.dictionaries.size() && m_config.onGrepSelected) {
                const dict::v1::Dictionary chosen = m_config.dictionaries[i];
                callGuarded([&] { m_config.onGrepSelected(chosen); }, kSearchSourceSliderLogger, "Grep failed");
            }
        });
        layout->addWidget(grep);
        m_greps.push_back(grep);
    }
    row->adjustSize();
    // The row is fixed at its size hint so the scroll area, which does not resize it, scrolls over
    // its full width.
    row->setFixedSize(row->sizeHint());
    // The old row and its buttons go with setWidget.
    setWidget(row);
    if (focusedSource.isValid()) {
        // The first button of the new row with the same key, such as "grep <uuid>", gets the focus
        // back.
        for (QAbstractButton* button : row->findChildren<QAbstractButton*>()) {
            if (button->property(kSourceKey) == focusedSource) {
                button->setFocus(Qt::OtherFocusReason);
                break;
            }
        }
    }
    // The height grows by the scroll bar's height only while that bar is shown, so the bar never
    // covers the buttons.
    setFixedHeight(kButtonHeight + (horizontalScrollBar()->isVisible() ? horizontalScrollBar()->sizeHint().height() : 0));
}

}  // namespace mivor::ui
