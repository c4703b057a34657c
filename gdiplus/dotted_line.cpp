// SPDX-License-Identifier: MIT
// Dotted lines of a 1-pixel pen drawn straight into a 32-bit image, along a row or a column.
#include "gdiplus/direct_stroke_p.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "gdiplus/band_stroke_p.h"
#include "gdiplus/fast_paths_p.h"
#include "gdiplus/objects_p.h"
#include "gdiplus/pixel_blend_p.h"
#include "gdiplus/raster_target_p.h"

namespace {

// The length of a pixel [c - 1/2, c + 1/2] that the interval [lo, hi] covers.
double Overlap(double c, double lo, double hi)
{
    return std::max(0.0, std::min(hi, c + 0.5) - std::max(lo, c - 0.5));
}

// Kept from line to line, up to KeptScratchBytes, so that a paint does not allocate for its
// dots: the shares of the pixels along a line and across it.
std::vector<double>& ScratchShares(int which)
{
    thread_local std::vector<double> shares[2];
    return shares[which];
}

// Once the line is drawn, what a line much longer than the program's took is given back.
void ReleaseLargeShares()
{
    if (DottedLineScratchBytes() <= KeptScratchBytes)
        return;
    for (int which : {0, 1})
        std::vector<double>().swap(ScratchShares(which));
}

// A dotted line's dots along its length, in pixels along the row or the column: dots and gaps
// `width` long, dot k centred on start + direction 2 k width, the line from low to high.
struct DotTrain {
    double start;
    double direction;
    double low;
    double high;
    double half;  // of a dot
    double period;
    bool antialiased;
};

// The shares along the line of the pixels p0..p1, into shares[0..p1 - p0]: worked out dot by dot,
// for the dots k whose places reach those pixels. Antialiased, a pixel takes the length of it
// that a dot covers; aliased, a pixel is in when its centre is.
void DotShares(const DotTrain& line, int p0, int p1, double* shares)
{
    std::fill(shares, shares + (p1 - p0 + 1), 0.0);
    const double t0 = std::min((p0 - 0.5 - line.start) * line.direction,
                               (p1 + 0.5 - line.start) * line.direction);
    const double t1 = std::max((p0 - 0.5 - line.start) * line.direction,
                               (p1 + 0.5 - line.start) * line.direction);
    const long long k0 =
        std::max(0LL, static_cast<long long>(std::floor((t0 - line.half) / line.period)));
    const long long k1 = static_cast<long long>(
        std::ceil((std::min(t1, line.high - line.low) + line.half) / line.period));
    for (long long k = k0; k <= k1; ++k) {
        const double place = line.start + line.direction * (static_cast<double>(k) * line.period);
        const double lo = std::max(place - line.half, line.low);
        const double hi = std::min(place + line.half, line.high);
        if (!(lo < hi))
            continue;
        if (line.antialiased) {
            for (int a = std::max(p0, CeilToInt(lo - 0.5)); a <= std::min(p1, FloorToInt(hi + 0.5));
                 ++a)
                shares[a - p0] = Overlap(a, lo, hi);
        } else {
            // Centres in [lo, hi), with the line's far end closed.
            const int last = hi == line.high ? FloorToInt(hi) : CeilToInt(hi) - 1;
            for (int a = std::max(p0, CeilToInt(lo)); a <= std::min(p1, last); ++a)
                shares[a - p0] = 1.0;
        }
    }
}

// After how many pixels the shares along the line repeat, bit for bit, away from its ends; 0
// where they need not. With the start and the dots' halves multiples of 2^-20, every place, dot
// end and pixel side is a multiple of 2^-20 below 2^32 in size, which a double holds exactly:
// each share is then worked out without rounding, and dots a whole number of pixels farther on
// give their pixels the same shares.
int RepeatPixels(const DotTrain& line)
{
    const auto onGrid = [](double v) {
        const double units = v * 0x1p20;
        return units == std::floor(units);
    };
    if (!onGrid(line.start) || !onGrid(line.half))
        return 0;
    for (int dots = 1; dots <= 4; dots *= 2) {
        const double pixels = line.period * dots;
        if (pixels > MaxRepeat)
            return 0;
        if (pixels == std::floor(pixels))
            return Taken(FastPath::DottedRepeat) ? static_cast<int>(pixels) : 0;
    }
    return 0;
}

// The coverages of one repeat of a line down a column: its rows times its pixels across.
constexpr int MaxRepeatCells = MaxRepeat * (MaxRepeat / 2 + 2);

// A dotted line along a row or a column of the image on a screen whose pixels are smaller than
// the painter's: the pen, its dots and its gaps are each `width` image pixels, the first dot
// centred on the start, the line cut flat at both ends. Each pixel takes the share of its
// square that dots cover, across times along; aliased, a pixel is in when its centre is. The
// gaps are as long as the dots and at least a pixel, so no pixel meets two dots. The shares
// along the line are worked out once for all the rows it crosses: dot by dot near its ends, and
// between them, where they repeat, for one stretch that the pixels' coverages repeat.
void DrawScaledDottedLine(const RasterTarget& target, const StrokeStyle& pen, double width,
                          bool horizontal, double across, double start, double end)
{
    const QRect& clip = target.clip;
    const double half = width / 2.0;
    const double low = std::min(start, end);
    const double high = std::max(start, end);
    const int along0 = std::max(horizontal ? clip.left() : clip.top(), CeilToInt(low - 0.5));
    const int along1 = std::min(horizontal ? clip.right() : clip.bottom(), FloorToInt(high + 0.5));
    int cross0 = std::max(horizontal ? clip.top() : clip.left(), CeilToInt(across - half - 0.5));
    int cross1 =
        std::min(horizontal ? clip.bottom() : clip.right(), FloorToInt(across + half + 0.5));
    if (along0 > along1 || cross0 > cross1)
        return;

    const auto crossShare = [&](int c) {
        return pen.antialiased ? Overlap(c, across - half, across + half)
                               : (across - half <= c && c < across + half ? 1.0 : 0.0);
    };
    // Only the rows or columns that the line covers.
    while (cross0 <= cross1 && !(crossShare(cross0) > 0.0))
        ++cross0;
    while (cross0 <= cross1 && !(crossShare(cross1) > 0.0))
        --cross1;
    if (cross0 > cross1)
        return;
    std::vector<double>& crossing = ScratchShares(1);
    crossing.resize(static_cast<std::size_t>(cross1 - cross0) + 1);
    for (int c = cross0; c <= cross1; ++c)
        crossing[static_cast<std::size_t>(c - cross0)] = crossShare(c);
    const int crossCount = cross1 - cross0 + 1;

    // The pixels middle0..middle1 lie a dot's length and more from either end, so that every
    // dot that reaches them is whole.
    const DotTrain line{.start = start,
                        .direction = end >= start ? 1.0 : -1.0,
                        .low = low,
                        .high = high,
                        .half = half,
                        .period = 2.0 * width,
                        .antialiased = pen.antialiased};
    const int repeat = RepeatPixels(line);
    int middle0 = std::max(along0, CeilToInt(low + 0.5 + width));
    int middle1 = std::min(along1, FloorToInt(high - 0.5 - width));
    // A pen of width w is at most w + 2 pixels across and repeats after 2 w pixels or more, so
    // that the coverages of a repeat down a column fit in MaxRepeatCells.
    if (repeat == 0 || middle1 - middle0 + 1 < 2 * repeat || repeat * crossCount > MaxRepeatCells) {
        middle0 = along1 + 1;
        middle1 = along1;
    }
    const int headCount = middle0 - along0;
    const int tailCount = along1 - middle1;
    const int middleCount = middle1 - middle0 + 1;

    // The shares of the pixels before the middle and of its first repeat, which follow them,
    // then of those after it.
    const int patternCount = middleCount > 0 ? repeat : 0;
    std::vector<double>& along = ScratchShares(0);
    const int sharesCount = headCount + patternCount + tailCount;
    along.resize(static_cast<std::size_t>(sharesCount));
    double* const head = along.data();
    double* const pattern = head + headCount;
    double* const tail = pattern + patternCount;
    if (headCount + patternCount > 0)
        DotShares(line, along0, middle0 + patternCount - 1, head);
    if (tailCount > 0)
        DotShares(line, middle1 + 1, along1, tail);

    // Each pixel's coverage is its share along times its share across, rounded as BlendShares
    // rounds it.
    const auto coverage = [](double share, double factor) {
        // NOLINTNEXTLINE(bugprone-incorrect-roundings)
        return static_cast<int>(share * factor * 255.0 + 0.5);
    };
    const quint32 color = pen.color;
    if (horizontal) {
        for (int c = 0; c < crossCount; ++c) {
            const double factor = crossing[static_cast<std::size_t>(c)];
            quint32* row = target.Row(cross0 + c);
            BlendShares(row + along0, 1, head, factor, headCount, color);
            if (middleCount > 0) {
                int repeated[MaxRepeat];
                for (int k = 0; k < repeat; ++k)
                    repeated[k] = coverage(pattern[k], factor);
                BlendRepeating(row + middle0, repeated, repeat, middleCount, color);
            }
            BlendShares(row + middle1 + 1, 1, tail, factor, tailCount, color);
        }
        return;
    }
    // Down a column the ends go down each column, so that the few pixels of a row do not take a
    // call each, and the middle goes row by row, each row of it a short run.
    const qsizetype down = target.stride / qsizetype{sizeof(quint32)};
    for (int c = 0; c < crossCount; ++c) {
        const double factor = crossing[static_cast<std::size_t>(c)];
        if (headCount > 0)
            BlendShares(target.Row(along0) + cross0 + c, down, head, factor, headCount, color);
        if (tailCount > 0)
            BlendShares(target.Row(middle1 + 1) + cross0 + c, down, tail, factor, tailCount, color);
    }
    if (middleCount > 0) {
        int repeated[MaxRepeatCells];
        for (int k = 0; k < repeat; ++k)
            for (int c = 0; c < crossCount; ++c)
                repeated[k * crossCount + c] =
                    coverage(pattern[k], crossing[static_cast<std::size_t>(c)]);
        BlendRepeatingBlocks(target.Row(middle0) + cross0, down, crossCount, repeated, repeat,
                             middleCount, color);
    }
}

}  // namespace

std::size_t DottedLineScratchBytes()
{
    return (ScratchShares(0).capacity() + ScratchShares(1).capacity()) * sizeof(double);
}

bool DrawDottedLineDirect(QPainter& painter, const Affine& world, const StrokeStyle& pen, double x1,
                          double y1, double x2, double y2)
{
    PixelSpace space{};
    if (!FindPixelSpace(painter, world, pen.color, space) || pen.width != 1.0)
        return false;
    const double px1 = space.toPixels.MapX(x1, y1);
    const double py1 = space.toPixels.MapY(x1, y1);
    const double px2 = space.toPixels.MapX(x2, y2);
    const double py2 = space.toPixels.MapY(x2, y2);
    // Farther out, the whole pixels that the steps below take would be clamped, and the dots
    // moved; the painter draws such a line.
    for (double v : {px1, py1, px2, py2})
        if (!(std::abs(v) <= PixelLimit))
            return false;
    if ((px1 != px2) == (py1 != py2))
        return false;  // slanted, or no length
    const bool onCentres = space.toPixels.IsIdentityLinear() && px1 == std::floor(px1)
        && py1 == std::floor(py1) && px2 == std::floor(px2) && py2 == std::floor(py2);
    if (!onCentres) {
        // Only along the image's rows and columns, and only for a pen at least a pixel wide:
        // the painter draws thinner lines as hairlines that keep every dot, where the pen's own
        // area could miss the pixel centres.
        const Affine& m = space.toPixels;
        const double width = pen.width * space.scale;
        if (m.m12 != 0.0 || m.m21 != 0.0 || !(width >= 1.0) || !Taken(FastPath::DottedDirect))
            return false;
        const bool horizontal = py1 == py2;
        DrawScaledDottedLine(space.target, pen, width, horizontal, horizontal ? py1 : px1,
                             horizontal ? px1 : py1, horizontal ? px2 : py2);
        ReleaseLargeShares();
        return true;
    }
    if (!Taken(FastPath::DottedDirect))
        return false;

    const long long startX = static_cast<long long>(px1);
    const long long startY = static_cast<long long>(py1);
    const int stepX = px2 > px1 ? 1 : px2 < px1 ? -1 : 0;
    const int stepY = py2 > py1 ? 1 : py2 < py1 ? -1 : 0;
    const auto length = static_cast<long long>(std::abs(px2 - px1) + std::abs(py2 - py1));
    const RasterTarget& target = space.target;

    // The steps k from the start whose pixels lie in the clip, so that a long line costs only
    // what the image shows.
    long long first = 0;
    long long last = length;
    const auto narrow = [&](long long start, int step, int low, int high) {
        if (step == 0) {
            if (start < low || start > high)
                last = -1;
            return;
        }
        first = std::max(first, step > 0 ? low - start : start - high);
        last = std::min(last, step > 0 ? high - start : start - low);
    };
    narrow(startX, stepX, target.clip.left(), target.clip.right());
    narrow(startY, stepY, target.clip.top(), target.clip.bottom());

    // Dots and gaps of one pixel with the first dot centred on the start: every second pixel
    // from the start is covered whole, except that the line's flat ends cut the dots there in
    // half. Aliased, the half dot at the start keeps its pixel, whose centre it holds.
    const quint32 color = pen.color;
    const auto place = [&](long long k) {
        const auto x = static_cast<int>(startX + k * stepX);
        const auto y = static_cast<int>(startY + k * stepY);
        // The steps were narrowed to the clip's.
        Q_ASSERT(target.clip.contains(x, y));
        return target.Row(y) + x;
    };
    const auto drawEnd = [&](long long k) {
        if (k < first || k > last || k % 2 != 0)
            return;
        quint32& pixel = *place(k);
        if (pen.antialiased)
            pixel = Blend(pixel, color, 128);
        else if (k == 0)
            pixel = color;
    };
    // The whole dots between the ends, two steps apart through the image.
    const long long from = std::max(first + (first & 1), 2LL);
    const long long to = std::min(last, length - 1);
    if (from <= to) {
        const qsizetype twoSteps =
            2 * (stepX + stepY * (target.stride / qsizetype{sizeof(quint32)}));
        quint32* const pixels = place(from);
        const long long dots = (to - from) / 2 + 1;
        for (long long dot = 0; dot < dots; ++dot)
            pixels[dot * twoSteps] = color;
    }
    drawEnd(0);
    drawEnd(length);
    return true;
}
