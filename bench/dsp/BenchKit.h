#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// Tiny benchmark registry: each case renders a known length of audio and the
// runner prints how many times faster than real time that was.
namespace benchkit
{
struct BenchCase
{
    std::string name;
    double audioSeconds = 0.0;      // length of audio one run renders
    std::function<void()> run;      // renders audioSeconds of audio once
};

inline std::vector<BenchCase>& registry()
{
    static std::vector<BenchCase> cases;
    return cases;
}

struct Registrar
{
    Registrar (std::string name, double audioSeconds, std::function<void()> run)
    {
        registry().push_back ({ std::move (name), audioSeconds, std::move (run) });
    }
};

// Keeps the optimiser from discarding a result.
inline void keep (float value)
{
    static volatile float sink = 0.0f;
    sink = sink + value;
}
} // namespace benchkit

#define TESSEL_BENCH_CONCAT_INNER(a, b) a##b
#define TESSEL_BENCH_CONCAT(a, b) TESSEL_BENCH_CONCAT_INNER (a, b)
// TESSEL_BENCH("name", seconds) { ...render `seconds` of audio... }
#define TESSEL_BENCH(name, seconds)                                                        \
    static void TESSEL_BENCH_CONCAT (benchBody_, __LINE__)();                               \
    static const benchkit::Registrar TESSEL_BENCH_CONCAT (benchReg_, __LINE__) (           \
        name, seconds, TESSEL_BENCH_CONCAT (benchBody_, __LINE__));                          \
    static void TESSEL_BENCH_CONCAT (benchBody_, __LINE__)()
