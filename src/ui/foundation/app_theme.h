#pragma once

// The application's light and dark looks: Qt's Fusion style with palettes
// whose colours are tonal steps of one seed colour, in the manner of a
// Material 3 colour scheme, and a short cross-fade when the theme changes.
// Interface thread only.

#include "ui/foundation/app_globals.h"

#include <QColor>
#include <QPalette>
#include <QPointer>

#include <chrono>
#include <memory>

class QStyle;
class QWidget;
class QVariantAnimation;

namespace mivor::ui {

// The seed of both colour schemes.
inline constexpr unsigned kThemeSeedColor = 0xFF2B8FFF;
// How long a change of theme fades from the old look to the new one.
inline constexpr std::chrono::milliseconds kThemeFadeDuration{200};

// The roles of a colour scheme that the palettes and the screens use.
struct ColorScheme {
    QColor primary;
    QColor onPrimary;
    QColor primaryContainer;
    QColor onPrimaryContainer;
    QColor secondary;
    QColor secondaryContainer;
    QColor onSecondaryContainer;
    QColor tertiary;
    QColor error;
    QColor onError;
    QColor surface;
    QColor onSurface;
    QColor onSurfaceVariant;
    QColor surfaceContainerLowest;
    QColor surfaceContainerLow;
    QColor surfaceContainer;
    QColor surfaceContainerHigh;
    QColor outline;
    QColor outlineVariant;
    QColor inverseSurface;
    QColor onInverseSurface;
    QColor shadow;
};

// The colour of `hue` (degrees, CIE LCh) at `tone` (CIE L*, 0 to 100) with
// the largest chroma up to `chroma` that sRGB can show. Pure.
QColor toneColor(double hue, double chroma, double tone);

// The scheme of `mode` generated from `seed`. Pure.
ColorScheme colorSchemeFromSeed(QColor seed, ThemeMode mode);

// The Fusion palette of a scheme: surfaces for windows and fields, primary
// for selections and links, inverse surface for tool tips, disabled texts at
// 38 % opacity.
QPalette paletteFromScheme(const ColorScheme& scheme);

// paletteFromScheme(colorSchemeFromSeed(kThemeSeedColor, mode)).
QPalette appPalette(ThemeMode mode);

// The scheme of appThemeMode(): what the application draws with now. A
// change of theme reaches every widget as a change of its palette, by which
// time this is already the new scheme. Interface thread.
ColorScheme appColorScheme();

// The green of appThemeMode() (not a role of the scheme): a success, a
// prediction, a matched word. Interface thread.
QColor appGreen();

// The mode to draw with before the stored night-mode preference is known:
// dark when the platform palette's window colour is dark (Qt 6.4 offers no
// colour-scheme hint). Interface thread.
ThemeMode platformThemeHint();

// Qt's Fusion style with the text fields, the check boxes and the
// segments of a toggle (checkable tool buttons that are not auto-raised)
// outlined in the palette's outline colour (QPalette::Dark) in both themes,
// the chosen segment filled with the scheme's secondary container and,
// while enabled, labelled in its on-secondary-container colour (over any
// text colour a style sheet gives it).
std::unique_ptr<QStyle> makeAppStyle();

// Makes makeAppStyle() the application's style. Called once by the program.
void applyAppStyle();

// Applies appThemeMode() to the whole application while it lives: the
// palette of the current mode at once, and on every change the new palette
// with a 200 ms cross-fade over `window`. Restores the application's
// earlier palette when destroyed.
class ThemeApplier {
public:
    explicit ThemeApplier(QWidget* window);
    ~ThemeApplier();

    ThemeApplier(const ThemeApplier&) = delete;
    ThemeApplier& operator=(const ThemeApplier&) = delete;

    // The fade in progress, or null.
    QVariantAnimation* runningFade() const;

private:
    void apply(ThemeMode mode, bool fade);

    QPointer<QWidget> m_window;
    QPalette m_previousPalette;
    // The picture of the old look and its fade (a child of the picture).
    QPointer<QWidget> m_fadeOverlay;
    QPointer<QVariantAnimation> m_fade;
    int m_listener = 0;
};

}  // namespace mivor::ui
