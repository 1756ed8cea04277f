#pragma once

// Where pop-up windows go so they stay on the screen: menus and drop-down
// lists inside the free area of the screen they open on
// (QScreen::availableGeometry, which leaves out panels and docks).
// Interface thread only for popupWithinScreen; the rest is pure.

#include <QPoint>
#include <QRect>
#include <QSize>

class QMenu;

namespace mivor::ui {

// The top-left corner for a pop-up of `size` that asks for `wanted`: moved
// left and up as far as it must to end inside `available`, never past its
// left or top edge (a pop-up larger than `available` starts there).
QPoint placeWithin(QSize size, QPoint wanted, QRect available);

// The rectangle of a drop-down of `size` opened from `anchor`: under the
// anchor when it fits below it in `available`, else on the side with more
// room; cut to that side's height; moved left to end inside `available`.
QRect placeDropDown(QSize size, QRect anchor, QRect available);

// The free area of the screen at `globalPosition`, else of the primary
// screen; empty without a screen.
QRect availableScreenArea(QPoint globalPosition);

// Pops `menu` up at `globalPosition`, moved to lie inside the free area of
// the screen there.
void popupWithinScreen(QMenu& menu, QPoint globalPosition);

}  // namespace mivor::ui
