// What every part of the benchmark driver shares: its clock, the pace of the
// measurements and the greys they look for.
#pragma once

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace bench {

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;
using namespace std::chrono_literals;

constexpr std::uint32_t StartGrey = 0x808080;
constexpr int DragMoves = 64;
// A common mouse reports 125 times a second.
constexpr auto DragInterval = 8ms;
// No drawing for this long counts as the screen being at rest.
constexpr auto Quiet = 50ms;
constexpr auto SettleQuiet = 300ms;
// Between two reads of the screen while waiting, at most this long passes
// even when no drawing is reported. The server sends a DAMAGE event when it
// next flushes its output to the driver, which can be milliseconds after the
// drawing, so the events only hasten the reads: the step sets the precision.
constexpr auto PollStep = 250us;

inline double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// 0xRRGGBB with the three channels at `level`.
inline std::uint32_t Grey(int level)
{
    const auto l = static_cast<std::uint32_t>(level);
    return l << 16 | l << 8 | l;
}

[[noreturn]] inline void Fail(const std::string& what) { throw std::runtime_error(what); }

} // namespace bench
