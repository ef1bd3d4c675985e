// SPDX-License-Identifier: MIT
#include "random.h"

#include <chrono>

namespace starspan {

RandomSource &Random()
{
    static RandomSource source;
    return source;
}

std::uint32_t TickCount()
{
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
            duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void Randomize()
{
    Random().seed(TickCount());
}

} // namespace starspan
