// MorvaneQuorin: started by the entry program with its token; runs from the login dialog
// into the main window.

#include "frmmain.h"
#include "singleapplication.h"
#include "startup.h"

int main(int argc, char **argv)
{
    if (isCrashBoxCall(argc, argv))
        return crashBoxMain(argc, argv);
    return startupMain(argc, argv, [](SingleApplication &app) {
        frmMain window;
        QObject::connect(&app, &SingleApplication::messageAvailable, &window, &frmMain::onReceiveOtherAppMessage);
        window.show();
        return app.exec();
    });
}
