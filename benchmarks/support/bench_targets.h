#pragma once

#include <benchmark/benchmark.h>

#include <string>

namespace tarvo::bench {

enum class Bound { under, atMost, atLeast };

// Sets the counter like any other and keeps the figure with its target: after the run the program's
// main writes one line per kept figure, from which ./bench prints its summary table.
void targetCounter(benchmark::State& state, const std::string& name, double value, Bound bound, double target);

// One tab-separated line per kept figure on stdout: "tarvo-figure", program, name, value, bound,
// target, "holds" or "misses".
void printTargetFigures(const char* program);

} // namespace tarvo::bench
