#pragma once

// A look a widget takes from its palette once (a painted icon in the
// palette's text colour, a style sheet with the palette's colours written
// into it, a pixmap) does not change by itself when the theme does. This
// keeps such a look in step: it is applied at once and again at every
// change of the widget's palette, which a switch of the theme sends to
// every widget, shown or hidden, so a screen kept under another one is
// right when it shows again. Interface thread only.

#include <QColor>
#include <QIcon>
#include <QPalette>

#include <functional>

class QAbstractButton;
class QWidget;

namespace mivor::ui {

// Calls `apply(widget.palette())` now and after every change of the
// palette of `widget`, for as long as the widget lives. What `apply`
// throws is logged on "main" and goes no further. `apply` may change the
// widget (its icon, its style sheet, a role of its palette); a change of
// palette it makes itself is not followed again.
void followPalette(QWidget& widget, std::function<void(const QPalette&)> apply);

// Gives `widget` the text colour (QPalette::WindowText) `colour` returns,
// now and at every change of the widget's palette: a colour of the theme
// that the palette does not hold (a scheme's green, a muted text), which a
// change of theme would otherwise leave as it was.
void followTextColour(QWidget& widget, std::function<QColor()> colour);

// Gives `button` the icon `paint` makes in the colour of `role` of the
// button's palette (its active group, also while the button is disabled:
// the icon has a disabled look of its own), now and at every change of
// that palette.
void followPaletteIcon(QAbstractButton& button, QPalette::ColorRole role,
                       std::function<QIcon(const QColor&)> paint);

}  // namespace mivor::ui
