/*
 * Each turn first delivers the posted events, then processes pending ones, so more turns reach
 * deeper chains.
 */
#include "settle.h"

#include <QCoreApplication>

namespace mivor::test {

void settle(int turns) {
    for (int turn = 0; turn < turns; ++turn) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

}  // namespace mivor::test
