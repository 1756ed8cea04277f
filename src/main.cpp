// The program's composition root: starts the toolkit and shows the window.

#include "ui/common/app_window.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("mivor"));
    mivor::ui::AppWindow window;
    window.show();
    return QApplication::exec();
}
