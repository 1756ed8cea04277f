#pragma once

// The glyphs of the top bar and the drawer, named here so that the route
// table can say which one each route shows; navigation draws them.

namespace mivor::ui {

enum class NavigationGlyph {
    menu,
    addCircleOutline,
    repeat,
    voiceOver,
    search,
    helpOutline,
    refresh,
    folder,
    barChart,
    settings,
    login,
    person,
};

}  // namespace mivor::ui
