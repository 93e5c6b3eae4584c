// The main() of every benchmark program: a Qt application for the futures and timers, then Google
// Benchmark.
#include "bench_targets.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    tarvo::bench::printTargetFigures(argv[0]);
    return 0;
}
