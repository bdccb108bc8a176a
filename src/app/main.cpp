// Program entry: brings the application up, creates its windows and runs the message loop.
#include "app/program_windows.h"
#include "device/calibration.h"
#include "device/usb.h"
#include "frame/TfmMain.h"
#include "frame/command_line.h"
#include "frame/frame_state.h"
#include "frame/linux_install.h"
#include "frame/logo.h"
#include "frame/program_end.h"
#include "frame/termination_signals.h"
#include "language/message_texts.h"
#include "language/string_section.h"
#include "platform/text/ansi_codec.h"
#include "platform/text/conventions.h"

#include <QApplication>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// "--help" and "--version" answer on standard output without a display: no window is made for them.
QStringList RawArguments(int argc, char** argv);

bool AnswerInfoRequest(int argc, char** argv) {
    switch (quarvel::FindInfoRequest(RawArguments(argc, argv))) {
    case quarvel::InfoRequest::Help:
        std::fputs(quarvel::UsageText().toLocal8Bit().constData(), stdout);
        return true;
    case quarvel::InfoRequest::Version:
        std::printf("Quarvel %s\n", QUARVEL_VERSION);
        return true;
    case quarvel::InfoRequest::None:
        break;
    }
    return false;
}

QStringList RawArguments(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

void ReportUnknownArguments(const QStringList& arguments) {
    for (const QString& unknown : quarvel::UnknownArguments(arguments))
        std::fprintf(stderr, "quarvel: ignoring unknown argument \"%s\" (see quarvel --help)\n",
                     unknown.toLocal8Bit().constData());
}

// Without a display, the arguments that name nothing are said first, then that there is no display; the
// program ends with a failure status instead of Qt's abort.
[[noreturn]] void EndWithoutDisplay(const QStringList& arguments) {
    ReportUnknownArguments(quarvel::WithoutQtArguments(arguments));
    std::fprintf(stderr, "%s\n", quarvel::NoDisplayText().toLocal8Bit().constData());
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
}

// While the application is made, Qt's platform messages are held back: a display that does not answer ends
// in one line of ours (Qt's own would advise reinstalling the program); any other start says them after all.
QStringList startArguments;
QStringList heldBack;
QtMessageHandler defaultHandler = nullptr;

void StartMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg && message.contains(QLatin1String("platform plugin")))
        EndWithoutDisplay(startArguments);
    const char* category = context.category != nullptr ? context.category : "";
    if (type != QtFatalMsg && std::strncmp(category, "qt.qpa", 6) == 0) {
        heldBack << message;
        return;
    }
    if (defaultHandler != nullptr) defaultHandler(type, context, message);
}

} // namespace

int main(int argc, char** argv) {
    if (AnswerInfoRequest(argc, argv)) return 0;
    startArguments = RawArguments(argc, argv);
    if (quarvel::DisplayMissing(qEnvironmentVariable("QT_QPA_PLATFORM"), qEnvironmentVariable("DISPLAY"),
                                qEnvironmentVariable("WAYLAND_DISPLAY"), startArguments))
        EndWithoutDisplay(startArguments);
    // A file grown past the size limit (ulimit -f) must fail its write with a reason, not end the program.
    std::signal(SIGXFSZ, SIG_IGN);
    // The program-wide objects (docs/architecture.md, "Program-wide"), each installed where the free
    // functions that must reach it find it. The device link outlives every window and worker: it is made
    // first and goes last.
    quarvel::text::TextConventions textConventions;
    quarvel::text::ScopedTextConventions textConventionsInstalled(textConventions);
    quarvel::TRDeviceLink link;
    quarvel::ScopedDeviceLink linkInstalled(link);
    defaultHandler = qInstallMessageHandler(StartMessages);
    QApplication app(argc, argv);
    qInstallMessageHandler(defaultHandler);
    for (const QString& message : std::as_const(heldBack))
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    quarvel::MessageTexts messages;
    quarvel::ScopedMessages messagesInstalled(messages);
    quarvel::FrameState frameState;
    quarvel::ScopedFrameState frameStateInstalled(frameState);
    // Qt has taken its own options out; what names no switch of ours is said once and left alone.
    ReportUnknownArguments(QApplication::arguments().mid(1));
    // The windows take captions from the message texts as they are built, so the texts the program speaks
    // until the language step are there before the first window.
    quarvel::ApplyBuiltInEnglishTexts(quarvel::Messages());
    // 8-bit texts (comments in data files, ANSI language files) use the code page of the system's language.
    quarvel::text::SetAnsiCodePage(quarvel::text::CodePageOfLocale(QLocale::system()));

    quarvel::TfmLogo* splash = quarvel::ShowSplash();

    QApplication::setApplicationName(QString::fromLatin1(quarvel::kProgramTitle));
    QApplication::setWindowIcon(quarvel::ProgramIcon());
    // The program ends when the main window closes, not when its last visible window does.
    QApplication::setQuitOnLastWindowClosed(false);
    quarvel::BindApplicationActivate(app);
    // QUARVEL_DEVICE=sim: the simulated device, with its own pauses in real time; else the USB device.
    quarvel::SetUsbKit(quarvel::usbkit::CreateKitFromEnvironment());

    // The calibration read at start-up, shared by the main window, the analog pages and the calibration
    // window.
    auto calibration = std::make_shared<quarvel::TRCalibration>();
    std::vector<QWidget*> windows = quarvel::CreateWiredProgramWindows(*splash, calibration);

    quarvel::TfmMain* mainWindow = quarvel::WindowSetOf(windows).fmMain;
    quarvel::CloseOnTerminationSignals(mainWindow);
    // Showing the main window runs its start-up, which also frees the splash.
    mainWindow->show();
    // A window that ended the program during the start-up ("-INF"): no message loop, no shutdown.
    const int result = quarvel::ProgramEndRequested() ? 0 : QApplication::exec();

    std::for_each(windows.rbegin(), windows.rend(), [](QWidget* w) { delete w; });
    if (quarvel::fmLogo) delete quarvel::fmLogo;
    return result;
}
