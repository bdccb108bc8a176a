// A menu choice of a language: the built-in German into every window, the refresh of the texts code had
// copied into controls, and one repaint of the main window. It must feel immediate (well under 100 ms).
#include "app/program_windows.h"
#include "device/usb.h"
#include "frame/TfmMain.h"
#include "language/message_texts.h"
#include "language/string_section.h"
#include "platform/usbkit/sim_device.h"

#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

class NullSplash : public quarvel::SplashProgress {
public:
    void setProgress(int, const QString&) override {}
};

void BM_LanguageLoad(benchmark::State& state) {
    QTemporaryDir home;
    qputenv("QUARVEL_HOME", home.path().toLocal8Bit());
    // The windows reach the device as they are made: a link of their own, on the simulated device, that
    // outlives them, as the program's main installs it.
    quarvel::TRDeviceLink link;
    quarvel::ScopedDeviceLink linkInstalled(link);
    quarvel::SetUsbKit(std::make_shared<quarvel::usbkit::SimKit>());
    quarvel::ApplyBuiltInEnglishTexts(quarvel::Messages());
    NullSplash splash;
    std::vector<QWidget*> windows = quarvel::CreateProgramWindows(quarvel::ProgramWindows(), splash);
    quarvel::TfmMain* main = quarvel::fmMain;
    main->resize(1000, 700);
    QImage image(1000, 700, QImage::Format_RGB32);
    main->render(&image);
    bool loaded = true;
    for (auto _ : state) {
        loaded = loaded && !main->LoadLanguageFromResource(QStringLiteral("German"));
        main->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    if (!loaded) state.SkipWithError("the built-in German language did not load");
    std::for_each(windows.rbegin(), windows.rend(), [](QWidget* w) { delete w; });
    qunsetenv("QUARVEL_HOME");
}
BENCHMARK(BM_LanguageLoad)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
