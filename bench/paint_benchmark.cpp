// SPDX-License-Identifier: MIT
// region-demo-bench: the cost of one whole paint of the region scene, by the panel's own code
// and by the same scene written for QPainter and for Cairo, against the floor of filling a
// buffer and copying it once. Names are IMPL/WxH/COMBINE/ANGLE/ALL (the floor depends on the
// size alone: floor/WxH/0/0/0); on a high-density screen the size is the panel's logical one
// with the ratio after it, 324x236@2, and the buffer holds that many device pixels times the
// ratio. The region fill alone is timed for regions far larger than the scene's:
// fill/figures/N fills a path of N nested ellipses, fill/steps/N and its kin the scene's ellipse
// after N combine steps. After the table it prints the medians side by side and the ratios that
// the paint must keep, each judged on the median of the ratios of repetitions that ran in the
// same round.

#include "bench/paint_cycle.h"
#include "bench/peer_scenes.h"
#include "gdiplus/device_context.h"
#include "gdiplus/fast_paths_p.h"
#include "gdiplus/gdiplus.h"
#include "region/region_scene.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QSize>
#include <QSizeF>

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

struct FrameSize {
    int Width;  // logical pixels
    int Height;
    double Ratio = 1.0;  // device pixels to a logical pixel, each way

    QSize Device() const { return (QSizeF(Width, Height) * Ratio).toSize(); }
};

struct Setting {
    int Combine;
    int Angle;
    bool All;
};

// The panel's first size on screens of 150 % and 200 % follows the sizes at 100 %: 486 x 354
// and 648 x 472 device pixels.
constexpr FrameSize Sizes[] = {
    {324, 236}, {1920, 1080}, {3840, 2160}, {324, 236, 1.5}, {324, 236, 2.0}};
constexpr int Combines[] = {0, 2, 3, 5, 6};
constexpr int Angles[] = {0, 30};
constexpr const char* Implementations[] = {"ours", "cycle", "qpainter", "cairo"};
constexpr int FigureCounts[] = {100, 1000};
constexpr int StepCounts[] = {1000, 100000};

// What a window's backing store holds on X11 with the usual 24-bit visual, and what the
// offscreen platform's holds: one 32-bit word per pixel, the top byte unused.
constexpr QImage::Format FrameFormat = QImage::Format_RGB32;
constexpr uint White = 0xFFFFFFFF;

std::vector<Setting> Settings()
{
    std::vector<Setting> settings;
    for (int combine : Combines)
        for (int angle : Angles)
            for (bool all : {false, true})
                settings.push_back({combine, angle, all});
    return settings;
}

std::string SizeName(FrameSize size)
{
    std::string name = std::to_string(size.Width) + "x" + std::to_string(size.Height);
    if (size.Ratio != 1.0) {
        char ratio[16];
        (void)std::snprintf(ratio, sizeof ratio, "@%g", size.Ratio);
        name += ratio;
    }
    return name;
}

std::string Name(const std::string& impl, FrameSize size, Setting s)
{
    return impl + "/" + SizeName(size) + "/" + std::to_string(s.Combine) + "/"
        + std::to_string(s.Angle) + "/" + (s.All ? "1" : "0");
}

std::string FloorName(FrameSize size)
{
    return Name("floor", size, {0, 0, false});
}

TRegionScene SceneOf(FrameSize size, Setting s)
{
    return {size.Width, size.Height, s.Angle, s.Combine, s.All};
}

// A buffer of the frame's device pixels, painted in its logical ones as a window's backing
// store on that screen is.
QImage FrameOf(FrameSize size)
{
    QImage frame(size.Device(), FrameFormat);
    frame.setDevicePixelRatio(size.Ratio);
    return frame;
}

struct Frame {
    FrameSize Size;
    TRegionScene Scene;
};

// The panel's paint as its paint cycle makes it: a white buffer, a painter opened on it, the
// scene through the graphics layer, the painter closed.
void PaintOurs(benchmark::State& state, Frame f)
{
    const TRegionScene& scene = f.Scene;
    QImage frame = FrameOf(f.Size);
    for ([[maybe_unused]] auto _ : state) {
        frame.fill(White);
        QPainter painter(&frame);
        HDC__ dc(painter);
        PaintRegionScene(&dc, scene);
        painter.end();
        benchmark::DoNotOptimize(frame.constBits());
        benchmark::ClobberMemory();
    }
}

void PaintQPainter(benchmark::State& state, Frame f)
{
    const TRegionScene& scene = f.Scene;
    QImage frame = FrameOf(f.Size);
    for ([[maybe_unused]] auto _ : state) {
        frame.fill(White);
        QPainter painter(&frame);
        PaintQPainterScene(painter, scene);
        painter.end();
        benchmark::DoNotOptimize(frame.constBits());
        benchmark::ClobberMemory();
    }
}

// On a high-density screen Cairo draws the same logical scene through a scale of the ratio.
void PaintCairo(benchmark::State& state, Frame f)
{
    const TRegionScene& scene = f.Scene;
    const QSize device = f.Size.Device();
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, device.width(), device.height());
    for ([[maybe_unused]] auto _ : state) {
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
        cairo_paint(cr);
        cairo_scale(cr, f.Size.Ratio, f.Size.Ratio);
        PaintCairoScene(cr, scene);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
        benchmark::ClobberMemory();
    }
    cairo_surface_destroy(surface);
}

void PaintFloor(benchmark::State& state, FrameSize size)
{
    const QSize device = size.Device();
    const std::size_t bytes = std::size_t(device.width()) * std::size_t(device.height()) * 4;
    std::vector<unsigned char> buffer(bytes);
    std::vector<unsigned char> screen(bytes);
    for ([[maybe_unused]] auto _ : state) {
        FillAndCopy(buffer.data(), screen.data(), bytes);
        benchmark::DoNotOptimize(screen.data());
        benchmark::ClobberMemory();
    }
}

void PaintWholeCycle(benchmark::State& state, Frame f)
{
    PanelPaintCycle& cycle = PanelPaintCycle::Instance();
    const char* reason = nullptr;
    if (!cycle.Prepare(f.Scene, f.Size.Ratio, &reason)) {
        (void)std::fprintf(
            stderr, "%s: %s\n",
            Name("cycle", f.Size, {f.Scene.RegionCombine, f.Scene.RotateAngle, f.Scene.IsAllObject})
                .c_str(),
            reason);
        state.SkipWithError(reason);
        return;
    }
    for ([[maybe_unused]] auto _ : state) {
        cycle.PaintOnce();
        benchmark::DoNotOptimize(cycle.Screen());
        benchmark::ClobberMemory();
    }
}

std::string FiguresName(int figures)
{
    return "fill/figures/" + std::to_string(figures);
}

// How the steps of fill/KIND/N differ: "steps" repeats the scene's one intersect; "varied-steps"
// intersects with N different rectangles that all hold it, and "turned-steps" does the same
// with the region turned by 30 degrees about the panel's centre.
enum class StepKind { Same, Varied, Turned };
constexpr StepKind StepKinds[] = {StepKind::Same, StepKind::Varied, StepKind::Turned};

struct StepCase {
    StepKind Kind;
    int Steps;
};

std::string StepsName(StepCase c)
{
    const char* kind = c.Kind == StepKind::Same ? "steps"
        : c.Kind == StepKind::Varied            ? "varied-steps"
                                                : "turned-steps";
    return std::string("fill/") + kind + "/" + std::to_string(c.Steps);
}

// Fills the region into a frame once per iteration through one graphics object. Every fill
// writes the same pixels, so the frame is not cleared between them.
void FillOnly(benchmark::State& state, QSize size, GpRegion* region)
{
    QImage frame(size, FrameFormat);
    frame.fill(White);
    QPainter painter(&frame);
    HDC__ dc(painter);
    GpGraphics* graphics = nullptr;
    GpSolidFill* brush = nullptr;
    GdipCreateFromHDC(&dc, &graphics);
    GdipCreateSolidFill(0xFF87CEEB, &brush);
    for ([[maybe_unused]] auto _ : state) {
        GdipFillRegion(graphics, brush, region);
        benchmark::DoNotOptimize(frame.constBits());
        benchmark::ClobberMemory();
    }
    GdipDeleteBrush(brush);
    GdipDeleteGraphics(graphics);
    GdipDeleteRegion(region);
}

// A region of nested ellipses about the centre of a 1000x1000 frame, filled alternately: every
// row crosses up to twice as many outlines as there are figures.
void FillNestedFigures(benchmark::State& state, int figures)
{
    GpPath* path = nullptr;
    GdipCreatePath(FillModeAlternate, &path);
    for (int k = 0; k < figures; ++k) {
        const REAL r = 490.0f * REAL(figures - k) / REAL(figures);
        GdipAddPathEllipse(path, 500.0f - r, 500.0f - 0.8f * r, 2.0f * r, 1.6f * r);
    }
    GpRegion* region = nullptr;
    GdipCreateRegionPath(path, &region);
    GdipDeletePath(path);
    FillOnly(state, {1000, 1000}, region);
}

// The scene's ellipse region at 324x236 intersected with rectangles again and again.
void FillAfterSteps(benchmark::State& state, StepCase c)
{
    GpPath* path = nullptr;
    GdipCreatePath(FillModeAlternate, &path);
    GdipAddPathEllipse(path, 162.0f, 68.0f, 100.0f, 100.0f);
    GpRegion* region = nullptr;
    GdipCreateRegionPath(path, &region);
    GdipDeletePath(path);
    for (int k = 0; k < c.Steps; ++k) {
        GpRect rect{162, 118, 100, 100};
        if (c.Kind != StepKind::Same) {
            // Each differs from the one before and holds the scene's combine rectangle.
            const int grow = k % 50;
            rect = {162 - grow, 118 - k % 37, 100 + grow + k % 13, 100 + k % 37 + k % 7};
        }
        GdipCombineRegionRectI(region, &rect, CombineModeIntersect);
    }
    if (c.Kind == StepKind::Turned) {
        GpMatrix* matrix = nullptr;
        GdipCreateMatrix(&matrix);
        GdipTranslateMatrix(matrix, 162.0f, 118.0f, MatrixOrderPrepend);
        GdipRotateMatrix(matrix, 30.0f, MatrixOrderPrepend);
        GdipTranslateMatrix(matrix, -162.0f, -118.0f, MatrixOrderPrepend);
        GdipTransformRegion(region, matrix);
        GdipDeleteMatrix(matrix);
    }
    FillOnly(state, {324, 236}, region);
}

void Register(const std::string& name, auto function, auto argument)
{
    benchmark::RegisterBenchmark(name.c_str(), function, argument)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
}

// The peers take turns within each setting, so that a slow spell of the machine touches all of
// them alike.
void RegisterAll()
{
    for (FrameSize size : Sizes) {
        Register(FloorName(size), PaintFloor, size);
        for (Setting s : Settings()) {
            const Frame frame{size, SceneOf(size, s)};
            Register(Name("ours", size, s), PaintOurs, frame);
            Register(Name("cycle", size, s), PaintWholeCycle, frame);
            Register(Name("qpainter", size, s), PaintQPainter, frame);
            Register(Name("cairo", size, s), PaintCairo, frame);
        }
    }
    for (int figures : FigureCounts)
        Register(FiguresName(figures), FillNestedFigures, figures);
    for (StepKind kind : StepKinds)
        for (int steps : StepCounts)
            Register(StepsName({kind, steps}), FillAfterSteps, StepCase{kind, steps});
}

// With REGION_DEMO_BENCH_PATHS set, what each fast path gains: the panel's paint at 324x236 on
// the three screens and the fill's rows, each drawn as it is ("ours") and with one path
// switched off ("PATH-off/ours"), interleaved so that each pair shares the machine's spells.
std::string OffName(std::string_view path, const std::string& name)
{
    return std::string(path) + "-off/" + name;
}

template <typename Function, typename Argument>
void RegisterWithout(std::string_view path, const std::string& name, Function function,
                     Argument argument)
{
    Register(
        OffName(path, name),
        [function, path](benchmark::State& state, Argument a) {
            std::string error;
            if (!SetFastPathsOff(path, error)) {
                state.SkipWithError(error.c_str());
                return;
            }
            function(state, a);
            SetFastPathsOff("", error);
        },
        argument);
}

constexpr FrameSize PathSizes[] = {Sizes[0], Sizes[3], Sizes[4]};

void RegisterPaths()
{
    for (FrameSize size : PathSizes)
        for (Setting s : Settings()) {
            const Frame frame{size, SceneOf(size, s)};
            Register(Name("ours", size, s), PaintOurs, frame);
            for (const FastPathRow& row : FastPaths)
                RegisterWithout(row.name, Name("ours", size, s), PaintOurs, frame);
        }
    for (int figures : FigureCounts) {
        Register(FiguresName(figures), FillNestedFigures, figures);
        for (const FastPathRow& row : FastPaths)
            RegisterWithout(row.name, FiguresName(figures), FillNestedFigures, figures);
    }
    for (StepKind kind : StepKinds)
        for (int steps : StepCounts) {
            Register(StepsName({kind, steps}), FillAfterSteps, StepCase{kind, steps});
            for (const FastPathRow& row : FastPaths)
                RegisterWithout(row.name, StepsName({kind, steps}), FillAfterSteps,
                                StepCase{kind, steps});
        }
}

// Shows the aggregates of the repetitions and collects the real time of every run: the median
// aggregate where repetitions made one, else the median of the runs seen, and each repetition's
// own time, so that two benchmarks can be compared repetition by repetition.
class MedianCollector : public benchmark::ConsoleReporter
{
    // A run that reported an error has no time to take. Google Benchmark 1.8 folded the flag of
    // 1.7 (Debian 12) into a state that also says whether a run was skipped (Debian 13's 1.9).
    template <typename R>
    static bool Failed(const R& run)
    {
        if constexpr (requires { run.error_occurred; })
            return run.error_occurred;
        else
            return static_cast<int>(run.skipped) != 0;  // not NotSkipped
    }

public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        std::vector<Run> shown;
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate || run.repetitions <= 1)
                shown.push_back(run);
        if (!shown.empty())
            ConsoleReporter::ReportRuns(shown);
        for (const Run& run : runs) {
            if (Failed(run))
                continue;
            const std::string& name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "median")
                    Aggregates[name] = run.GetAdjustedRealTime();
            } else {
                Samples[name].push_back(run.GetAdjustedRealTime());
                Repetitions[name][run.repetition_index] = run.GetAdjustedRealTime();
            }
        }
    }

    std::optional<double> Median(const std::string& name) const
    {
        if (auto it = Aggregates.find(name); it != Aggregates.end())
            return it->second;
        auto it = Samples.find(name);
        if (it == Samples.end() || it->second.empty())
            return std::nullopt;
        return MedianOf(it->second);
    }

    // The ratios of a's time to b's in each repetition that both ran: with the repetitions in
    // random order across all benchmarks, repetition k of every benchmark runs in the same
    // round, so that a slow spell of the machine touches both of a pair.
    std::vector<double> PairRatios(const std::string& a, const std::string& b) const
    {
        std::vector<double> ratios;
        const auto x = Repetitions.find(a);
        const auto y = Repetitions.find(b);
        if (x == Repetitions.end() || y == Repetitions.end())
            return ratios;
        for (const auto& [index, time] : x->second)
            if (auto other = y->second.find(index); other != y->second.end() && other->second > 0)
                ratios.push_back(time / other->second);
        std::sort(ratios.begin(), ratios.end());
        return ratios;
    }

    static double MedianOf(std::vector<double> v)
    {
        std::sort(v.begin(), v.end());
        const std::size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }

private:
    std::map<std::string, double> Aggregates;
    std::map<std::string, std::vector<double>> Samples;
    std::map<std::string, std::map<std::int64_t, double>> Repetitions;
};

std::optional<double> Ratio(const MedianCollector& medians, const std::string& a,
                            const std::string& b)
{
    const auto x = medians.Median(a);
    const auto y = medians.Median(b);
    if (!x || !y || *y <= 0)
        return std::nullopt;
    return *x / *y;
}

// The median of the pairs' ratios, with the ratios themselves for their spread; a single run
// of each gives the one ratio.
struct PairedRatio {
    std::optional<double> Median;
    std::vector<double> Ratios;  // sorted
};

PairedRatio Paired(const MedianCollector& medians, const std::string& a, const std::string& b)
{
    PairedRatio paired;
    paired.Ratios = medians.PairRatios(a, b);
    if (paired.Ratios.size() >= 2)
        paired.Median = MedianCollector::MedianOf(paired.Ratios);
    else
        paired.Median = Ratio(medians, a, b);
    return paired;
}

std::string Cell(std::optional<double> value, const char* format)
{
    if (!value)
        return "-";
    char text[32];
    (void)std::snprintf(text, sizeof text, format, *value);
    return text;
}

void PrintMedians(const MedianCollector& medians)
{
    std::printf(
        "\nMedians, microseconds per frame; the ratios are medians of the repetitions' ratios\n");
    for (FrameSize size : Sizes) {
        std::printf("\n%s   floor %s us\n", SizeName(size).c_str(),
                    Cell(medians.Median(FloorName(size)), "%.1f").c_str());
        std::printf("%-14s %10s %10s %10s %10s %9s %9s %9s\n", "COMBINE/ANGLE/ALL", "ours", "cycle",
                    "qpainter", "cairo", "ours/qp", "ours/ca", "ours/fl");
        for (Setting s : Settings()) {
            char setting[32];
            (void)std::snprintf(setting, sizeof setting, "%d/%d/%d", s.Combine, s.Angle,
                                s.All ? 1 : 0);
            std::printf("%-17s", setting);
            for (const char* impl : Implementations)
                std::printf(" %10s", Cell(medians.Median(Name(impl, size, s)), "%.1f").c_str());
            const std::string ours = Name("ours", size, s);
            std::printf(
                " %9s %9s %9s\n",
                Cell(Paired(medians, ours, Name("qpainter", size, s)).Median, "%.3f").c_str(),
                Cell(Paired(medians, ours, Name("cairo", size, s)).Median, "%.3f").c_str(),
                Cell(Paired(medians, ours, FloorName(size)).Median, "%.2f").c_str());
        }
    }
    std::printf("\nRegion fill alone\n");
    for (int figures : FigureCounts)
        std::printf("%-26s %10s\n", FiguresName(figures).c_str(),
                    Cell(medians.Median(FiguresName(figures)), "%.1f").c_str());
    for (StepKind kind : StepKinds)
        for (int steps : StepCounts)
            std::printf("%-26s %10s\n", StepsName({kind, steps}).c_str(),
                        Cell(medians.Median(StepsName({kind, steps})), "%.1f").c_str());
}

// The largest ratio over the settings that pass the filter, and where it occurs: each setting's
// ratio is the median of its pairs' ratios.
struct Worst {
    std::optional<double> Value;
    std::string Where;
    std::vector<double> Ratios;  // the pairs' ratios where it occurs, sorted
    bool Complete = true;        // every ratio asked for was measured
};

template <typename Filter, typename Pair>
Worst WorstRatio(const MedianCollector& medians, Filter filter, Pair pair)
{
    Worst worst;
    for (FrameSize size : Sizes)
        for (Setting s : Settings()) {
            if (!filter(size, s))
                continue;
            const auto [a, b] = pair(size, s);
            const PairedRatio r = Paired(medians, a, b);
            if (!r.Median) {
                worst.Complete = false;
                continue;
            }
            if (!worst.Value || *r.Median > *worst.Value) {
                worst.Value = r.Median;
                worst.Where = a;
                worst.Ratios = r.Ratios;
            }
        }
    return worst;
}

bool PrintGoal(const char* what, const Worst& worst, double limit)
{
    const bool pass = worst.Value && worst.Complete && *worst.Value <= limit;
    std::string spread;
    if (worst.Ratios.size() >= 2) {
        // The middle half and the whole range of the pairs' ratios where the worst occurs.
        const std::vector<double>& v = worst.Ratios;
        const std::size_t q = (v.size() - 1) / 4;
        char text[96];
        (void)std::snprintf(text, sizeof text, ", pairs %.3f..%.3f, all %.3f..%.3f", v[q],
                            v[v.size() - 1 - q], v.front(), v.back());
        spread = text;
    }
    std::printf("%-52s %7s (goal <= %.1f, at %s%s)%s  %s\n", what,
                Cell(worst.Value, "%.3f").c_str(), limit,
                worst.Where.empty() ? "-" : worst.Where.c_str(), spread.c_str(),
                worst.Complete ? "" : ", some not measured", pass ? "PASS" : "FAIL");
    return pass;
}

void PrintGoals(const MedianCollector& medians)
{
    const auto any = [](FrameSize, Setting) { return true; };
    const auto small = [](FrameSize size, Setting) { return size.Width == Sizes[0].Width; };
    const auto scaled = [](FrameSize size, Setting) { return size.Ratio != 1.0; };
    const auto versus = [](const char* a, const char* b) {
        return [a, b](FrameSize size, Setting s) {
            return std::pair{Name(a, size, s), Name(b, size, s)};
        };
    };
    const auto onFloor = [](const char* a) {
        return
            [a](FrameSize size, Setting s) { return std::pair{Name(a, size, s), FloorName(size)}; };
    };

    std::printf("\nGoals (the worst setting's median of the ratios of interleaved repetitions,\n"
                "with the middle half and the range of that setting's ratios)\n");
    PrintGoal("ours/qpainter at 324x236 @1, @1.5, @2, choices 2..6",
              WorstRatio(
                  medians,
                  [](FrameSize size, Setting s) {
                      return size.Width == Sizes[0].Width && s.Combine >= 2;
                  },
                  versus("ours", "qpainter")),
              0.3);
    PrintGoal("ours/floor at 324x236 @1, @1.5, @2", WorstRatio(medians, small, onFloor("ours")),
              3.0);
    PrintGoal("ours/cairo at 324x236@1.5 and @2",
              WorstRatio(medians, scaled, versus("ours", "cairo")), 1.0);
    PrintGoal("ours/qpainter at every size and setting",
              WorstRatio(medians, any, versus("ours", "qpainter")), 1.0);
    PrintGoal("ours/cairo at every size and setting",
              WorstRatio(medians, any, versus("ours", "cairo")), 1.0);
    PrintGoal("cycle/floor at 3840x2160",
              WorstRatio(
                  medians,
                  [](FrameSize size, Setting) {
                      return size.Width == Sizes[2].Width && size.Ratio == 1.0;
                  },
                  onFloor("cycle")),
              1.5);
    // Ten times the figures may cost ten times the crossings a row, sorted once.
    const std::string many = FiguresName(FigureCounts[1]);
    const std::string few = FiguresName(FigureCounts[0]);
    const PairedRatio fill = Paired(medians, many, few);
    PrintGoal(("fill " + many + " over " + few).c_str(), {fill.Median, many, fill.Ratios, true},
              15.0);
}

// Each path's gain on every row it was measured on: the time with it off over the time with it
// on, less one, as the median of the pairs' ratios. A path pays where it gains 5 % or more on
// some row.
void PrintPaths(const MedianCollector& medians)
{
    std::vector<std::string> rows;
    for (FrameSize size : PathSizes)
        for (Setting s : Settings())
            rows.push_back(Name("ours", size, s));
    for (int figures : FigureCounts)
        rows.push_back(FiguresName(figures));
    for (StepKind kind : StepKinds)
        for (int steps : StepCounts)
            rows.push_back(StepsName({kind, steps}));

    std::printf("\nFast paths: the time with the path off over the time with it on, less one\n"
                "(medians of interleaved pairs); a path pays at 5 %% or more on some row\n\n");
    std::printf("%-22s %9s  %-34s %9s %9s  %s\n", "PATH", "BEST", "AT", "MEDIAN", "ROWS",
                "VERDICT");
    for (const FastPathRow& row : FastPaths) {
        std::optional<double> best;
        std::string at;
        std::vector<double> gains;
        for (const std::string& name : rows) {
            const PairedRatio r = Paired(medians, OffName(row.name, name), name);
            if (!r.Median)
                continue;
            const double gain = *r.Median - 1.0;
            gains.push_back(gain);
            if (!best || gain > *best) {
                best = gain;
                at = name;
            }
        }
        const std::optional<double> median =
            gains.empty() ? std::nullopt : std::optional(MedianCollector::MedianOf(gains));
        const auto percent = [](std::optional<double> v) {
            return v ? Cell(*v * 100.0, "%+.1f%%") : std::string("-");
        };
        std::printf("%-22.*s %9s  %-34s %9s %9zu  %s\n", static_cast<int>(row.name.size()),
                    row.name.data(), percent(best).c_str(), at.empty() ? "-" : at.c_str(),
                    percent(median).c_str(), gains.size(),
                    best && *best >= 0.05 ? "pays" : "does not pay");
    }
}

}  // namespace

int main(int argc, char* argv[])
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    BenchmarkPlatform platform(argc, argv);
    const char* paths = std::getenv("REGION_DEMO_BENCH_PATHS");  // NOLINT(concurrency-mt-unsafe)
    const bool measurePaths = paths && *paths;
    if (measurePaths)
        RegisterPaths();
    else
        RegisterAll();
    MedianCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (measurePaths) {
        PrintPaths(reporter);
    } else {
        PrintMedians(reporter);
        PrintGoals(reporter);
    }
    benchmark::Shutdown();
    return 0;
}
