/*
 * Computes pop-up geometry clamped to a screen's free area. placeWithin and placeDropDown are pure
 * rectangle arithmetic; popupWithinScreen joins placeWithin with the screen lookup to open a menu.
 */
#include "ui/common/popup_placement.h"

#include <QGuiApplication>
#include <QMenu>
#include <QScreen>

#include <algorithm>

namespace mivor::ui {

QPoint placeWithin(QSize size, QPoint wanted, QRect available) {
    if (!available.isValid()) {
        return wanted;
    }
    // right() + 1 is the first pixel past the area. A pop-up 200 wide in 0..1919 asking for x 1800
    // lands at 1720. The outer max comes last, so a pop-up wider than the area keeps its left
    // edge.
    const int x =
        std::max(available.left(), std::min(wanted.x(), available.right() + 1 - size.width()));
    const int y =
        std::max(available.top(), std::min(wanted.y(), available.bottom() + 1 - size.height()));
    return {x, y};
}

QRect placeDropDown(QSize size, QRect anchor, QRect available) {
    if (!available.isValid()) {
        return {anchor.bottomLeft() + QPoint(0, 1), size};
    }
    const int below = available.bottom() - anchor.bottom();
    const int above = anchor.top() - available.top();
    // Below wins when the pop-up fits there, or when there is at least as much room below as
    // above; a tie goes below.
    const bool under = size.height() <= below || below >= above;
    // The max with 0 keeps the height from going negative when the anchor lies outside the area.
    const int height = std::min(size.height(), std::max(0, under ? below : above));
    const int y = under ? anchor.bottom() + 1 : anchor.top() - height;
    const int x =
        std::max(available.left(), std::min(anchor.left(), available.right() + 1 - size.width()));
    return {x, y, size.width(), height};
}

QRect availableScreenArea(QPoint globalPosition) {
    const QScreen* screen = QGuiApplication::screenAt(globalPosition);
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

void popupWithinScreen(QMenu& menu, QPoint globalPosition) {
    // ensurePolished applies the style before sizeHint is read, so the clamped size matches the
    // menu as shown.
    menu.ensurePolished();
    menu.popup(placeWithin(menu.sizeHint(), globalPosition, availableScreenArea(globalPosition)));
}

}  // namespace mivor::ui
