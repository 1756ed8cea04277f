// The baseline of launch_first_frame.sh: a Qt Widgets program that opens an
// empty window of the program's title and size and does nothing else.

#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Mivor"));
    window.resize(900, 640);
    window.show();
    return QApplication::exec();
}
