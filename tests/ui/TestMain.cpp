// The UI suite's own main: the offscreen platform unless the caller chose
// one (so discovery needs no display), and one QApplication for all tests.
// Desktop notices go nowhere: the machine running the tests is nobody's
// desktop, and Qt's D-Bus thread would only add noise under ThreadSanitizer;
// the tests that look at notices catch them themselves.
#include "SavedAtOnceChild.h"
#include "ui/DesktopNotice.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    DesktopNotice::setHandler([](const DesktopNotice::Notice&) {});
    if (const int child = runSavedAtOnceChild(); child >= 0)
        return child;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
