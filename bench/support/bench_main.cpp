// Shared entry of every benchmark program: a QApplication on the offscreen platform (charts paint text), the
// program-wide objects as the program's main makes them, then Google Benchmark.
#include "support/program_state.h"

#include <QApplication>
#include <benchmark/benchmark.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const quarvel::testing::ProgramState state;
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
