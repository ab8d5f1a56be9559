/*
 * Times each registered case that matches the filter and prints its speed relative to real time,
 * taking the fastest of three runs after an untimed one.
 */
#include "BenchKit.h"

#include <algorithm>
#include <cstring>

// Usage: TesselDspBench [substring]   runs every case whose name contains it.
int main (int argc, char** argv)
{
    const char* filter = argc > 1 ? argv[1] : "";
    std::printf ("%-52s %14s\n", "case", "x real time");

    for (auto& c : benchkit::registry())
    {
        if (std::strstr (c.name.c_str(), filter) == nullptr)
            continue;

        c.run(); // warm-up: first-touch allocation and caches
        double best = 1.0e30;
        for (int repeat = 0; repeat < 3; ++repeat)
        {
            const auto start = std::chrono::steady_clock::now();
            c.run();
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            best = std::min (best, took.count());
        }
        // 60 s of audio rendered in 0.5 s prints 120.0; the floor prevents a division by zero when
        // the clock sees no time pass.
        std::printf ("%-52s %14.1f\n", c.name.c_str(), c.audioSeconds / std::max (best, 1.0e-9));
    }
    return 0;
}
