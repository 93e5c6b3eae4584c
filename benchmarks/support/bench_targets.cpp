/*
 * Collects the benchmark figures that have a target and prints each with a verdict. Recording and
 * printing share one map that lives as long as the process, so printing has to come after the last
 * run. The map is keyed by figure name alone, so two benchmarks in one program that use the same
 * name share one entry.
 */
#include "bench_targets.h"

#include <cstdio>
#include <map>
#include <string_view>

namespace tarvo::bench {

namespace {

struct TargetFigure {
    double value = 0;
    Bound bound = Bound::atMost;
    double target = 0;
};

// By name, in name order; a repeated run keeps its last figure.
std::map<std::string, TargetFigure>& targetFigures()
{
    static std::map<std::string, TargetFigure> figures;
    return figures;
}

const char* boundText(Bound bound)
{
    switch (bound) {
    case Bound::under:
        return "<";
    case Bound::atMost:
        return "<=";
    case Bound::atLeast:
        return ">=";
    }
    return "?";
}

bool holds(const TargetFigure& figure)
{
    // Only under is strict: 5 against a target of 5 misses under but holds for atMost and atLeast.
    switch (figure.bound) {
    case Bound::under:
        return figure.value < figure.target;
    case Bound::atMost:
        return figure.value <= figure.target;
    case Bound::atLeast:
        return figure.value >= figure.target;
    }
    return false;
}

} // namespace

void targetCounter(benchmark::State& state, const std::string& name, double value, Bound bound, double target)
{
    state.counters[name] = value;
    targetFigures()[name] = TargetFigure { value, bound, target };
}

void printTargetFigures(const char* program)
{
    std::string_view name(program ? program : "");
    // Leaves the bare program name: build/bench_x becomes bench_x, and a name without a slash
    // stays whole.
    if (const auto slash = name.rfind('/'); slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    // The verdict compares the full values while the columns show four significant digits:
    // 10.00004 against <= 10 prints as 10 and still misses.
    for (const auto& [figure, result] : targetFigures())
        std::printf("tarvo-figure\t%.*s\t%s\t%.4g\t%s\t%.4g\t%s\n", int(name.size()), name.data(), figure.c_str(),
            result.value, boundText(result.bound), result.target, holds(result) ? "holds" : "misses");
    std::fflush(stdout);
}

} // namespace tarvo::bench
