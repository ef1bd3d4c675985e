// SPDX-License-Identifier: MIT
// Hostile pictures: the decode time of files built to cost as much as a
// picture may, against the budget; and the memory a showing of fifty very
// thin pictures holds.
#include "picker_costs.h"

#include "floor.h"

#include "hostilejpeg.h"
#include "jpegdecoder.h"
#include "picturetesthelpers.h"
#include "pictureview.h"

#include "jpegdecoder_p.h"

#include <QFile>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace starspan::bench {

namespace {

namespace tj = starspan::testjpeg;

using testjpeg::Frame;

// Builds JPEG files that are costly to decode, times their loading against the decode budget, and
// measures the memory that fifty very thin pictures take. RegisterHostileBenchmarks writes the
// files, records them in g_hostile and registers benchmarks that point into it.
// PrintHostileSummary runs after those benchmarks, finds their medians by name and then times some
// further loads itself. ReportThinShowingMemory shares none of that state. The enumerators serve
// as indexes into CodingNames and into the summary's arrays for the worst files.
enum Coding { BaselineHuffman, ProgressiveHuffman, BaselineArithmetic, ProgressiveArithmetic };
// The order must match the enumerators of Coding, and the length sets the size of the per-coding
// arrays in PrintHostileSummary.
constexpr const char *CodingNames[] = { "baseline Huffman", "progressive Huffman",
                                        "baseline arithmetic", "progressive arithmetic" };

struct Hostile
{
    // Also the end of the file's name and of its benchmark's name, so it has to be unique for the
    // summary to find the right median.
    const char *name;
    Coding coding;
    bool legitimate; // a real picture's kind, measured for comparison
    QString path;
    double estimate; // the work committed before decoding, in budget shares
};
// The registered benchmarks keep pointers to these elements, so the vector must not grow or be
// reordered once the first of them is registered.
std::vector<Hostile> g_hostile;

// Random bits that no encoder can compress: the most entropy-coded data per pixel.
std::uint32_t noise(int x, int y)
{
    // The value depends on the coordinates alone, so each run encodes the same pixels. The
    // unsigned products wrap around by design, and the shifts carry high bits down into the low
    // ones.
    std::uint32_t v
            = static_cast<std::uint32_t>(x) * 2654435761u ^ static_cast<std::uint32_t>(y) * 40503u;
    v ^= v >> 13;
    v *= 0x5bd1e995u;
    return v ^ (v >> 15);
}

// A photograph's fine detail over a smooth pattern.
std::uint32_t photo(int x, int y)
{
    // The mask keeps the low four bits of each colour byte, so the noise moves a channel by 15 at
    // most. The pattern is laid out for 4400 x 4400, the size at which the photo file is encoded.
    return tj::PatternPixel(x, y, 4400, 4400, 7) ^ (noise(x, y) & 0x0f0f0fu);
}

std::vector<unsigned char> costliest(int side, bool progressive)
{
    return tj::FromCoefficients({ .width = side,
                                  .height = side,
                                  .arithmetic = true,
                                  .progressive = progressive,
                                  .coefficient = tj::CostliestCoefficient });
}

// Grey, a DC scan, an AC scan, then twenty refinement scans of the whole band
// and of the DC, over blocks that stay empty: almost no bytes.
std::vector<unsigned char> refinements(int side)
{
    // The last two numbers of a scan are the high and low bit positions of successive
    // approximation. The first two scans leave ten low bits open; the loop then refines one bit
    // per round, from 10 to 9 down to 1 to 0. Ten rounds of two scans and the two opening ones
    // make the 22 in the benchmark names.
    std::vector<tj::Scan> scans = { { { 0 }, 0, 0, 0, 10 }, { { 0 }, 1, 63, 0, 10 } };
    for (int al = 9; al >= 0; --al) {
        scans.push_back({ { 0 }, 1, 63, al + 1, al });
        scans.push_back({ { 0 }, 0, 0, al + 1, al });
    }
    return tj::FromCoefficients({ .width = side,
                                  .height = side,
                                  .components = 1,
                                  .arithmetic = true,
                                  .scans = scans,
                                  .coefficient = [](int, int) { return 0; } });
}

void loadOnce(benchmark::State &state, const Hostile *file)
{
    std::string outcome;
    for (auto _ : state) {
        DecodedPicture picture;
        QString error;
        const bool ok = LoadJpegFile(file->path, Frame, picture, error);
        // A refusal is a result here and not a failure: its time counts, and the label shows the
        // first 60 characters of its message. The label comes from the last iteration.
        outcome = ok ? "shown" : error.left(60).toStdString();
        benchmark::DoNotOptimize(picture.image.constBits());
    }
    state.SetLabel(outcome);
}

// Fifty loads of the same file, as a showing whose every picture is like it.
void loadFifty(benchmark::State &state, const Hostile *file)
{
    for (auto _ : state) {
        for (int i = 0; i < 50; ++i) {
            DecodedPicture picture;
            QString error;
            // The outcome is not checked, so refused files are timed as well. Picture and error
            // are made anew for each load, so creating and freeing them is part of the time.
            benchmark::DoNotOptimize(LoadJpegFile(file->path, Frame, picture, error));
        }
    }
}

} // namespace

// Stops with false at the first file that cannot be written. The benchmarks read the files again
// at each load, so the folder has to outlive both the benchmark run and the summary.
bool RegisterHostileBenchmarks(const QString &folder)
{
    // The first entry has a second role: the hostile50 benchmark and the summary take it as
    // g_hostile[0]. Reordering the list changes which file is loaded fifty times.
    const struct
    {
        const char *name;
        Coding coding;
        bool legitimate;
        std::vector<unsigned char> bytes;
    } files[] = {
        // Huffman coding. Just under the budget: coefficient memory and every kind of scan.
        { "28-scans-4400x4400", ProgressiveHuffman, false,
          tj::FlatProgressive(4400, 4400, tj::MaxFlatScans) },
        { "2-scans-6000x6000", ProgressiveHuffman, false, tj::FlatProgressive(6000, 6000, 2) },
        // Over it: refused once the budget is spent, or at once.
        { "28-scans-5000x5000", ProgressiveHuffman, false,
          tj::FlatProgressive(5000, 5000, tj::MaxFlatScans) },
        { "2090-scans-8x8", ProgressiveHuffman, false,
          tj::Encode({ .width = 8, .height = 8, .everyBitItsOwnScan = true },
                     [](int x, int y) { return noise(x, y); }) },
        { "noise-progressive-4000x4000", ProgressiveHuffman, false,
          tj::Encode({ .width = 4000,
                       .height = 4000,
                       .quality = 100,
                       .progressive = true,
                       .fullChroma = true },
                     noise) },
        { "noise-baseline-3000x3000", BaselineHuffman, false,
          tj::Encode({ .width = 3000, .height = 3000, .quality = 100, .fullChroma = true },
                     noise) },
        { "largest-coefficients-cmyk-1500x1500", BaselineHuffman, false,
          tj::FromCoefficients({ .width = 1500,
                                 .height = 1500,
                                 .components = 4,
                                 .coefficient = [](int, int k) { return k == 0 ? 0 : 1023; } }) },
        // Arithmetic coding: the costliest blocks, just under the budget and over it.
        { "costliest-arithmetic-1040x1040", BaselineArithmetic, false, costliest(1040, false) },
        { "costliest-arithmetic-1400x1400", BaselineArithmetic, false, costliest(1400, false) },
        // Every block holds one coefficient, the last: a few bytes, refused from the header.
        { "one-coefficient-10000x10000", BaselineArithmetic, false,
          tj::WithDimensions(tj::FromCoefficients(
                                     { .width = 64,
                                       .height = 64,
                                       .arithmetic = true,
                                       .coefficient = [](int, int k) { return k == 63 ? 1 : 0; } }),
                             10000, 10000) },
        { "noise-arithmetic-1500x1500", BaselineArithmetic, false,
          tj::Encode({ .width = 1500,
                       .height = 1500,
                       .quality = 100,
                       .fullChroma = true,
                       .arithmetic = true },
                     noise) },
        { "costliest-progressive-arithmetic-1000x1000", ProgressiveArithmetic, false,
          costliest(1000, true) },
        { "costliest-progressive-arithmetic-1400x1400", ProgressiveArithmetic, false,
          costliest(1400, true) },
        { "22-refinements-arithmetic-1440x1440", ProgressiveArithmetic, false, refinements(1440) },
        { "22-refinements-arithmetic-2400x2400", ProgressiveArithmetic, false, refinements(2400) },
        // A real photograph's kind, for comparison: it must show.
        { "photo-progressive-4400x4400", ProgressiveHuffman, true,
          tj::Encode({ .width = 4400, .height = 4400, .quality = 95, .progressive = true },
                     photo) },
    };
    for (const auto &file : files) {
        const QString path = QStringLiteral("%1/hostile-%2.jpg").arg(folder, file.name);
        if (file.bytes.empty() || !tj::WriteFile(path.toStdString(), file.bytes)) {
            std::fprintf(stderr, "cannot write %s\n", file.name);
            return false;
        }
        // The estimate uses the same frame as the timed loads. It is cast before the division to
        // keep the fraction: work of half the budget gives 0.50, where whole numbers would give 0.
        const long long estimate = jpeg::estimatedWork(file.bytes.data(), file.bytes.size(), Frame);
        g_hostile.push_back({ file.name, file.coding, file.legitimate, path,
                              static_cast<double>(estimate) / jpeg::DefaultWorkBudget });
    }
    // A separate loop, because push_back may move the elements while the vector grows, and the
    // pointers handed out here would then dangle.
    for (const Hostile &file : g_hostile) {
        // The summary rebuilds this name to look up the median, so both places must change
        // together. Three iterations in five repetitions make 15 measured loads of each file.
        benchmark::RegisterBenchmark((std::string("hostile/") + file.name).c_str(), loadOnce, &file)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3)
                ->Repetitions(5)
                ->ReportAggregatesOnly(true);
    }
    // The costliest flat file that still passes, fifty times over.
    benchmark::RegisterBenchmark((std::string("hostile50/") + g_hostile[0].name).c_str(), loadFifty,
                                 &g_hostile[0])
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(3)
            ->ReportAggregatesOnly(true);
    return true;
}

namespace {

// One showing's worth of loads of `files` in turn, timed once: real and CPU seconds.
void timeFifty(const char *what, const std::vector<const Hostile *> &files)
{
    // Without this the remainder below would divide by zero; it happens when no hostile file has a
    // measured median.
    if (files.empty()) {
        return;
    }
    int shown = 0;
    // This clock counts the processor time of every thread in the process, so the CPU figure can
    // exceed the real one.
    timespec cpu0 {}, cpu1 {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu0);
    const auto start = std::chrono::steady_clock::now();
    // The files take turns: with four of them, the first two are loaded 13 times and the other two
    // 12 times.
    for (int i = 0; i < 50; ++i) {
        DecodedPicture picture;
        QString error;
        shown += LoadJpegFile(files[static_cast<std::size_t>(i) % files.size()]->path, Frame,
                              picture, error)
                ? 1
                : 0;
    }
    const double real
            = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu1);
    // The nanosecond difference may be negative, and the sum is still right: from 1 s 900000000 ns
    // to 3 s 100000000 ns gives 2 - 0.8 = 1.2 s.
    const double cpu = static_cast<double>(cpu1.tv_sec - cpu0.tv_sec)
            + static_cast<double>(cpu1.tv_nsec - cpu0.tv_nsec) / 1e9;
    std::printf("Fifty %s: %.1f s real, %.1f s CPU (%d shown; the limit: about 25 s)\n", what, real,
                cpu, shown);
}

} // namespace

// The callback gives a median in milliseconds, CPU or real time as asked, and a negative number
// for a benchmark that has no result. It is a plain function pointer, so a lambda passed here
// cannot capture anything. Registration must have succeeded before, since g_hostile[0] is read
// without a check.
void PrintHostileSummary(double (*median)(const char *name, bool cpu))
{
    std::printf("\nHostile files, one load each (median real and CPU time), against the budget of "
                "%.0f ms;\nthe machine may be shared: CPU time is the work done. 'estimate': the "
                "work committed\nfrom the header alone, in budgets:\n",
                BudgetMs);
    std::vector<const Hostile *> worst(std::size(CodingNames), nullptr);
    // Starting below zero lets the first measured file of a coding become its worst, even at a
    // time of 0 ms.
    std::vector<double> worstMs(std::size(CodingNames), -1);
    for (const Hostile &file : g_hostile) {
        const std::string name = std::string("hostile/") + file.name;
        const double ms = median(name.c_str(), false), cpuMs = median(name.c_str(), true);
        // A benchmark that did not run, for instance because a filter left it out, drops out of
        // the table and of the choice of the worst.
        if (ms < 0) {
            continue;
        }
        std::printf("  %-42s %-22s real %7.1f ms, CPU %7.1f ms %5.2f of the budget, estimate "
                    "%5.2f%s\n",
                    file.name, CodingNames[file.coding], ms, cpuMs, cpuMs / BudgetMs, file.estimate,
                    file.legitimate ? " (legitimate)" : "");
        // Legitimate files are printed but never compete for the worst. On a tie the earlier file
        // stays.
        if (!file.legitimate && cpuMs > worstMs[file.coding]) {
            worstMs[file.coding] = cpuMs;
            worst[file.coding] = &file;
        }
    }
    std::printf("Worst of each coding (by CPU time):\n");
    std::vector<const Hostile *> worstFiles;
    for (std::size_t c = 0; c < worst.size(); ++c) {
        // A coding without any measured hostile file keeps its null pointer and is passed over.
        if (worst[c] != nullptr) {
            std::printf("  %-22s %-42s CPU %7.1f ms %5.2f of the budget; fifty of it: %.1f s\n",
                        CodingNames[c], worst[c]->name, worstMs[c], worstMs[c] / BudgetMs,
                        50 * worstMs[c] / 1000);
            worstFiles.push_back(worst[c]);
        }
    }
    const std::string fifty = std::string("hostile50/") + g_hostile[0].name;
    const double fiftyMs = median(fifty.c_str(), false), fiftyCpuMs = median(fifty.c_str(), true);
    if (fiftyMs >= 0) {
        // One iteration of this benchmark already holds fifty loads, so its median is the time of
        // a whole showing and is compared with fifty budgets, not one.
        std::printf("Measured: a showing of fifty %s takes %.1f s real, %.1f s CPU (%.2f of 50 "
                    "budgets)\n",
                    g_hostile[0].name, fiftyMs / 1000, fiftyCpuMs / 1000,
                    fiftyCpuMs / (50 * BudgetMs));
    }
    // Timed here and not as a registered benchmark, because the worst files are known only once
    // the medians are in.
    timeFifty("of the worst, each coding's in turn", worstFiles);
    for (const Hostile &file : g_hostile) {
        if (file.legitimate) {
            timeFifty(file.name, { &file });
        }
    }
}

bool ReportThinShowingMemory(const QString &folder)
{
    // Encoded once and written fifty times under different names, before the first memory reading,
    // so the encoder's work falls outside the measured span.
    const auto bytes
            = tj::Encode({ .width = 65500, .height = 64, .quality = 90 },
                         [](int x, int y) { return tj::PatternPixel(x, y, 65500, 64, 5); });
    QStringList paths;
    for (int n = 1; n <= 50; ++n) {
        paths << QStringLiteral("%1/thin-%2.jpg").arg(folder).arg(n);
        if (bytes.empty() || !tj::WriteFile(paths.back().toStdString(), bytes)) {
            return false;
        }
    }
    // The views are created and sized before the first reading, which keeps their own cost out of
    // the growth.
    std::vector<std::unique_ptr<PictureView>> views;
    for (int i = 0; i < 50; ++i) {
        views.push_back(std::make_unique<PictureView>());
        views.back()->resize(Frame);
    }
    // Resets the peak resident size (VmHWM) to the current one.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    const bool peakReset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
    // QFile buffers what is written, so closing the file is what makes sure the reset reaches the
    // kernel before the readings start.
    clear.close();
    const long before = StatusKilobytes("VmRSS:");
    qint64 kept = 0;
    for (int i = 0; i < 50; ++i) {
        DecodedPicture picture;
        QString error;
        if (!LoadJpegFile(paths[i], Frame, picture, error)) {
            std::fprintf(stderr, "thin picture: %s\n", qPrintable(error));
            return false;
        }
        // The view takes the picture over, so the sizes below are read from the view and not from
        // the local variable. The views live until the function returns, and the lasting growth
        // therefore includes their pixels.
        views[i]->setPicture(std::move(picture));
        kept += views[i]->picture().image.sizeInBytes() + views[i]->displayImage().sizeInBytes();
    }
    const long peak = StatusKilobytes("VmHWM:"), after = StatusKilobytes("VmRSS:");
    std::printf("\nOne showing of fifty 65500 x 64 pictures (%zu bytes each):\n", bytes.size());
    std::printf("  resident before %ld kB, peak during %ld kB%s, after %ld kB\n", before, peak,
                peakReset ? "" : " (peak not reset: since start)", after);
    // The size when decoded whole assumes four bytes a pixel: 65500 x 64 x 4 / 1024 = 16375 kB.
    std::printf("  peak growth %ld kB; lasting growth %ld kB; pixels kept %lld bytes "
                "(%.1f kB a picture; decoded whole they would be %lld kB each)\n",
                peak - before, after - before, static_cast<long long>(kept), kept / 50.0 / 1024,
                65500LL * 64 * 4 / 1024);
    return true;
}

} // namespace starspan::bench
