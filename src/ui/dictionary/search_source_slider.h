#pragma once

// The row of source buttons under the search form, and, with lookup
// buttons only, in the dictionary dialog: the options gear and the deck
// button, then per dictionary a lookup button and a grep button. It holds
// no search state: the host hands it the active ids on every change and
// hears the presses through its handlers (called through callGuarded).
// The row scrolls sideways with its own scroll bar. Interface thread only.

#include "protocol/messages/dict.pb.h"

#include <QAbstractButton>
#include <QScrollArea>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace mivor::ui {

class FittedText;

// What the slider shows and whom it tells.
struct SearchSourceSliderConfig {
    std::vector<dict::v1::Dictionary> dictionaries;
    std::optional<std::string> activeLookupUuid;
    std::optional<std::string> activeGrepUuid;
    // Empty: the deck button is disabled.
    std::function<void()> onDeckSelected;
    std::function<void(const dict::v1::Dictionary&)> onLookupSelected;
    // Required whenever grep buttons are shown (lookupOnly false).
    std::function<void(const dict::v1::Dictionary&)> onGrepSelected;
    // Empty: no gear.
    std::function<void()> onOptionsPressed;
    // No gear and no deck button.
    bool hideDeckButton = false;
    // One lookup button per dictionary, no grep buttons.
    bool lookupOnly = false;
};

// One button of the slider: 44 px high, an outline, corners of 20 px on
// the sides named, the secondary container colour when highlighted.
class SourceButton : public QAbstractButton {
    Q_OBJECT

public:
    SourceButton(int width, bool roundLeft, bool roundRight, QWidget* parent = nullptr);

    bool highlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);
    bool roundedLeft() const { return m_roundLeft; }
    bool roundedRight() const { return m_roundRight; }
    // A label that takes the largest font size from 6 to 16 that fits.
    void setFittedLabel(const QString& text);
    FittedText* fittedLabel() const { return m_label; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateLabelColour();

    bool m_roundLeft;
    bool m_roundRight;
    bool m_highlighted = false;
    FittedText* m_label = nullptr;
};

class SearchSourceSlider : public QScrollArea {
    Q_OBJECT

public:
    static constexpr int kButtonHeight = 44;
    static constexpr int kGearWidth = 32;
    static constexpr int kPairedDeckWidth = 32;
    static constexpr int kDeckWidth = 64;
    static constexpr int kLookupWidth = 80;
    static constexpr int kGrepWidth = 32;
    static constexpr int kCornerRadius = 20;

    explicit SearchSourceSlider(SearchSourceSliderConfig config, QWidget* parent = nullptr);

    // Rebuilds the buttons for new values, keeping the scroll position.
    void setConfig(SearchSourceSliderConfig config);
    const SearchSourceSliderConfig& config() const { return m_config; }

    // The buttons, left to right; absent ones are null or empty.
    SourceButton* gearButton() const { return m_gear; }
    SourceButton* deckButton() const { return m_deck; }
    const std::vector<SourceButton*>& lookupButtons() const { return m_lookups; }
    // The lookup button of a dictionary; null when the row shows none.
    SourceButton* lookupButton(const std::string& dictionaryUuid) const;
    const std::vector<SourceButton*>& grepButtons() const { return m_greps; }

private:
    void rebuild();

    SearchSourceSliderConfig m_config;
    SourceButton* m_gear = nullptr;
    SourceButton* m_deck = nullptr;
    std::vector<SourceButton*> m_lookups;
    std::vector<SourceButton*> m_greps;
};

// The direction label of a dictionary: "<source> → <target>".
QString dictionaryDirectionLabel(const dict::v1::Dictionary& dictionary);
// "<name> (<direction label>)".
QString dictionaryTooltipName(const dict::v1::Dictionary& dictionary);

}  // namespace mivor::ui
