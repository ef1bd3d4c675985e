// SPDX-License-Identifier: MIT
// One showing of the picker dialog: fifty JPEG files loaded and made ready to
// paint in 108 x 65 frames, for four picture sets (small, large, huge, and
// photo: 4000 x 3000 with a photograph's fine detail, without qt, too slow).
// Then hostile files against the decode budget (picker_costs.cpp), and the
// memory of a showing of fifty 65500 x 64 pictures.
//  - ours:  LoadJpegFile + PictureView::setPicture, as the dialog does it;
//  - qt:    QPixmap::load at full size, then a smooth scale to the fitted size;
//  - floor: bare libjpeg-turbo decoding at 1/8 scale, nothing else.
// Every variant reads the files from disk (the page cache) at each iteration.
// The pictures are generated at start into a temporary folder.
#include "floor.h"
#include "jpegdecoder.h"
#include "picker_costs.h"
#include "picturetesthelpers.h"
#include "pictureview.h"

#include <QApplication>
#include <QFile>
#include <QPixmap>
#include <QPixmapCache>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace starspan;

namespace {

constexpr int Pictures = 50;
using starspan::testjpeg::Frame;

struct PictureSet
{
    const char *name;
    QSize size;
    QStringList paths;
    bool detail = false; // fine noise over the pattern, as a photograph has
    bool qt = true; // also measured the plain Qt way
};

std::vector<PictureSet> g_sets = {
    { "small", QSize(80, 50), {} },
    { "large", QSize(700, 470), {} },
    { "huge", QSize(2400, 1600), {} },
    { "photo", QSize(4000, 3000), {}, true, false },
};

std::uint32_t photoPixel(int x, int y, int w, int h, int n)
{
    std::uint32_t v = static_cast<std::uint32_t>(x) * 2654435761u
            ^ static_cast<std::uint32_t>(y + n) * 40503u;
    v ^= v >> 13;
    return testjpeg::PatternPixel(x, y, w, h, n) ^ (v & 0x0f0f0fu);
}

bool generate(const QString &folder)
{
    for (PictureSet &set : g_sets) {
        for (int n = 1; n <= Pictures; ++n) {
            const int w = set.size.width(), h = set.size.height();
            const auto bytes = testjpeg::Encode(
                    { .width = w, .height = h, .quality = 90 }, [&](int x, int y) {
                        return set.detail ? photoPixel(x, y, w, h, n)
                                          : testjpeg::PatternPixel(x, y, w, h, n);
                    });
            const QString path = QStringLiteral("%1/%2-%3.jpg").arg(folder).arg(set.name).arg(n);
            if (bytes.empty() || !testjpeg::WriteFile(path.toStdString(), bytes)) {
                return false;
            }
            set.paths << path;
        }
    }
    return true;
}

void layoutOurs(benchmark::State &state, const PictureSet *set)
{
    std::vector<std::unique_ptr<PictureView>> views;
    for (int i = 0; i < Pictures; ++i) {
        views.push_back(std::make_unique<PictureView>());
        views.back()->resize(Frame);
    }
    for (auto _ : state) {
        for (int i = 0; i < Pictures; ++i) {
            DecodedPicture picture;
            QString error;
            if (!LoadJpegFile(set->paths[i], Frame, picture, error)) {
                state.SkipWithError(qPrintable(error));
                return;
            }
            views[i]->setPicture(std::move(picture));
            views[i]->setStretch(false);
            benchmark::DoNotOptimize(views[i]->displayImage().constBits());
        }
    }
}

void layoutQt(benchmark::State &state, const PictureSet *set)
{
    std::vector<QPixmap> shown(Pictures);
    for (auto _ : state) {
        for (int i = 0; i < Pictures; ++i) {
            QPixmap pixmap;
            if (!pixmap.load(set->paths[i])) {
                state.SkipWithError("QPixmap::load failed");
                return;
            }
            const QSize fitted = PictureView::drawnRect(pixmap.size(), Frame, false, true).size();
            shown[i] = pixmap.size() == fitted
                    ? pixmap
                    : pixmap.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            benchmark::DoNotOptimize(shown[i].cacheKey());
        }
    }
}

void layoutFloor(benchmark::State &state, const PictureSet *set)
{
    std::vector<unsigned char> out;
    QByteArray bytes;
    for (auto _ : state) {
        for (int i = 0; i < Pictures; ++i) {
            if (!bench::ReadWholeFile(set->paths[i], bytes) || !bench::FloorDecode(bytes, 8, out)) {
                state.SkipWithError("decoding failed");
                return;
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
}

// Console output as usual, plus the median time of each benchmark, kept for
// the summary of ratios at the end.
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                medians[run.run_name.function_name]
                        = { run.GetAdjustedRealTime(), run.GetAdjustedCPUTime() };
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    struct Times
    {
        double real;
        double cpu;
    };
    std::map<std::string, Times> medians;
};

const std::map<std::string, SummaryReporter::Times> *g_medians = nullptr;

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    // QPixmap::load would otherwise serve every repeat from its cache.
    QPixmapCache::setCacheLimit(0);

    QTemporaryDir folder;
    if (!folder.isValid() || !generate(folder.path())
        || !bench::RegisterHostileBenchmarks(folder.path())) {
        std::fprintf(stderr, "cannot generate the pictures\n");
        return 1;
    }
    if (!bench::ReportThinShowingMemory(folder.path())) {
        return 1;
    }

    for (const PictureSet &set : g_sets) {
        const std::string prefix = std::string("layout50/") + set.name + "/";
        using Layout = void (*)(benchmark::State &, const PictureSet *);
        const std::pair<const char *, Layout> variants[]
                = { { "floor", layoutFloor }, { "ours", layoutOurs }, { "qt", layoutQt } };
        for (const auto &[name, function] : variants) {
            if (function == layoutQt && !set.qt) {
                continue;
            }
            benchmark::RegisterBenchmark((prefix + name).c_str(), function, &set)
                    ->Unit(benchmark::kMillisecond)
                    ->MinTime(0.5)
                    ->MeasureProcessCPUTime()
                    ->Repetitions(9)
                    ->ReportAggregatesOnly(true);
        }
    }
    // Repetitions of the three variants run interleaved, so a slow spell of
    // the machine does not land on one of them only.
    std::vector<char *> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // CPU time is the steadier figure on a shared machine; it counts every
    // thread of the process, so work Qt hands to other threads counts too.
    std::printf("\nMedian time of one showing (50 pictures), relative to bare 1/8 decoding:\n");
    std::printf("%-6s %-5s %9s %9s %9s %11s %9s\n", "set", "time", "floor ms", "ours ms", "qt ms",
                "ours/floor", "qt/floor");
    for (const PictureSet &set : g_sets) {
        const std::string prefix = std::string("layout50/") + set.name + "/";
        const auto &m = reporter.medians;
        if (!m.count(prefix + "floor") || !m.count(prefix + "ours")) {
            continue;
        }
        const auto floor = m.at(prefix + "floor"), ours = m.at(prefix + "ours");
        const bool withQt = m.count(prefix + "qt") != 0;
        const auto qt = withQt ? m.at(prefix + "qt") : SummaryReporter::Times { 0, 0 };
        for (const bool cpu : { true, false }) {
            const double f = cpu ? floor.cpu : floor.real, o = cpu ? ours.cpu : ours.real,
                         q = cpu ? qt.cpu : qt.real;
            std::printf("%-6s %-5s %9.2f %9.2f ", set.name, cpu ? "cpu" : "real", f, o);
            if (withQt) {
                std::printf("%9.2f %11.2f %9.2f\n", q, o / f, q / f);
            } else {
                std::printf("%9s %11.2f %9s\n", "-", o / f, "-");
            }
        }
    }
    g_medians = &reporter.medians;
    bench::PrintHostileSummary([](const char *name, bool cpu) {
        const auto it = g_medians->find(name);
        return it == g_medians->end() ? -1.0 : cpu ? it->second.cpu : it->second.real;
    });
    return 0;
}
