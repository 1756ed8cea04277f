#include "ui/common/painted_icons.h"

#include "ui/common/history_card_trailing.h"
#include "ui/common/icon_look_cache.h"
#include "ui/foundation/app_globals.h"
#include "ui/foundation/app_theme.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QToolButton>

#include <cstddef>
#include <map>
#include <memory>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace mivor::ui {
namespace {

// The colours icons are drawn in: the theme's text and link colours in both
// modes, and the fixed ones of the history rows.
std::vector<QColor> themeColours() {
    std::vector<QColor> colours{QColor(0x4C, 0xAF, 0x50), QColor(0xF4, 0x43, 0x36),
                                QColor(0x21, 0x96, 0xF3), QColor(0x75, 0x75, 0x75)};
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        const QPalette palette = appPalette(mode);
        for (const QPalette::ColorRole role :
             {QPalette::WindowText, QPalette::ButtonText, QPalette::Link, QPalette::Highlight}) {
            colours.push_back(palette.color(role));
        }
    }
    return colours;
}

// One look asked for, and how it is shown.
struct GeneratedCase {
    PaintedIcon icon;
    QColor colour;
    int size;
    double ratio;
    QIcon::Mode mode;
};

std::string describe(const GeneratedCase& shown) {
    return "icon " + std::to_string(static_cast<int>(shown.icon)) + ", colour " +
           shown.colour.name(QColor::HexArgb).toStdString() + ", size " +
           std::to_string(shown.size) + ", ratio " + std::to_string(shown.ratio) + ", mode " +
           std::to_string(static_cast<int>(shown.mode));
}

// Looks drawn from small sets, so many come back while they are kept and
// some after they were dropped (more looks than the store keeps); the same
// colours also seen through, so looks that differ in alpha alone meet, and
// some colours of any value and sizes off the usual ones.
std::vector<GeneratedCase> generatedCases(std::size_t count) {
    std::mt19937 random(2024);
    const std::vector<QColor> colours = themeColours();
    const int sizes[] = {16, 18, 20, 24, 32};
    const double ratios[] = {1.0, 1.25, 1.5, 2.0, 3.0};
    const QIcon::Mode modes[] = {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected};
    const auto pick = [&random](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    std::vector<GeneratedCase> cases;
    for (std::size_t i = 0; i < count; ++i) {
        GeneratedCase shown;
        shown.icon = kPaintedIcons[pick(kPaintedIcons.size())];
        shown.colour = colours[pick(colours.size())];
        if (pick(4) == 0) {
            // The same colour seen through: a look apart from the opaque one.
            const int alphas[] = {0x40, 0x80, 0xC0};
            shown.colour.setAlpha(alphas[pick(std::size(alphas))]);
        } else if (pick(8) == 0) {
            shown.colour = QColor(static_cast<int>(pick(256)), static_cast<int>(pick(256)),
                                  static_cast<int>(pick(256)), static_cast<int>(pick(256)));
        }
        shown.size = pick(6) == 0 ? 8 + static_cast<int>(pick(41)) : sizes[pick(std::size(sizes))];
        shown.ratio = ratios[pick(std::size(ratios))];
        shown.mode = modes[pick(std::size(modes))];
        cases.push_back(shown);
    }
    return cases;
}

QImage shownImage(const QIcon& icon, const GeneratedCase& shown) {
    const QPixmap pixmap = icon.pixmap(QSize(shown.size, shown.size), shown.ratio, shown.mode);
    QImage image = pixmap.toImage();
    image.setDevicePixelRatio(pixmap.devicePixelRatio());
    return image;
}

TEST(PaintedIconTest, SharedLooksShowTheFreshlyPaintedPixels) {
    int repeated = 0;
    std::set<std::tuple<int, QRgb, int>> seen;
    for (const GeneratedCase& shown : generatedCases(600)) {
        SCOPED_TRACE(describe(shown));
        repeated += seen.emplace(static_cast<int>(shown.icon), shown.colour.rgba(), shown.size)
                            .second
                        ? 0
                        : 1;
        const QImage shared = shownImage(paintedIcon(shown.icon, shown.colour, shown.size), shown);
        const QImage fresh = shownImage(paintFreshIcon(shown.icon, shown.colour, shown.size), shown);
        ASSERT_FALSE(fresh.isNull());
        ASSERT_EQ(shared.size(), fresh.size());
        ASSERT_EQ(shared.devicePixelRatio(), fresh.devicePixelRatio());
        ASSERT_TRUE(shared == fresh);
    }
    // The cases hold looks asked for again, and more looks than are kept.
    EXPECT_GT(repeated, 50);
    EXPECT_GT(seen.size(), 64U);
}

struct LookChange {
    const char* name;
    PaintedIcon icon;
    QColor colour;
    int size;
    friend void PrintTo(const LookChange& row, std::ostream* os) { *os << row.name; }
};

class PaintedIconLookTest : public testing::TestWithParam<LookChange> {};

// Anything that changes the pixels is another look with its own painting;
// the same look again is the painting already made.
TEST_P(PaintedIconLookTest, AnotherLookIsPaintedApartAndTheSameOneShared) {
    const LookChange& row = GetParam();
    const QColor grey(0x75, 0x75, 0x75);
    const QIcon first = paintedIcon(PaintedIcon::eye, grey, 24);
    EXPECT_EQ(paintedIcon(PaintedIcon::eye, QColor(0x75, 0x75, 0x75), 24).cacheKey(),
              first.cacheKey());
    const QIcon other = paintedIcon(row.icon, row.colour, row.size);
    EXPECT_NE(other.cacheKey(), first.cacheKey());
    EXPECT_EQ(paintedIcon(row.icon, row.colour, row.size).cacheKey(), other.cacheKey());
}

// Grey whose red channel differs in its lowest of 16 bits only.
QColor greyOffByOneIn16Bits() {
    QRgba64 value = QColor(0x75, 0x75, 0x75).rgba64();
    value.setRed(static_cast<quint16>(value.red() + 1));
    return QColor::fromRgba64(value);
}

INSTANTIATE_TEST_SUITE_P(
    Looks, PaintedIconLookTest,
    testing::Values(LookChange{"drawing", PaintedIcon::moreVert, QColor(0x75, 0x75, 0x75), 24},
                    LookChange{"colour", PaintedIcon::eye, QColor(0x21, 0x96, 0xF3), 24},
                    LookChange{"alpha", PaintedIcon::eye, QColor(0x75, 0x75, 0x75, 0x80), 24},
                    LookChange{"colourFinerThan8Bits", PaintedIcon::eye, greyOffByOneIn16Bits(),
                               24},
                    LookChange{"size", PaintedIcon::eye, QColor(0x75, 0x75, 0x75), 20},
                    LookChange{"nightText", PaintedIcon::eye,
                               appPalette(ThemeMode::dark).color(QPalette::ButtonText), 24}),
    [](const testing::TestParamInfo<LookChange>& row) { return std::string(row.param.name); });

// A heavy user's history list: a hundred rows, right and wrong, some open,
// show five looks between them, each painted once.
TEST(PaintedIconTest, HistoryRowsShareTheirIcons) {
    std::vector<std::unique_ptr<HistoryCardTrailing>> rows;
    std::set<qint64> paintings;
    for (int i = 0; i < 100; ++i) {
        HistoryCardTrailingFields fields;
        fields.correct = i % 3 != 0;
        fields.detailsVisible = i % 7 == 0;
        rows.push_back(std::make_unique<HistoryCardTrailing>(fields));
        for (const QToolButton* button : {rows.back()->correctnessButton(),
                                          rows.back()->detailsButton(),
                                          rows.back()->optionsButton()}) {
            ASSERT_FALSE(button->icon().isNull());
            paintings.insert(button->icon().cacheKey());
        }
    }
    EXPECT_EQ(paintings.size(), 5U);
}

// The store by itself: a miss paints and keeps, a hit paints nothing, and
// when full the look used longest ago is the one dropped.
TEST(IconLookCacheTest, KeepsTheRecentlyUsedLooksWithinItsCapacity) {
    IconLookCache cache(3);
    std::map<int, int> paintsOf;
    const auto find = [&](int drawing) {
        return cache.find(IconLook(drawing, Qt::black, 24), [&] {
            ++paintsOf[drawing];
            return paintFreshIcon(PaintedIcon::stop, Qt::black, 8);
        });
    };
    const qint64 a = find(1).cacheKey();
    find(2);
    find(3);
    EXPECT_EQ(find(1).cacheKey(), a);  // 2 is now the one used longest ago
    find(4);
    EXPECT_EQ(cache.size(), 3U);
    find(2);  // dropped: painted again, which drops 3
    EXPECT_EQ(find(1).cacheKey(), a);
    EXPECT_EQ(paintsOf, (std::map<int, int>{{1, 1}, {2, 2}, {3, 1}, {4, 1}}));
    find(3);
    EXPECT_EQ(paintsOf[3], 2);
}

}  // namespace
}  // namespace mivor::ui
