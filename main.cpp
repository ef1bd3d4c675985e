// SPDX-License-Identifier: MIT
#include "desktopentry.h"
#include "random.h"
#include "starspan.h"
#include "usflagseals.h"

#include <QApplication>

// Builds the main window, then the picker, which holds its address and is destroyed before it, and
// runs the event loop until the program ends.
int main(int argc, char *argv[])
{
    starspan::KeepPixelsLiteral();
    QApplication application(argc, argv);
    starspan::Randomize();
    starspan::TfStarspan mainWindow;
    starspan::TfUSAFlagSeals picker(&mainWindow);
    starspan::BelongToDesktopEntry(mainWindow);
    mainWindow.show();
    return application.exec();
}
