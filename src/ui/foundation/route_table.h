#pragma once

// The application's top-level routes, each named once. The composition root
// builds a screen for every row, and the top menu and the drawer lay out
// their buttons and tiles from the rows, so a new screen is its folder, one
// row here and one factory in the composition root. No other source file
// spells a route name.

#include "ui/foundation/navigation_glyph.h"

#include <array>
#include <string>
#include <string_view>

namespace mivor::ui {

enum class TopRoute { add, repeat, practice, search, decks, stats, settings, login };

// Where the top menu shows a route's button: left of the title, right of
// the refresh button, or not at all.
enum class TopMenuSlot { none, beforeTitle, afterRefresh };

// The drawer's groups of tiles, between dividers, top to bottom.
enum class DrawerGroup {
    // Add phrase, repeat, practice and search.
    study,
    // Decks and statistics.
    collection,
    // Below the night-mode switch.
    settings,
    // The login tile, which also shows the logged-in e-mail.
    account,
};

struct RouteTableEntry {
    TopRoute route;
    // The route's name, as the navigator knows it.
    std::string_view name;
    // The screen's title, and the label of its button and tile.
    const char* title;
    NavigationGlyph glyph;
    TopMenuSlot topMenuSlot;
    // The drawer has a tile for every route.
    DrawerGroup drawerGroup;
};

// In the order of the drawer's tiles; the top menu keeps the same order
// within each slot.
inline constexpr std::array kRouteTable{
    RouteTableEntry{TopRoute::add, "/add", "Add phrase", NavigationGlyph::addCircleOutline,
                    TopMenuSlot::beforeTitle, DrawerGroup::study},
    RouteTableEntry{TopRoute::repeat, "/repeat", "Repeat", NavigationGlyph::repeat,
                    TopMenuSlot::beforeTitle, DrawerGroup::study},
    RouteTableEntry{TopRoute::practice, "/practice", "Practice", NavigationGlyph::voiceOver,
                    TopMenuSlot::beforeTitle, DrawerGroup::study},
    RouteTableEntry{TopRoute::search, "/search", "Search", NavigationGlyph::search,
                    TopMenuSlot::afterRefresh, DrawerGroup::study},
    RouteTableEntry{TopRoute::decks, "/decks", "Decks", NavigationGlyph::folder, TopMenuSlot::none,
                    DrawerGroup::collection},
    RouteTableEntry{TopRoute::stats, "/stats", "Stats", NavigationGlyph::barChart,
                    TopMenuSlot::none, DrawerGroup::collection},
    RouteTableEntry{TopRoute::settings, "/settings", "Settings", NavigationGlyph::settings,
                    TopMenuSlot::none, DrawerGroup::settings},
    RouteTableEntry{TopRoute::login, "/login", "Login", NavigationGlyph::login, TopMenuSlot::none,
                    DrawerGroup::account},
};

// The screen shown first at start-up.
inline constexpr TopRoute kInitialRoute = TopRoute::repeat;

// The row of `route`.
constexpr const RouteTableEntry& routeEntry(TopRoute route) {
    for (const RouteTableEntry& entry : kRouteTable) {
        if (entry.route == route) {
            return entry;
        }
    }
    return kRouteTable.front();
}

// The name of `route` ("/repeat" …).
inline std::string routeName(TopRoute route) {
    return std::string(routeEntry(route).name);
}

// The row named `name`, or null when no top-level route has that name.
constexpr const RouteTableEntry* findRoute(std::string_view name) {
    for (const RouteTableEntry& entry : kRouteTable) {
        if (entry.name == name) {
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace mivor::ui
