/*
 * Builds the placeholder's shell options: a heading with the title at 1.6 times its font size, a
 * note, and, when the screen can go back, a button. The constructor hands these options to
 * ScreenShell, then finds the button by its object name and wires it to pop the route through the
 * nearest AppNavigator.
 */
#include "ui/app/placeholder_screen.h"

#include "ui/common/selectable_text.h"
#include "ui/foundation/app_navigator.h"

#include <QPushButton>

namespace mivor::ui {
namespace {

ScreenShellOptions placeholderOptions(const QString& title, bool canGoBack) {
    ScreenShellOptions options;
    options.title = title;
    options.helpText = PlaceholderScreen::tr("This screen is not available yet.");
    options.topPadding = 18;

    auto* heading = new SelectableText(title);
    heading->setObjectName(QStringLiteral("placeholderTitle"));
    heading->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QFont font = heading->font();
    // Scales the inherited size, so a 10 pt font becomes 16 pt.
    font.setPointSizeF(font.pointSizeF() * 1.6);
    heading->setFont(font);
    options.children.push_back(heading);

    auto* note = new SelectableText(PlaceholderScreen::tr("This screen is not available yet."));
    note->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    options.children.push_back(note);

    if (canGoBack) {
        // The button is not connected here. The constructor finds it after ScreenShell has placed
        // the children, using the object name set on the next line.
        auto* back = new QPushButton(PlaceholderScreen::tr("Back"));
        back->setObjectName(QStringLiteral("placeholderBack"));
        options.children.push_back(back);
    }
    return options;
}

}  // namespace

PlaceholderScreen::PlaceholderScreen(const QString& title, bool canGoBack, QWidget* parent)
    : ScreenShell(placeholderOptions(title, canGoBack), parent) {
    setObjectName(QStringLiteral("placeholderScreen"));
    // When canGoBack is false no child has this name, so nothing is connected.
    if (auto* back = findChild<QPushButton*>(QStringLiteral("placeholderBack"))) {
        connect(back, &QPushButton::clicked, this, [this] {
            // The navigator is looked up at click time, so a screen with no navigator above it
            // ignores the click.
            if (AppNavigator* navigator = AppNavigator::of(this)) {
                navigator->maybePop();
            }
        });
    }
}

}  // namespace mivor::ui
