#pragma once

#include <QMainWindow>

class QLabel;

namespace mivor::ui {

// The application's one window. Until the worker reports ready it shows a
// progress text in the label named "startupLabel".
class AppWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit AppWindow(QWidget* parent = nullptr);

private:
    QLabel* m_startupLabel;
};

}  // namespace mivor::ui
