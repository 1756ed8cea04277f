// Tonal colours in CIE LCh(ab) over D65 sRGB: the tone of a colour is its L*,
// so equal tones of different hues have equal perceived lightness, which is
// what the scheme's contrast pairs (tone 40 on 100, 80 on 20) rely on. A
// chroma that sRGB cannot show at a tone is reduced until it can.

#include "ui/foundation/app_theme.h"

#include "ui/common/focus_mark.h"
#include "ui/common/greyed_control.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPen>
#include <QPushButton>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolButton>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <utility>

namespace mivor::ui {
namespace {

constexpr double kWhiteX = 0.95047;
constexpr double kWhiteY = 1.0;
constexpr double kWhiteZ = 1.08883;

double linearFromSrgb(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double srgbFromLinear(double channel) {
    return channel <= 0.0031308 ? channel * 12.92 : 1.055 * std::pow(channel, 1.0 / 2.4) - 0.055;
}

double labF(double t) {
    constexpr double delta = 6.0 / 29.0;
    return t > delta * delta * delta ? std::cbrt(t) : t / (3 * delta * delta) + 4.0 / 29.0;
}

double labFInverse(double t) {
    constexpr double delta = 6.0 / 29.0;
    return t > delta ? t * t * t : 3 * delta * delta * (t - 4.0 / 29.0);
}

struct Lch {
    double lightness;
    double chroma;
    double hue;
};

Lch lchFromColor(const QColor& colour) {
    const double r = linearFromSrgb(colour.redF());
    const double g = linearFromSrgb(colour.greenF());
    const double b = linearFromSrgb(colour.blueF());
    const double x = 0.4124564 * r + 0.3575761 * g + 0.1804375 * b;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = 0.0193339 * r + 0.1191920 * g + 0.9503041 * b;
    const double fx = labF(x / kWhiteX);
    const double fy = labF(y / kWhiteY);
    const double fz = labF(z / kWhiteZ);
    const double a = 500 * (fx - fy);
    const double bb = 200 * (fy - fz);
    double hue = std::atan2(bb, a) * 180 / std::numbers::pi;
    if (hue < 0) {
        hue += 360;
    }
    return Lch{116 * fy - 16, std::hypot(a, bb), hue};
}

// Linear sRGB of an LCh colour; channels outside [0, 1] mean out of gamut.
std::array<double, 3> linearRgbFromLch(double lightness, double chroma, double hue) {
    const double radians = hue * std::numbers::pi / 180;
    const double a = chroma * std::cos(radians);
    const double b = chroma * std::sin(radians);
    const double fy = (lightness + 16) / 116;
    const double x = kWhiteX * labFInverse(fy + a / 500);
    const double y = kWhiteY * labFInverse(fy);
    const double z = kWhiteZ * labFInverse(fy - b / 200);
    return {3.2404542 * x - 1.5371385 * y - 0.4985314 * z, -0.9692660 * x + 1.8760108 * y + 0.0415560 * z,
            0.0556434 * x - 0.2040259 * y + 1.0572252 * z};
}

bool inGamut(const std::array<double, 3>& rgb) {
    constexpr double slack = 1e-6;
    return std::all_of(rgb.begin(), rgb.end(), [](double c) { return c >= -slack && c <= 1 + slack; });
}

QColor withAlpha(QColor colour, double alpha) {
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}

// `over` laid at `amount` on `base`, as one opaque colour. Fills must be
// opaque: the Fusion style caches button faces in pixmaps, where a
// translucent fill came out as a black (light) or white (dark) block.
QColor opaqueBlend(const QColor& base, const QColor& over, double amount) {
    const auto mix = [amount](float from, float to) { return from + (to - from) * static_cast<float>(amount); };
    return QColor::fromRgbF(mix(base.redF(), over.redF()), mix(base.greenF(), over.greenF()),
                            mix(base.blueF(), over.blueF()));
}

// Fusion with the outlines that it draws a step darker than the window
// colour, which on the dark theme's near-black window is no outline at all,
// drawn from the scheme instead: text fields and check boxes outlined in the
// palette's outline colour (QPalette::Dark), and the segments of a toggle
// (checkable tool buttons that are not auto-raised) outlined alike, the
// chosen one filled with the scheme's secondary container and labelled in
// its on-secondary-container colour. The keyboard's focus is the program's
// one mark (common/focus_mark) wherever Fusion would show it: Fusion's own
// faint focus frame, the one-pixel outline it gives a focused push button
// as it does the default one, a field's highlighted edge. The style keeps
// the mark's rule while it is the application's.
class AppStyle final : public QProxyStyle {
public:
    AppStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    void polish(QApplication* application) override {
        QProxyStyle::polish(application);
        m_focusRule = std::make_unique<FocusMarkRule>();
    }

    void unpolish(QApplication* application) override {
        m_focusRule.reset();
        QProxyStyle::unpolish(application);
    }

    using QProxyStyle::polish;
    using QProxyStyle::unpolish;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        const bool focusShown = (option->state & State_HasFocus) != 0 &&
                                (option->state & State_KeyboardFocusChange) != 0;
        if (element == PE_FrameFocusRect) {
            if (focusShown) {
                drawFocusFrame(option, painter, widget);
            }
        } else if (element == PE_Frame && focusShown && qobject_cast<const QAbstractScrollArea*>(widget) != nullptr) {
            // A text view (the log's, the bulk dialog's): a read-only one
            // shows no caret, so its frame carries the mark.
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            drawFocusMark(*painter, QRectF(option->rect), option->palette, option->palette.color(QPalette::Base),
                          option->palette.color(QPalette::Window), FocusMarkShape::rounded, 2);
        } else if (element == PE_FrameLineEdit) {
            drawFieldOutline(option, painter);
            if (focusShown) {
                const QColor fill = option->palette.color(QPalette::Base);
                drawFocusMark(*painter, QRectF(option->rect), option->palette, fill,
                              option->palette.color(QPalette::Window), FocusMarkShape::rounded, 2);
            }
        } else if (element == PE_IndicatorCheckBox) {
            // The mark goes round the box and its label (PE_FrameFocusRect).
            drawWithoutFocus(element, option, painter, widget);
            drawBoxOutline(option, painter);
        } else if (element == PE_PanelButtonCommand || element == PE_PanelButtonBevel) {
            // Fusion outlines a focused button as it does the default one.
            drawWithoutFocus(element, option, painter, widget);
        } else if (element == PE_PanelButtonTool && isSegment(widget)) {
            drawSegment(option, painter);
        } else {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
        }
    }

    // A push button whose text is wider than Fusion's least width hugs it
    // with a few pixels each side, and the ring, 3 px in and 2 px wide,
    // would touch its first and last letters; it keeps 3 px clear of them.
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                           const QWidget* widget) const override {
        QSize size = QProxyStyle::sizeFromContents(type, option, contents, widget);
        if (type == CT_PushButton) {
            constexpr int kRingEnd = 5;
            constexpr int kRoom = 3;
            size.setWidth(std::max(size.width(), contents.width() + 2 * (kRingEnd + kRoom)));
        }
        return size;
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        if (control == CC_ComboBox && (option->state & State_HasFocus) != 0 &&
            (option->state & State_KeyboardFocusChange) != 0) {
            // Fusion showed a focused box by the button's outline, which
            // is the default button's look and is left out above.
            const auto* box = qstyleoption_cast<const QStyleOptionComboBox*>(option);
            const auto [top, bottom] = box != nullptr && box->editable
                                           ? std::pair{option->palette.color(QPalette::Base),
                                                       option->palette.color(QPalette::Base)}
                                           : fusionButtonFace(option->palette);
            drawFocusMark(*painter, QRectF(option->rect), option->palette, top, bottom);
        }
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        const auto* button = qstyleoption_cast<const QStyleOptionToolButton*>(option);
        if (element == CE_ToolButtonLabel && button != nullptr && isSegment(widget) &&
            (option->state & State_On) != 0 && (option->state & State_Enabled) != 0) {
            // The label goes with the fill drawSegment gave the chosen
            // segment; a colour a screen's style sheet set for another fill
            // would read at little more than 1:1 on it. A disabled segment
            // keeps the palette's disabled text.
            QStyleOptionToolButton chosen(*button);
            chosen.palette.setColor(QPalette::ButtonText, appColorScheme().onSecondaryContainer);
            QProxyStyle::drawControl(element, &chosen, painter, widget);
            return;
        }
        const auto* push = qstyleoption_cast<const QStyleOptionButton*>(option);
        if (element == CE_PushButton && push != nullptr && widget != nullptr && isGreyed(*widget)) {
            // Waiting for its own work: drawn as disabled, though enabled.
            QStyleOptionButton greyed(*push);
            greyed.state &= ~(State_Enabled | State_MouseOver | State_Sunken | State_On);
            greyed.palette.setCurrentColorGroup(QPalette::Disabled);
            QProxyStyle::drawControl(element, &greyed, painter, widget);
        } else {
            QProxyStyle::drawControl(element, option, painter, widget);
        }
        if (element == CE_PushButton && (option->state & State_HasFocus) != 0 &&
            (option->state & State_KeyboardFocusChange) != 0) {
            // Fusion draws no focus frame on a push button.
            drawFocusFrame(option, painter, widget);
        }
    }

private:
    // Fusion's drawing of `element` as if it had no focus: the focus has its
    // own mark.
    void drawWithoutFocus(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                          const QWidget* widget) const {
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
            QStyleOptionButton plain(*button);
            plain.state &= ~State_HasFocus;
            QProxyStyle::drawPrimitive(element, &plain, painter, widget);
            return;
        }
        QStyleOption plain(*option);
        plain.state &= ~State_HasFocus;
        QProxyStyle::drawPrimitive(element, &plain, painter, widget);
    }

    static bool isSegment(const QWidget* widget) {
        const auto* button = qobject_cast<const QToolButton*>(widget);
        return button != nullptr && button->isCheckable() && !button->autoRaise();
    }

    // The face Fusion fills a push button with, from the top to the bottom
    // of its gradient: its button colour made lighter and paler the darker
    // it is (a button filled with the highlight comes out much lighter
    // than the highlight).
    static std::pair<QColor, QColor> fusionButtonFace(const QPalette& palette) {
        QColor face = palette.color(QPalette::Button);
        const int grey = qGray(face.rgb());
        face = face.lighter(100 + std::max(1, (180 - grey) / 6));
        face.setHsv(face.hue(), face.saturation() * 3 / 4, face.value());
        face = face.darker(104);
        return {face.lighter(124), face.lighter(102)};
    }

    // The colours under a focus frame: the fill of the control it marks,
    // at its top and its bottom.
    static std::pair<QColor, QColor> fillUnderFocus(const QStyleOption* option, const QWidget* widget) {
        if (const auto* frame = qstyleoption_cast<const QStyleOptionFocusRect*>(option);
            frame != nullptr && frame->backgroundColor.isValid() && frame->backgroundColor.alpha() == 255) {
            return {frame->backgroundColor, frame->backgroundColor};
        }
        if (isSegment(widget)) {
            return {segmentFill(*option), segmentFill(*option)};
        }
        if (const auto* push = qobject_cast<const QPushButton*>(widget); push != nullptr && !push->isFlat()) {
            return fusionButtonFace(option->palette);
        }
        const QColor window = option->palette.color(QPalette::Window);
        return {window, window};
    }

    static void drawFocusFrame(const QStyleOption* option, QPainter* painter, const QWidget* widget) {
        const auto [top, bottom] = fillUnderFocus(option, widget);
        QRectF box(option->rect);
        if (qobject_cast<const QPushButton*>(widget) != nullptr) {
            // On a push button the ring follows its edge, set in from the
            // outline of the default button.
            box = QRectF(widget->rect()).adjusted(3, 3, -3, -3);
        } else if (qobject_cast<const QAbstractButton*>(widget) != nullptr) {
            box = QRectF(widget->rect()).adjusted(1, 1, -1, -1);
        }
        drawFocusMark(*painter, box, option->palette, top, bottom);
    }

    static void drawFieldOutline(const QStyleOption* option, QPainter* painter) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(option->palette.color(QPalette::Dark));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
        painter->restore();
    }

    // Over Fusion's box, on the same pixels as its own frame.
    static void drawBoxOutline(const QStyleOption* option, QPainter* painter) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->translate(0.5, 0.5);
        painter->setPen(option->palette.color(QPalette::Dark));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        painter->restore();
    }

    static QColor segmentFill(const QStyleOption& option) {
        const ColorScheme scheme = appColorScheme();
        const QPalette& palette = option.palette;
        const State state = option.state;
        const bool enabled = (state & State_Enabled) != 0;
        QColor fill = palette.color(QPalette::Window);
        if ((state & State_On) != 0) {
            fill = enabled ? scheme.secondaryContainer : palette.color(QPalette::Disabled, QPalette::Button);
        } else if (enabled && (state & State_Sunken) != 0) {
            fill = opaqueBlend(fill, scheme.onSurface, 0.12);
        } else if (enabled && (state & State_MouseOver) != 0) {
            fill = opaqueBlend(fill, scheme.onSurface, 0.08);
        }
        return fill;
    }

    static void drawSegment(const QStyleOption* option, QPainter* painter) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(option->palette.color(QPalette::Dark));
        painter->setBrush(segmentFill(*option));
        painter->drawRoundedRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
        painter->restore();
    }

    std::unique_ptr<FocusMarkRule> m_focusRule;
};

// Makes `palette` the application's, and hands it on to the widgets a
// style sheet styles too. Qt hands a new application palette down only
// through widgets without a style sheet: one with a style sheet (a field
// with its padding set, a menu with its look) keeps the palette it had, a
// white field on the dark theme, and so do its children. Nor does a new
// palette reach the looks the style sheet style keeps per state (a field
// with a border while focused stays white). Each of them is polished
// again: the style forgets those looks and resolves the widget's palette
// against the new one, keeping the roles set on it on purpose or by its
// style sheet, as a widget made now would have it.
void setApplicationPalette(const QPalette& palette) {
    QApplication::setPalette(palette);
    for (QWidget* widget : QApplication::allWidgets()) {
        if (widget->testAttribute(Qt::WA_StyleSheet)) {
            QStyle* style = widget->style();
            style->unpolish(widget);
            style->polish(widget);
        }
    }
}

}  // namespace

QColor toneColor(double hue, double chroma, double tone) {
    tone = std::clamp(tone, 0.0, 100.0);
    double low = 0;
    double high = std::max(chroma, 0.0);
    if (!inGamut(linearRgbFromLch(tone, high, hue))) {
        for (int step = 0; step < 24; ++step) {
            const double middle = (low + high) / 2;
            (inGamut(linearRgbFromLch(tone, middle, hue)) ? low : high) = middle;
        }
        high = low;
    }
    const auto rgb = linearRgbFromLch(tone, high, hue);
    const auto channel = [](double linear) {
        return static_cast<float>(std::clamp(srgbFromLinear(std::clamp(linear, 0.0, 1.0)), 0.0, 1.0));
    };
    return QColor::fromRgbF(channel(rgb[0]), channel(rgb[1]), channel(rgb[2]));
}

ColorScheme colorSchemeFromSeed(QColor seed, ThemeMode mode) {
    const Lch source = lchFromColor(seed);
    const double hue = source.hue;
    const auto primary = [&](double tone) { return toneColor(hue, std::max(source.chroma, 48.0), tone); };
    const auto secondary = [&](double tone) { return toneColor(hue, 16, tone); };
    const auto tertiary = [&](double tone) { return toneColor(std::fmod(hue + 60, 360), 24, tone); };
    const auto neutral = [&](double tone) { return toneColor(hue, 4, tone); };
    const auto variant = [&](double tone) { return toneColor(hue, 8, tone); };
    const auto error = [](double tone) { return toneColor(25, 84, tone); };
    const bool dark = mode == ThemeMode::dark;

    ColorScheme scheme;
    scheme.primary = primary(dark ? 80 : 40);
    scheme.onPrimary = primary(dark ? 20 : 100);
    scheme.primaryContainer = primary(dark ? 30 : 90);
    scheme.onPrimaryContainer = primary(dark ? 90 : 10);
    scheme.secondary = secondary(dark ? 80 : 40);
    scheme.secondaryContainer = secondary(dark ? 30 : 90);
    scheme.onSecondaryContainer = secondary(dark ? 90 : 10);
    scheme.tertiary = tertiary(dark ? 80 : 40);
    scheme.error = error(dark ? 80 : 40);
    scheme.onError = error(dark ? 20 : 100);
    scheme.surface = neutral(dark ? 6 : 98);
    scheme.onSurface = neutral(dark ? 90 : 10);
    scheme.onSurfaceVariant = variant(dark ? 80 : 30);
    scheme.surfaceContainerLowest = neutral(dark ? 4 : 100);
    scheme.surfaceContainerLow = neutral(dark ? 10 : 96);
    scheme.surfaceContainer = neutral(dark ? 12 : 94);
    scheme.surfaceContainerHigh = neutral(dark ? 17 : 92);
    scheme.outline = variant(dark ? 60 : 50);
    scheme.outlineVariant = variant(dark ? 30 : 80);
    scheme.inverseSurface = neutral(dark ? 90 : 20);
    scheme.onInverseSurface = neutral(dark ? 20 : 95);
    scheme.shadow = neutral(0);
    return scheme;
}

QPalette paletteFromScheme(const ColorScheme& scheme) {
    QPalette palette;
    palette.setColor(QPalette::Window, scheme.surface);
    palette.setColor(QPalette::WindowText, scheme.onSurface);
    palette.setColor(QPalette::Base, scheme.surfaceContainerLowest);
    palette.setColor(QPalette::AlternateBase, scheme.surfaceContainerLow);
    palette.setColor(QPalette::Text, scheme.onSurface);
    palette.setColor(QPalette::PlaceholderText, scheme.onSurfaceVariant);
    palette.setColor(QPalette::Button, scheme.surfaceContainer);
    palette.setColor(QPalette::ButtonText, scheme.onSurface);
    palette.setColor(QPalette::BrightText, scheme.error);
    palette.setColor(QPalette::Highlight, scheme.primary);
    palette.setColor(QPalette::HighlightedText, scheme.onPrimary);
    palette.setColor(QPalette::Link, scheme.primary);
    palette.setColor(QPalette::LinkVisited, scheme.tertiary);
    palette.setColor(QPalette::ToolTipBase, scheme.inverseSurface);
    palette.setColor(QPalette::ToolTipText, scheme.onInverseSurface);
    palette.setColor(QPalette::Light, scheme.surfaceContainerLowest);
    palette.setColor(QPalette::Midlight, scheme.surfaceContainerHigh);
    palette.setColor(QPalette::Mid, scheme.outlineVariant);
    palette.setColor(QPalette::Dark, scheme.outline);
    palette.setColor(QPalette::Shadow, scheme.shadow);

    const QColor disabledText = withAlpha(scheme.onSurface, 0.38);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, disabledText);
    }
    palette.setColor(QPalette::Disabled, QPalette::Button, opaqueBlend(scheme.surface, scheme.onSurface, 0.12));
    palette.setColor(QPalette::Disabled, QPalette::Base, scheme.surface);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, opaqueBlend(scheme.surface, scheme.onSurface, 0.12));
    palette.setColor(QPalette::Disabled, QPalette::HighlightedText, disabledText);
    return palette;
}

QPalette appPalette(ThemeMode mode) {
    return paletteFromScheme(colorSchemeFromSeed(QColor::fromRgba(kThemeSeedColor), mode));
}

ColorScheme appColorScheme() {
    return colorSchemeFromSeed(QColor::fromRgba(kThemeSeedColor), appThemeMode().value());
}

QColor appGreen() {
    return appThemeMode().value() == ThemeMode::dark ? QColor(0x81, 0xC7, 0x84)
                                                     : QColor(0x2E, 0x7D, 0x32);
}

ThemeMode platformThemeHint() {
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128 ? ThemeMode::dark : ThemeMode::light;
}

std::unique_ptr<QStyle> makeAppStyle() {
    return std::make_unique<AppStyle>();
}

void applyAppStyle() {
    // The application owns its style.
    QApplication::setStyle(makeAppStyle().release());
}

ThemeApplier::ThemeApplier(QWidget* window) : m_window(window), m_previousPalette(QApplication::palette()) {
    apply(appThemeMode().value(), false);
    m_listener = appThemeMode().addListener([this](ThemeMode mode) { apply(mode, true); });
}

ThemeApplier::~ThemeApplier() {
    appThemeMode().removeListener(m_listener);
    delete m_fadeOverlay.data();
    setApplicationPalette(m_previousPalette);
}

QVariantAnimation* ThemeApplier::runningFade() const {
    return m_fade.data();
}

void ThemeApplier::apply(ThemeMode mode, bool fade) {
    // A second change during a fade starts from the look now on screen.
    delete m_fadeOverlay.data();
    QLabel* snapshot = nullptr;
    if (fade && m_window && m_window->isVisible() && !m_window->size().isEmpty()) {
        // The old look stays on top as a picture and fades out while the
        // widgets below already paint in the new palette.
        snapshot = new QLabel(m_window);
        snapshot->setObjectName(QStringLiteral("themeCrossFade"));
        snapshot->setAttribute(Qt::WA_TransparentForMouseEvents);
        snapshot->setPixmap(m_window->grab());
        snapshot->setGeometry(m_window->rect());
        snapshot->show();
        snapshot->raise();
    }
    setApplicationPalette(appPalette(mode));
    if (snapshot == nullptr) {
        return;
    }
    auto* effect = new QGraphicsOpacityEffect(snapshot);
    effect->setOpacity(1.0);
    snapshot->setGraphicsEffect(effect);
    auto* animation = new QVariantAnimation(snapshot);
    animation->setDuration(static_cast<int>(kThemeFadeDuration.count()));
    animation->setStartValue(1.0);
    animation->setEndValue(0.0);
    QObject::connect(animation, &QVariantAnimation::valueChanged, effect,
                     [effect](const QVariant& value) { effect->setOpacity(value.toDouble()); });
    QObject::connect(animation, &QVariantAnimation::finished, snapshot, &QObject::deleteLater);
    m_fadeOverlay = snapshot;
    m_fade = animation;
    animation->start();
}

}  // namespace mivor::ui
