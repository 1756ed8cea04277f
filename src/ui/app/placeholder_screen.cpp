#include "ui/app/placeholder_screen.h"

#include "ui/app/app_navigator.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace mivor::ui {

PlaceholderScreen::PlaceholderScreen(const QString& title, bool canGoBack, QWidget* parent)
    : QWidget(parent), m_title(title) {
    setObjectName(QStringLiteral("placeholderScreen"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("placeholderTitle"));
    heading->setTextFormat(Qt::PlainText);
    heading->setAlignment(Qt::AlignCenter);
    QFont font = heading->font();
    font.setPointSizeF(font.pointSizeF() * 1.6);
    heading->setFont(font);
    layout->addWidget(heading);
    auto* note = new QLabel(tr("This screen is not available yet."), this);
    note->setTextFormat(Qt::PlainText);
    note->setAlignment(Qt::AlignCenter);
    layout->addWidget(note);
    if (canGoBack) {
        auto* back = new QPushButton(tr("Back"), this);
        back->setObjectName(QStringLiteral("placeholderBack"));
        connect(back, &QPushButton::clicked, this, [this] {
            if (AppNavigator* navigator = AppNavigator::of(this)) {
                navigator->maybePop();
            }
        });
        layout->addWidget(back, 0, Qt::AlignHCenter);
    }
    layout->addStretch(1);
}

}  // namespace mivor::ui
