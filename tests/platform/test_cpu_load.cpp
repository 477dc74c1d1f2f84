#include "platform/CpuLoad.h"
#include "platform/linux/ProcStat.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <stdexcept>
#include <vector>

using tokinoe::platform::ProcStatSampler;
using tokinoe::platform::TCpuLoad;
using tokinoe::platform::TCpuSample;
using tokinoe::test::TempDir;

namespace {

// A /proc/stat whose aggregate line carries the given counters (user, nice,
// system, idle, iowait, irq, softirq, steal, guest, guest_nice), with the
// per-processor lines and the rest of the file around it as the kernel
// writes them.
std::string Stat(long long user, long long idle, long long iowait = 0)
{
    char line[256];
    std::snprintf(line, sizeof line, "cpu  %lld 0 3 %lld %lld 0 0 0 77 0\n", user, idle, iowait);
    return std::string(line) +
           "cpu0 1 2 3 4 5 6 7 8 0 0\n"
           "cpu1 1 2 3 4 5 6 7 8 0 0\n"
           "intr 12345 0 0\nctxt 999\nbtime 1700000000\nprocesses 10\n";
}

struct FakeStat : TempDir {
    std::string Path = File("stat");
    TCpuLoad Load{ProcStatSampler(Path)};
    std::uint8_t Measure(const std::string& contents)
    {
        Write("stat", contents);
        return Load.GetUsage();
    }
};

}  // namespace

TEST(CpuLoad, FirstMeasurementIsZeroThenAveragesSinceThePrevious)
{
    FakeStat stat;
    EXPECT_EQ(stat.Measure(Stat(1000, 5000)), 0);
    // Two processors over 100 ticks each: one busy, one idle.
    EXPECT_EQ(stat.Measure(Stat(1100, 5100)), 50);
    // Idle 60 % of the span, iowait counted as idle.
    EXPECT_EQ(stat.Measure(Stat(1140, 5150, 10)), 40);
    // 49.9 % is truncated, not rounded: it passes a gate at 50.
    EXPECT_EQ(stat.Measure(Stat(1140 + 499, 5150 + 501, 10)), 49);
    // Fully busy and fully idle spans.
    EXPECT_EQ(stat.Measure(Stat(2139, 5651, 10)), 100);
    EXPECT_EQ(stat.Measure(Stat(2139, 6651, 10)), 0);
}

TEST(CpuLoad, ResetMakesTheNextMeasurementTheFirst)
{
    FakeStat stat;
    stat.Measure(Stat(0, 0));
    EXPECT_EQ(stat.Measure(Stat(100, 0)), 100);
    stat.Load.ResetSamples();
    EXPECT_EQ(stat.Measure(Stat(200, 0)), 0);
    EXPECT_EQ(stat.Measure(Stat(200, 100)), 0);
}

TEST(CpuLoad, UnreadableCountersGiveZeroAndKeepTheStoredSample)
{
    FakeStat stat;
    stat.Measure(Stat(1000, 1000));
    for (const std::string& broken : {std::string(), std::string("cpu0 1 2 3 4\n"),
                                     std::string("cpu  1 2\n"), std::string("cpu  x y z w\n")}) {
        EXPECT_EQ(stat.Measure(broken), 0) << broken;
    }
    std::remove(stat.Path.c_str());
    EXPECT_EQ(stat.Load.GetUsage(), 0);
    // Measured against the sample before the failures: 300 busy of 400.
    EXPECT_EQ(stat.Measure(Stat(1300, 1100)), 75);
}

TEST(CpuLoad, CountersRunningBackwardsGiveWhatTheFormulaGivesOrARangeError)
{
    FakeStat stat;
    stat.Measure(Stat(1000, 1000));
    // Time -100 ticks, idle +50: 100 - (50 / -100) * 100 = 150.
    EXPECT_EQ(stat.Measure(Stat(850, 1050)), 150);
    // Time -100, idle +300 from there: 400, beyond a byte.
    try {
        stat.Measure(Stat(450, 1350));
        FAIL() << "no range error";
    } catch (const std::out_of_range& e) {
        EXPECT_NE(std::string(e.what()).find("範囲チェックエラー"), std::string::npos);
    }
    // The failed measurement stored nothing: this spans from (850, 1050).
    EXPECT_EQ(stat.Measure(Stat(900, 1100)), 50);
}

TEST(CpuLoad, ProcessorCountDividesTheIdleShareOfASampledClock)
{
    // A sampler that counts elapsed time once (not per processor), as the
    // Windows counters do.
    std::vector<TCpuSample> samples = {{0, 0, 2}, {1000, 1000, 2}, {2000, 1500, 2}};
    std::size_t next = 0;
    TCpuLoad load([&](TCpuSample& s) {
        s = samples.at(next++);
        return true;
    });
    EXPECT_EQ(load.GetUsage(), 0);
    EXPECT_EQ(load.GetUsage(), 50);   // one of two processors idle all along
    EXPECT_EQ(load.GetUsage(), 0);    // both idle
}

TEST(CpuLoad, SameTimeTwiceMeasuresNothing)
{
    FakeStat stat;
    stat.Measure(Stat(1000, 1000));
    EXPECT_EQ(stat.Measure(Stat(1000, 1000)), 0);
    EXPECT_EQ(stat.Measure(Stat(1100, 1000)), 100);
}

TEST(CpuLoad, ReadsThisSystemsCounters)
{
    TCpuSample sample;
    ASSERT_TRUE(tokinoe::platform::SystemCpuSampler()(sample));
    EXPECT_GT(sample.Time, 0);
    EXPECT_GE(sample.Idle, 0);
    EXPECT_LE(sample.Idle, sample.Time);
}
