// SPDX-License-Identifier: MIT
// One showing of the picker at a device pixel ratio of 1 and of 2: fifty pack pictures (86 x 52
// flags and their 172 x 104 sharp pictures, 52 x 52 seals and their 104 x 104 ones) loaded and
// made ready to paint, as the picker does it, against the floor: bare libjpeg-turbo decoding of
// the same files at full scale (at a ratio of 2 both files of each picture, since the picture
// itself is decoded to be checked and laid out, and its sharp picture to be shown).
// Every variant reads the files from disk (the page cache) at each iteration. Run without
// arguments, the program runs itself once at each ratio (QT_SCALE_FACTOR) and sums up; it then
// shows the memory of a showing at each ratio, for the pack pictures and for very thin ones.
#include "floor.h"
#include "jpegwriter.h"
#include "picturetesthelpers.h"
#include "pictureview.h"
#include "usflagseals.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace starspan;
namespace tj = starspan::testjpeg;

namespace {

constexpr int Pictures = 50;
using tj::Frame;

struct PictureSet
{
    const char *name;
    QSize size; // of the picture; its sharp picture is twice that
    QStringList paths;
};

std::vector<PictureSet> g_sets = {
    { "flags", QSize(86, 52), {} },
    { "seals", QSize(52, 52), {} },
    { "thin", QSize(32750, 32), {} }, // memory only
};

bool generate(const QString &folder)
{
    for (PictureSet &set : g_sets) {
        for (int n = 1; n <= Pictures; ++n) {
            const QString path = QStringLiteral("%1/%2-%3.jpg").arg(folder).arg(set.name).arg(n);
            for (const int scale : { 1, 2 }) {
                const int w = set.size.width() * scale, h = set.size.height() * scale;
                const auto bytes
                        = tj::Encode({ .width = w, .height = h, .quality = 90 },
                                     [&](int x, int y) { return tj::PatternPixel(x, y, w, h, n); });
                const QString file = scale == 1 ? path : SharpPicturePath(path);
                if (bytes.empty() || !tj::WriteFile(file.toStdString(), bytes))
                    return false;
            }
            set.paths << path;
        }
    }
    return true;
}

// One picture as the picker lays it out (TfUSAFlagSeals::FormActivate).
bool showPicture(PictureView &view, const QString &path, bool wantSharp)
{
    DecodedPicture picture;
    QString error;
    if (!LoadJpegFile(path, Frame, picture, error))
        return false;
    QImage sharp;
    if (wantSharp) {
        QString problem;
        sharp = LoadSharpPicture(path, picture, Frame, problem);
        if (sharp.isNull())
            return false;
    }
    view.setPicture(std::move(picture), std::move(sharp));
    view.setStretch(false);
    return true;
}

std::vector<std::unique_ptr<PictureView>> frames()
{
    std::vector<std::unique_ptr<PictureView>> views;
    for (int i = 0; i < Pictures; ++i) {
        views.push_back(std::make_unique<PictureView>());
        views.back()->resize(Frame);
    }
    return views;
}

void showingOurs(benchmark::State &state, const PictureSet *set)
{
    auto views = frames();
    const bool wantSharp = WantSharpPictures();
    for (auto _ : state) {
        for (int i = 0; i < Pictures; ++i) {
            if (!showPicture(*views[i], set->paths[i], wantSharp)) {
                state.SkipWithError("loading failed");
                return;
            }
            benchmark::DoNotOptimize(views[i]->displayImage().constBits());
        }
    }
}

void showingFloor(benchmark::State &state, const PictureSet *set)
{
    std::vector<unsigned char> out;
    QByteArray bytes;
    const bool sharp = WantSharpPictures();
    for (auto _ : state) {
        for (int i = 0; i < Pictures; ++i) {
            for (const bool twice : { false, true }) {
                if (twice && !sharp)
                    continue;
                const QString path = twice ? SharpPicturePath(set->paths[i]) : set->paths[i];
                if (!bench::ReadWholeFile(path, bytes) || !bench::FloorDecode(bytes, 1, out)) {
                    state.SkipWithError("decoding failed");
                    return;
                }
                benchmark::DoNotOptimize(out.data());
            }
        }
    }
}

// The peak and lasting growth of resident memory over one showing, and the pixels it keeps.
bool reportMemory(const PictureSet &set)
{
    auto views = frames();
    QFile clear(QStringLiteral("/proc/self/clear_refs")); // resets the peak (VmHWM)
    const bool peakReset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
    clear.close();
    const long before = bench::StatusKilobytes("VmRSS:");
    qint64 kept = 0;
    for (int i = 0; i < Pictures; ++i) {
        if (!showPicture(*views[i], set.paths[i], WantSharpPictures()))
            return false;
        kept += views[i]->picture().image.sizeInBytes() + views[i]->sharpPicture().sizeInBytes()
                + views[i]->displayImage().sizeInBytes();
    }
    const long peak = bench::StatusKilobytes("VmHWM:"), after = bench::StatusKilobytes("VmRSS:");
    std::printf("memory %s: peak growth %ld kB%s, lasting growth %ld kB, pixels kept %.1f kB\n",
                set.name, peak - before, peakReset ? "" : " (peak since start)", after - before,
                kept / 1024.0);
    return true;
}

class MedianReporter : public benchmark::ConsoleReporter
{
public:
    // No colours: the summing up reads the lines.
    MedianReporter() : ConsoleReporter(OO_Tabular) { }
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[run.run_name.function_name] = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
};

// Runs this program at each ratio and sums up the lines each run prints for it.
int runAtEachRatio(const QString &program, const QStringList &arguments)
{
    QStringList summary;
    for (const char *ratio : { "1", "2" }) {
        QProcess run;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QLatin1String(ratio));
        run.setProcessEnvironment(environment);
        run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        run.start(program, arguments);
        if (!run.waitForFinished(-1) || run.exitCode() != 0) {
            std::fprintf(stderr, "the run at a ratio of %s failed\n", ratio);
            return 1;
        }
        const QString output = QString::fromLocal8Bit(run.readAllStandardOutput());
        std::fputs(qPrintable(output), stdout);
        for (const QString &line : output.split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("ratio "))
                || line.startsWith(QLatin1String("memory ")))
                summary << QStringLiteral("at %1: %2").arg(QLatin1String(ratio), line);
        }
    }
    std::printf("\nOne showing of fifty pack pictures, median processor time against bare "
                "full-scale libjpeg-turbo decoding of the same files:\n%s\n",
                qPrintable(summary.join(QLatin1Char('\n'))));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR"))
        return runAtEachRatio(QCoreApplication::applicationFilePath(),
                              QCoreApplication::arguments().mid(1));

    QTemporaryDir folder;
    if (!folder.isValid() || !generate(folder.path())) {
        std::fprintf(stderr, "cannot generate the pictures\n");
        return 1;
    }
    std::printf("device pixel ratio %g\n", qGuiApp->devicePixelRatio());
    // First, so that what the benchmarks leave in memory does not hide a showing's growth.
    for (const PictureSet &set : g_sets) {
        if (!reportMemory(set))
            return 1;
    }
    for (const PictureSet &set : g_sets) {
        if (set.size.width() > 1000)
            continue; // memory only
        const std::string prefix = std::string("showing50/") + set.name + "/";
        using Showing = void (*)(benchmark::State &, const PictureSet *);
        const std::pair<const char *, Showing> variants[]
                = { { "floor", showingFloor }, { "ours", showingOurs } };
        for (const auto &[name, function] : variants) {
            benchmark::RegisterBenchmark((prefix + name).c_str(), function, &set)
                    ->Unit(benchmark::kMillisecond)
                    ->MinTime(0.3)
                    ->MeasureProcessCPUTime()
                    ->Repetitions(9)
                    ->ReportAggregatesOnly(true);
        }
    }
    std::vector<char *> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double ratio = qGuiApp->devicePixelRatio();
    for (const PictureSet &set : g_sets) {
        const std::string prefix = std::string("showing50/") + set.name + "/";
        const auto &m = reporter.medians;
        if (!m.count(prefix + "floor") || !m.count(prefix + "ours"))
            continue;
        const double floor = m.at(prefix + "floor"), ours = m.at(prefix + "ours");
        std::printf("ratio %g %s: floor %.3f ms, ours %.3f ms, ours/floor %.2f\n", ratio, set.name,
                    floor, ours, ours / floor);
    }
    return 0;
}
