#include "ui/common/app_window.h"

#include <QLabel>

namespace mivor::ui {

AppWindow::AppWindow(QWidget* parent) : QMainWindow(parent), m_startupLabel(new QLabel(this)) {
    setWindowTitle(QStringLiteral("mivor"));
    m_startupLabel->setObjectName(QStringLiteral("startupLabel"));
    m_startupLabel->setTextFormat(Qt::PlainText);
    m_startupLabel->setAlignment(Qt::AlignCenter);
    m_startupLabel->setText(tr("Starting…"));
    setCentralWidget(m_startupLabel);
    resize(900, 640);
}

}  // namespace mivor::ui
