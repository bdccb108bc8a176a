// Program entry: brings the application up, creates its windows and runs the message loop.
#include "app/program_windows.h"
#include "device/usb.h"
#include "frame/TfmMain.h"
#include "frame/logo.h"
#include "frame/program_end.h"
#include "frame/termination_signals.h"
#include "language/message_texts.h"
#include "language/string_section.h"

#include <QApplication>

#include <algorithm>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The windows take captions from the message texts as they are built, so the texts the program speaks
    // until the language step are there before the first window.
    quarvel::ApplyBuiltInEnglishTexts(quarvel::Messages());

    quarvel::TfmLogo* splash = quarvel::ShowSplash();

    QApplication::setApplicationName(QString::fromLatin1(quarvel::kProgramTitle));
    // The program ends when the main window closes, not when its last visible window does.
    QApplication::setQuitOnLastWindowClosed(false);
    quarvel::BindApplicationActivate(app);
    // QUARVEL_DEVICE=sim: the simulated device, with its own pauses in real time; else the USB device.
    quarvel::SetUsbKit(quarvel::usbkit::CreateKitFromEnvironment());

    std::vector<QWidget*> windows = quarvel::CreateProgramWindows(quarvel::ProgramWindows(), *splash);

    quarvel::CloseOnTerminationSignals(quarvel::fmMain);
    // Showing the main window runs its start-up, which also frees the splash.
    quarvel::fmMain->show();
    // A window that ended the program during the start-up ("-INF"): no message loop, no shutdown.
    const int result = quarvel::ProgramEndRequested() ? 0 : QApplication::exec();

    std::for_each(windows.rbegin(), windows.rend(), [](QWidget* w) { delete w; });
    if (quarvel::fmLogo) delete quarvel::fmLogo;
    return result;
}
