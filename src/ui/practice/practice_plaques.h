#pragma once

// The look every task plaque shares, in the task slider and in the
// evaluation dialog: the tinted container, the generated-task mark and the
// fitted italic task text. Interface thread only.

#include <QColor>
#include <QString>
#include <QWidget>

namespace mivor::ui {

class FittedText;
class UiTimerFactory;

// The practice colours of the theme shown now.
QColor practicePrimary();
QColor practicePrimaryContainer();
QColor practiceOnPrimaryContainer();

// A full-width box with rounded corners (radius 12) in the primary container
// colour at 45 % with a 1-px primary border at 18 % and a soft shadow,
// holding `child`.
class PracticeTaskPlaqueContainer : public QWidget {
    Q_OBJECT

public:
    explicit PracticeTaskPlaqueContainer(QWidget* child, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// `child` with 24 px on both sides and the mark "✨" (size 14) 6 px from the
// top and 12 px from the right: the sign of a generated task.
QWidget* buildPracticeAiContent(QWidget* child);

// The task text centred, in italics, weight 400, fitted from 6 to 15 px,
// wrapping, with 16 px on both sides.
FittedText* buildPracticeTaskText(const QString& text, UiTimerFactory* timers = nullptr);

}  // namespace mivor::ui
