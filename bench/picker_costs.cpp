// SPDX-License-Identifier: MIT
// Hostile pictures: the decode time of files built to cost as much as a
// picture may, against the budget; and the memory a showing of fifty very
// thin pictures holds.
#include "picker_costs.h"

#include "hostilejpeg.h"
#include "jpegdecoder.h"
#include "jpegwriter.h"
#include "pictureview.h"

#include <QFile>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace starspan::bench {

namespace {

namespace tj = starspan::testjpeg;

constexpr QSize Frame(108, 65);

struct Hostile
{
    const char *name;
    QString path;
};
std::vector<Hostile> g_hostile;

// Random bits that no encoder can compress: the most entropy-coded data per pixel.
std::uint32_t noise(int x, int y)
{
    std::uint32_t v
            = static_cast<std::uint32_t>(x) * 2654435761u ^ static_cast<std::uint32_t>(y) * 40503u;
    v ^= v >> 13;
    v *= 0x5bd1e995u;
    return v ^ (v >> 15);
}

void loadOnce(benchmark::State &state, const Hostile *file)
{
    std::string outcome;
    for (auto _ : state) {
        DecodedPicture picture;
        QString error;
        const bool ok = LoadJpegFile(file->path, Frame, picture, error);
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
            benchmark::DoNotOptimize(LoadJpegFile(file->path, Frame, picture, error));
        }
    }
}

long statusKilobytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field)) {
            return line.mid(static_cast<int>(qstrlen(field)))
                    .trimmed()
                    .split(' ')
                    .value(0)
                    .toLong();
        }
    }
    return -1;
}

} // namespace

bool RegisterHostileBenchmarks(const QString &folder)
{
    const struct
    {
        const char *name;
        std::vector<unsigned char> bytes;
    } files[] = {
        // Just under the budget: coefficient memory and every kind of scan.
        { "28-scans-4400x4400", tj::FlatProgressive(4400, 4400, tj::MaxFlatScans) },
        { "2-scans-6000x6000", tj::FlatProgressive(6000, 6000, 2) },
        // Over it: refused once the budget is spent, or at once.
        { "28-scans-5000x5000", tj::FlatProgressive(5000, 5000, tj::MaxFlatScans) },
        { "2090-scans-8x8",
          tj::Encode({ .width = 8, .height = 8, .everyBitItsOwnScan = true },
                     [](int x, int y) { return noise(x, y); }) },
        { "noise-arithmetic-1500x1500",
          tj::Encode({ .width = 1500,
                       .height = 1500,
                       .quality = 100,
                       .fullChroma = true,
                       .arithmetic = true },
                     noise) },
        { "noise-progressive-4000x4000",
          tj::Encode({ .width = 4000,
                       .height = 4000,
                       .quality = 100,
                       .progressive = true,
                       .fullChroma = true },
                     noise) },
        { "noise-baseline-3000x3000",
          tj::Encode({ .width = 3000, .height = 3000, .quality = 100, .fullChroma = true },
                     noise) },
    };
    for (const auto &file : files) {
        const QString path = QStringLiteral("%1/hostile-%2.jpg").arg(folder, file.name);
        if (file.bytes.empty() || !tj::WriteFile(path.toStdString(), file.bytes)) {
            return false;
        }
        g_hostile.push_back({ file.name, path });
    }
    for (const Hostile &file : g_hostile) {
        benchmark::RegisterBenchmark((std::string("hostile/") + file.name).c_str(), loadOnce, &file)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3)
                ->Repetitions(5)
                ->ReportAggregatesOnly(true);
    }
    // The costliest file that still passes, fifty times over.
    benchmark::RegisterBenchmark((std::string("hostile50/") + g_hostile[0].name).c_str(), loadFifty,
                                 &g_hostile[0])
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(3)
            ->ReportAggregatesOnly(true);
    return true;
}

void PrintHostileSummary(double (*median)(const char *name))
{
    std::printf(
            "\nHostile files, one load each (median real time), against the budget of %.0f ms:\n",
            BudgetMs);
    double worst = 0;
    const char *worstName = "";
    for (const Hostile &file : g_hostile) {
        const double ms = median((std::string("hostile/") + file.name).c_str());
        if (ms < 0) {
            continue;
        }
        std::printf("  %-30s %8.1f ms %6.2f of the budget\n", file.name, ms, ms / BudgetMs);
        if (ms > worst) {
            worst = ms;
            worstName = file.name;
        }
    }
    std::printf("Worst: %s, %.1f ms (%.2f of the budget); fifty of it: %.1f s\n", worstName, worst,
                worst / BudgetMs, 50 * worst / 1000);
    const std::string fifty = std::string("hostile50/") + g_hostile[0].name;
    const double fiftyMs = median(fifty.c_str());
    if (fiftyMs >= 0) {
        std::printf("Measured: a showing of fifty %s takes %.1f s (%.2f of 50 budgets)\n",
                    g_hostile[0].name, fiftyMs / 1000, fiftyMs / (50 * BudgetMs));
    }
}

bool ReportThinShowingMemory(const QString &folder)
{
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
    std::vector<std::unique_ptr<PictureView>> views;
    for (int i = 0; i < 50; ++i) {
        views.push_back(std::make_unique<PictureView>());
        views.back()->resize(Frame);
    }
    // Resets the peak resident size (VmHWM) to the current one.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    const bool peakReset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
    clear.close();
    const long before = statusKilobytes("VmRSS:");
    qint64 kept = 0;
    for (int i = 0; i < 50; ++i) {
        DecodedPicture picture;
        QString error;
        if (!LoadJpegFile(paths[i], Frame, picture, error)) {
            std::fprintf(stderr, "thin picture: %s\n", qPrintable(error));
            return false;
        }
        views[i]->setPicture(std::move(picture));
        kept += views[i]->picture().image.sizeInBytes() + views[i]->displayImage().sizeInBytes();
    }
    const long peak = statusKilobytes("VmHWM:"), after = statusKilobytes("VmRSS:");
    std::printf("\nOne showing of fifty 65500 x 64 pictures (%zu bytes each):\n", bytes.size());
    std::printf("  resident before %ld kB, peak during %ld kB%s, after %ld kB\n", before, peak,
                peakReset ? "" : " (peak not reset: since start)", after);
    std::printf("  peak growth %ld kB; lasting growth %ld kB; pixels kept %lld bytes "
                "(%.1f kB a picture; decoded whole they would be %lld kB each)\n",
                peak - before, after - before, static_cast<long long>(kept), kept / 50.0 / 1024,
                65500LL * 64 * 4 / 1024);
    return true;
}

} // namespace starspan::bench
