// The main() of benchmark programs that drive widgets: an offscreen widget application, then Google
// Benchmark.
#include "bench_targets.h"

#include <QApplication>

#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    tarvo::bench::printTargetFigures(argv[0]);
    return 0;
}
