// SPDX-License-Identifier: MIT
#include <QTest>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "gdiplus/objects_p.h"
#include "region/region_scene.h"
#include "tests/support/gdiplus_fixtures.h"

namespace {

// One of every object, for calls that need something valid to work on.
struct Objects {
    // Needs a running lifetime, as the create calls are refused outside one. The path gets its
    // ellipse before the region is made, because the region takes its figures from the path at
    // that moment.
    explicit Objects(Canvas& canvas) : graphics(canvas.Graphics())
    {
        GdipCreatePen1(0xFF000000, 1.0f, UnitWorld, &pen);
        GdipCreateSolidFill(0xFF87CEEB, &brush);
        GdipCreatePath(FillModeAlternate, &path);
        GdipAddPathEllipse(path, 10.0f, 10.0f, 20.0f, 20.0f);
        GdipCreateRegionPath(path, &region);
        GdipCreateMatrix(&matrix);
        // Leaves the matrix at dx 3, dy 4, so a bad call that resets it to the identity shows up
        // in a Snapshot.
        GdipTranslateMatrix(matrix, 3.0f, 4.0f, MatrixOrderPrepend);
    }
    // Deletes only what the constructor created. This has to run while the lifetime is still open,
    // so an Objects must be declared after its GdiplusSession.
    ~Objects()
    {
        GdipDeletePen(pen);
        GdipDeleteBrush(brush);
        GdipDeletePath(path);
        GdipDeleteRegion(region);
        GdipDeleteMatrix(matrix);
    }
    // A copy would hold the same raw handles and delete them a second time.
    Objects(const Objects&) = delete;
    Objects& operator=(const Objects&) = delete;

    // Borrowed: the Canvas owns this handle and deletes it in its own Release, so the destructor
    // leaves it alone.
    GpGraphics* graphics;
    GpPen* pen = nullptr;
    GpSolidFill* brush = nullptr;
    GpPath* path = nullptr;
    GpRegion* region = nullptr;
    GpMatrix* matrix = nullptr;
};

using Call = std::function<Status(Objects&)>;

// A value that the enumeration does not list, as a caller may pass one; the flat API must refuse
// it. Each of the flat API's enumerations has int as its type, so the value is one of that type.
template <typename Enum>
Enum Unlisted(int value)
{
    // NOLINTNEXTLINE(clang-analyzer-optin.core.EnumCastOutOfRange): out of range on purpose
    return static_cast<Enum>(value);
}

// What a failed call must leave as it was.
struct Snapshot {
    // Reads the objects' internal fields directly, not through the flat API, so taking a snapshot
    // cannot itself alter them. Values are copied, which keeps the snapshot fixed while the
    // objects live on. Figures and steps are recorded by their number.
    explicit Snapshot(const Objects& o)
        : penWidth(o.pen->Width()),
          penDash(o.pen->QtPen().style()),
          figures(o.path->figures.size()),
          steps(o.region->steps.size()),
          regionMatrix(o.region->baseMatrix),
          matrix(o.matrix->affine),
          world(o.graphics->world),
          smoothing(o.graphics->smoothing)
    {}

    bool operator==(const Snapshot& other) const
    {
        // Compares the doubles exactly, with no tolerance: a matrix that no call touched keeps the
        // very same values, so even a rounding difference means something wrote to it.
        auto same = [](const Affine& a, const Affine& b) {
            return a.m11 == b.m11 && a.m12 == b.m12 && a.m21 == b.m21 && a.m22 == b.m22
                && a.dx == b.dx && a.dy == b.dy;
        };
        return penWidth == other.penWidth && penDash == other.penDash && figures == other.figures
            && steps == other.steps && same(regionMatrix, other.regionMatrix)
            && same(matrix, other.matrix) && same(world, other.world)
            && smoothing == other.smoothing;
    }

    REAL penWidth;
    // The style as the Qt pen reports it, which is what a refused dash style must not have
    // reached.
    Qt::PenStyle penDash;
    std::size_t figures;
    std::size_t steps;
    Affine regionMatrix;
    Affine matrix;
    Affine world;
    SmoothingMode smoothing;
};

// NaN and infinity stand for the coordinates, widths and angles that the calls must turn down
// before using them.
constexpr REAL NaN = std::numeric_limits<REAL>::quiet_NaN();
constexpr REAL Inf = std::numeric_limits<REAL>::infinity();

// The plain product of two matrices written out element by element, row vector on the left.
Affine Multiply(const Affine& a, const Affine& b)
{
    Affine r;
    // Points are row vectors (x, y, 1), so the offsets sit in the bottom row and the last column
    // is 0, 0, 1.
    const double left[3][3] = {{a.m11, a.m12, 0}, {a.m21, a.m22, 0}, {a.dx, a.dy, 1}};
    const double right[3][3] = {{b.m11, b.m12, 0}, {b.m21, b.m22, 0}, {b.dx, b.dy, 1}};
    // Has to start at zero, since the loops add the three products of each element onto it.
    double out[3][3] = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                out[i][j] += left[i][k] * right[k][j];
    // Only the first two columns are taken over: with both factors ending in the column 0, 0, 1,
    // the product ends in it too.
    r.m11 = out[0][0];
    r.m12 = out[0][1];
    r.m21 = out[1][0];
    r.m22 = out[1][1];
    r.dx = out[2][0];
    r.dy = out[2][1];
    return r;
}

// One step of a matrix built by prepending. With rotate set, a is the angle in degrees and b is
// not read; otherwise a and b are the x and y offsets.
struct MatrixStep {
    bool rotate;
    REAL a;
    REAL b;
};

// Builds the matrix of a single step from its definition, apart from the flat API, so that the
// expected product does not lean on the code under test.
Affine StepMatrix(const MatrixStep& step)
{
    if (!step.rotate)
        return {1, 0, 0, 1, step.a, step.b};
    const double r = step.a * M_PI / 180.0;
    // With the row vector on the left, (1, 0) goes to (cos, sin). For 90 degrees that is (0, 1),
    // which points down when y grows downwards, so a positive angle turns clockwise.
    return {std::cos(r), std::sin(r), -std::sin(r), std::cos(r), 0, 0};
}

}  // namespace

// Lets QTest carry the type in a data column; addColumn and QFETCH need the metatype.
Q_DECLARE_METATYPE(Call)
Q_DECLARE_METATYPE(std::vector<MatrixStep>)

class TestGdiplusApi : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs each private slot as a test and calls the slot of the same name ending in _data
    // first to fill its table, so the two names have to stay in step.
    void startupArguments_data();
    void startupArguments();
    void nestedLifetime();
    void callsOutsideLifetime_data();
    void callsOutsideLifetime();
    void badCalls_data();
    void badCalls();
    void matrixComposition_data();
    void matrixComposition();
    void rotationAboutCentre_data();
    void rotationAboutCentre();
    void pathBounds_data();
    void pathBounds();
    void regionIsSeparateFromPath();
    void liveCountsPerKind();
    void liveCountsBackToZeroAfterPaints();
    void scratchKeptIsBounded_data();
    void scratchKeptIsBounded();
};

void TestGdiplusApi::startupArguments_data()
{
    QTest::addColumn<bool>("withToken");
    QTest::addColumn<bool>("withInput");
    QTest::addColumn<UINT32>("version");
    QTest::addColumn<BOOL>("suppressThread");
    // Statuses travel through the table as int, so the enumeration needs no metatype of its own
    // and a mismatch prints as a number.
    QTest::addColumn<int>("expected");

    QTest::newRow("version 1") << true << true << 1u << 0 << int(Ok);
    QTest::newRow("no token") << false << true << 1u << 0 << int(InvalidParameter);
    QTest::newRow("no input") << true << false << 1u << 0 << int(InvalidParameter);
    QTest::newRow("version 0") << true << true << 0u << 0 << int(UnsupportedGdiplusVersion);
    QTest::newRow("version 2") << true << true << 2u << 0 << int(UnsupportedGdiplusVersion);
    // The test passes no output structure in any row, so asking to suppress the background thread
    // leaves nowhere to put the hooks and must be refused.
    QTest::newRow("no thread but no output for the hooks")
        << true << true << 1u << 1 << int(InvalidParameter);
}

// Swaps in null pointers as the row asks, then checks that the layer runs exactly when start-up
// returned Ok. A refused start-up must not leave it half open.
void TestGdiplusApi::startupArguments()
{
    QFETCH(bool, withToken);
    QFETCH(bool, withInput);
    QFETCH(UINT32, version);
    QFETCH(BOOL, suppressThread);
    QFETCH(int, expected);

    GdiplusStartupInput input;
    input.GdiplusVersion = version;
    input.SuppressBackgroundThread = suppressThread;
    ULONG_PTR token = 0;
    const Status status =
        GdiplusStartup(withToken ? &token : nullptr, withInput ? &input : nullptr, nullptr);
    QCOMPARE(int(status), expected);
    QCOMPARE(GdiplusIsRunning(), status == Ok);
    // Only a successful start-up has a token to give back. Without this shutdown the layer would
    // still be running for the next row.
    if (status == Ok)
        GdiplusShutdown(token);
    QVERIFY(!GdiplusIsRunning());
}

// Opens two lifetimes and closes them inner first, with two shutdowns in between that match no
// open token. The layer must run until the last valid token is returned.
void TestGdiplusApi::nestedLifetime()
{
    std::vector<QByteArray> events;
    // The observer holds a reference to the local vector, so it has to be taken off again before
    // this function ends.
    SetGdiplusLifetimeObserver([&](const char* event) { events.emplace_back(event); });

    GdiplusStartupInput input;
    ULONG_PTR outer = 0;
    ULONG_PTR inner = 0;
    QCOMPARE(GdiplusStartup(&outer, &input, nullptr), Ok);
    QCOMPARE(GdiplusStartup(&inner, &input, nullptr), Ok);
    // Tokens must differ, or a shutdown could not tell which start-up it takes back, and the
    // repeated shutdown of inner below would end outer's lifetime.
    QVERIFY(outer != inner);

    GdiplusShutdown(outer + inner + 1);  // no start-up handed this out
    QVERIFY(GdiplusIsRunning());
    GdiplusShutdown(inner);
    QVERIFY(GdiplusIsRunning());
    GdiplusShutdown(inner);  // already taken back
    QVERIFY(GdiplusIsRunning());
    GdiplusShutdown(outer);
    QVERIFY(!GdiplusIsRunning());

    SetGdiplusLifetimeObserver({});
    // Six calls give four events: the shutdown with an unknown token and the second one for inner
    // are not reported.
    const std::vector<QByteArray> expected{"GdiplusStartup", "GdiplusStartup", "GdiplusShutdown",
                                           "GdiplusShutdown"};
    QCOMPARE(events, expected);
}

// The first row calls with null handles in a process state with no open lifetime; the second calls
// with valid handles that outlived theirs.
void TestGdiplusApi::callsOutsideLifetime_data()
{
    QTest::addColumn<bool>("everStarted");
    QTest::newRow("before start-up") << false;
    QTest::newRow("after shutdown") << true;
}

void TestGdiplusApi::callsOutsideLifetime()
{
    QFETCH(bool, everStarted);

    // Objects made inside the lifetime stay usable handles for the calls after it.
    Canvas canvas(QSize(40, 40));
    // In the "before start-up" row these stay null, yet the calls must answer
    // GdiplusNotInitialized and not InvalidParameter. The lifetime check therefore has to come
    // before the argument checks.
    GpGraphics* graphics = nullptr;
    GpPen* pen = nullptr;
    GpSolidFill* brush = nullptr;
    GpPath* path = nullptr;
    GpRegion* region = nullptr;
    GpMatrix* matrix = nullptr;
    ULONG_PTR token = 0;
    GdiplusStartupInput input;
    if (everStarted) {
        QCOMPARE(GdiplusStartup(&token, &input, nullptr), Ok);
        GdipCreateFromHDC(&canvas.dc, &graphics);
        GdipCreatePen1(0xFF000000, 3.0f, UnitWorld, &pen);
        GdipCreateSolidFill(0xFF000000, &brush);
        GdipCreatePath(FillModeAlternate, &path);
        GdipAddPathEllipse(path, 5.0f, 5.0f, 30.0f, 30.0f);
        GdipCreateRegionPath(path, &region);
        GdipCreateMatrix(&matrix);
        // Ends the lifetime with all six objects still alive, on purpose: the calls below need
        // handles that were once good.
        GdiplusShutdown(token);
    }
    QVERIFY(!GdiplusIsRunning());

    GpRect rect{5, 5, 20, 20};
    // Elements of a braced list are evaluated in order, so the deletes run last. The create calls
    // are given the handles that already exist and must not overwrite them, since the clean-up
    // below still has to release the originals.
    const Status statuses[] = {
        GdipCreateFromHDC(&canvas.dc, &graphics),
        GdipCreatePen1(0xFF000000, 1.0f, UnitWorld, &pen),
        GdipCreateSolidFill(0xFF000000, &brush),
        GdipCreatePath(FillModeAlternate, &path),
        GdipAddPathEllipse(path, 0.0f, 0.0f, 10.0f, 10.0f),
        GdipCreateRegionPath(path, &region),
        GdipCreateRegionRectI(&rect, &region),
        GdipGetPathWorldBoundsI(path, &rect, nullptr, nullptr),
        GdipCombineRegionRectI(region, &rect, CombineModeUnion),
        GdipCreateMatrix(&matrix),
        GdipTranslateMatrix(matrix, 1.0f, 1.0f, MatrixOrderPrepend),
        GdipRotateMatrix(matrix, 30.0f, MatrixOrderPrepend),
        GdipTransformRegion(region, matrix),
        GdipSetWorldTransform(graphics, matrix),
        GdipResetWorldTransform(graphics),
        GdipSetSmoothingMode(graphics, SmoothingModeAntiAlias),
        GdipSetPenWidth(pen, 2.0f),
        GdipSetPenDashStyle(pen, DashStyleDot),
        GdipFillRegion(graphics, brush, region),
        GdipDrawPath(graphics, pen, path),
        GdipDrawRectangleI(graphics, pen, 2, 2, 30, 30),
        GdipDrawLine(graphics, pen, 0.0f, 20.0f, 40.0f, 20.0f),
        GdipDeleteGraphics(graphics),
        GdipDeletePen(pen),
        GdipDeleteBrush(brush),
        GdipDeletePath(path),
        GdipDeleteRegion(region),
        GdipDeleteMatrix(matrix),
    };
    for (Status status : statuses)
        QCOMPARE(status, GdiplusNotInitialized);
    QCOMPARE(rect.X, 5);  // no bounds were written

    // Ends the paint before the pixels are read. Every pixel must still have the white fill, so
    // none of the refused drawing calls may have painted first and reported afterwards.
    const QImage& image = canvas.Finish();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            QCOMPARE(image.pixel(x, y), qRgb(255, 255, 255));

    // Free what the calls outside the lifetime had to refuse to release.
    if (everStarted) {
        // Deleting works only inside a lifetime, so a second one is opened just to release the
        // handles from the first. This also shows that objects can be freed under a later
        // start-up.
        QCOMPARE(GdiplusStartup(&token, &input, nullptr), Ok);
        GdipDeleteGraphics(graphics);
        GdipDeletePen(pen);
        GdipDeleteBrush(brush);
        GdipDeletePath(path);
        GdipDeleteRegion(region);
        GdipDeleteMatrix(matrix);
        GdiplusShutdown(token);
    }
    // Holds for both rows: nothing was created by the refused calls, and what the first lifetime
    // made has been released exactly once.
    QCOMPARE(GdiplusLiveObjects().Total(), 0);
}

// Each row is one call with, as a rule, a single wrong argument and valid ones beside it, so that
// the status can be put down to that argument. The lambdas only run later, in badCalls, on the
// objects made there.
void TestGdiplusApi::badCalls_data()
{
    QTest::addColumn<Call>("call");
    QTest::addColumn<int>("expected");

    auto row = [](const char* name, Status expected, const Call& call) {
        QTest::newRow(name) << call << int(expected);
    };
    // Static because the lambdas below use these rectangles after this function has returned; it
    // also lets them do so without a capture.
    static GpRect rect{0, 0, 10, 10};
    static GpRect negative{0, 0, -1, 10};

    row("graphics: null device context", InvalidParameter, [](Objects&) {
        GpGraphics* g = nullptr;
        return GdipCreateFromHDC(nullptr, &g);
    });
    // The device context is a good one with an open painter, so the missing out-pointer is the
    // only reason left to refuse.
    row("graphics: null out-pointer", InvalidParameter, [](Objects&) {
        QImage image(4, 4, QImage::Format_RGB32);
        QPainter painter(&image);
        HDC__ dc(painter);
        return GdipCreateFromHDC(&dc, nullptr);
    });
    // The painter was never begun on a device, so it is not active and there is nothing to draw
    // into.
    row("graphics: device context whose painter is closed", InvalidParameter, [](Objects&) {
        QPainter painter;
        HDC__ dc(painter);
        GpGraphics* g = nullptr;
        return GdipCreateFromHDC(&dc, &g);
    });
    row("graphics: null handle", InvalidParameter,
        [](Objects&) { return GdipDeleteGraphics(nullptr); });
    row("world transform: null matrix", InvalidParameter,
        [](Objects& o) { return GdipSetWorldTransform(o.graphics, nullptr); });
    row("world transform: null graphics", InvalidParameter,
        [](Objects& o) { return GdipSetWorldTransform(nullptr, o.matrix); });
    row("reset transform: null graphics", InvalidParameter,
        [](Objects&) { return GdipResetWorldTransform(nullptr); });
    row("smoothing: unknown mode 1", InvalidParameter,
        [](Objects& o) { return GdipSetSmoothingMode(o.graphics, Unlisted<SmoothingMode>(1)); });
    row("smoothing: unknown mode -1", InvalidParameter,
        [](Objects& o) { return GdipSetSmoothingMode(o.graphics, Unlisted<SmoothingMode>(-1)); });
    row("fill: null brush", InvalidParameter,
        [](Objects& o) { return GdipFillRegion(o.graphics, nullptr, o.region); });
    row("fill: null region", InvalidParameter,
        [](Objects& o) { return GdipFillRegion(o.graphics, o.brush, nullptr); });
    row("draw path: null pen", InvalidParameter,
        [](Objects& o) { return GdipDrawPath(o.graphics, nullptr, o.path); });
    row("draw path: null path", InvalidParameter,
        [](Objects& o) { return GdipDrawPath(o.graphics, o.pen, nullptr); });
    row("draw rectangle: negative width", InvalidParameter,
        [](Objects& o) { return GdipDrawRectangleI(o.graphics, o.pen, 0, 0, -1, 5); });
    row("draw rectangle: negative height", InvalidParameter,
        [](Objects& o) { return GdipDrawRectangleI(o.graphics, o.pen, 0, 0, 5, -1); });
    row("draw line: NaN coordinate", InvalidParameter,
        [](Objects& o) { return GdipDrawLine(o.graphics, o.pen, NaN, 0, 1, 1); });
    // Takes the last coordinate and a negative infinity, where the row above takes the first and a
    // NaN, so a check on only the first argument or only one kind of value fails.
    row("draw line: infinite coordinate", InvalidParameter,
        [](Objects& o) { return GdipDrawLine(o.graphics, o.pen, 0, 0, 1, -Inf); });
    // The handle is local and never deleted: should the call create a pen after all, the live
    // count in badCalls would be one too high.
    row("pen: negative width", InvalidParameter, [](Objects&) {
        GpPen* p = nullptr;
        return GdipCreatePen1(0xFF000000, -1.0f, UnitWorld, &p);
    });
    row("pen: NaN width", InvalidParameter, [](Objects&) {
        GpPen* p = nullptr;
        return GdipCreatePen1(0xFF000000, NaN, UnitWorld, &p);
    });
    row("pen: unknown unit", InvalidParameter, [](Objects&) {
        GpPen* p = nullptr;
        return GdipCreatePen1(0xFF000000, 1.0f, Unlisted<Unit>(2), &p);
    });
    row("pen: null out-pointer", InvalidParameter,
        [](Objects&) { return GdipCreatePen1(0xFF000000, 1.0f, UnitWorld, nullptr); });
    row("pen width: negative", InvalidParameter,
        [](Objects& o) { return GdipSetPenWidth(o.pen, -0.5f); });
    row("pen width: infinite", InvalidParameter,
        [](Objects& o) { return GdipSetPenWidth(o.pen, Inf); });
    row("pen width: null pen", InvalidParameter,
        [](Objects&) { return GdipSetPenWidth(nullptr, 1.0f); });
    row("dash style: unknown 1", InvalidParameter,
        [](Objects& o) { return GdipSetPenDashStyle(o.pen, Unlisted<DashStyle>(1)); });
    row("dash style: unknown 99", InvalidParameter,
        [](Objects& o) { return GdipSetPenDashStyle(o.pen, Unlisted<DashStyle>(99)); });
    row("brush: null out-pointer", InvalidParameter,
        [](Objects&) { return GdipCreateSolidFill(0xFF000000, nullptr); });
    row("brush: null handle", InvalidParameter, [](Objects&) { return GdipDeleteBrush(nullptr); });
    row("path: unknown fill mode", InvalidParameter, [](Objects&) {
        GpPath* p = nullptr;
        return GdipCreatePath(Unlisted<FillMode>(1), &p);
    });
    row("ellipse: NaN x", InvalidParameter,
        [](Objects& o) { return GdipAddPathEllipse(o.path, NaN, 0, 10, 10); });
    row("ellipse: negative width", InvalidParameter,
        [](Objects& o) { return GdipAddPathEllipse(o.path, 0, 0, -10, 10); });
    row("ellipse: infinite height", InvalidParameter,
        [](Objects& o) { return GdipAddPathEllipse(o.path, 0, 0, 10, Inf); });
    row("bounds: null out-pointer", InvalidParameter,
        [](Objects& o) { return GdipGetPathWorldBoundsI(o.path, nullptr, nullptr, nullptr); });
    // The arguments are all valid here; it is the result that does not fit. A width of 1e10 is
    // beyond the largest 32-bit integer, 2147483647, hence a status of its own.
    row("bounds: too large for integers", ValueOverflow, [](Objects& o) {
        GdipAddPathEllipse(o.path, 0, 0, 1e10f, 10);
        GpRect bounds{};
        const Status status = GdipGetPathWorldBoundsI(o.path, &bounds, nullptr, nullptr);
        // Undo the added figure so that only the bounds call is judged.
        o.path->figures.pop_back();
        return status;
    });
    row("region from path: null path", InvalidParameter, [](Objects&) {
        GpRegion* r = nullptr;
        return GdipCreateRegionPath(nullptr, &r);
    });
    row("region from rect: null rect", InvalidParameter, [](Objects&) {
        GpRegion* r = nullptr;
        return GdipCreateRegionRectI(nullptr, &r);
    });
    row("region from rect: negative width", InvalidParameter, [](Objects&) {
        GpRegion* r = nullptr;
        return GdipCreateRegionRectI(&negative, &r);
    });
    row("combine: mode 0 is not one of ours", InvalidParameter, [](Objects& o) {
        return GdipCombineRegionRectI(o.region, &rect, Unlisted<CombineMode>(0));
    });
    row("combine: mode 6", InvalidParameter, [](Objects& o) {
        return GdipCombineRegionRectI(o.region, &rect, Unlisted<CombineMode>(6));
    });
    row("combine: null rect", InvalidParameter,
        [](Objects& o) { return GdipCombineRegionRectI(o.region, nullptr, CombineModeUnion); });
    // The width is valid and only the height is negative, so both sides of the rectangle have to
    // be checked.
    row("combine: negative height", InvalidParameter, [](Objects& o) {
        GpRect r{0, 0, 10, -2};
        return GdipCombineRegionRectI(o.region, &r, CombineModeUnion);
    });
    row("combine: null region", InvalidParameter,
        [](Objects&) { return GdipCombineRegionRectI(nullptr, &rect, CombineModeUnion); });
    row("transform region: null matrix", InvalidParameter,
        [](Objects& o) { return GdipTransformRegion(o.region, nullptr); });
    row("matrix: null out-pointer", InvalidParameter,
        [](Objects&) { return GdipCreateMatrix(nullptr); });
    row("translate: unknown order", InvalidParameter,
        [](Objects& o) { return GdipTranslateMatrix(o.matrix, 1, 1, Unlisted<MatrixOrder>(1)); });
    row("translate: NaN offset", InvalidParameter,
        [](Objects& o) { return GdipTranslateMatrix(o.matrix, NaN, 1, MatrixOrderPrepend); });
    row("rotate: infinite angle", InvalidParameter,
        [](Objects& o) { return GdipRotateMatrix(o.matrix, Inf, MatrixOrderPrepend); });
    row("rotate: unknown order", InvalidParameter,
        [](Objects& o) { return GdipRotateMatrix(o.matrix, 30, Unlisted<MatrixOrder>(-1)); });
    row("delete: null pen", InvalidParameter, [](Objects&) { return GdipDeletePen(nullptr); });
    row("delete: null path", InvalidParameter, [](Objects&) { return GdipDeletePath(nullptr); });
    row("delete: null region", InvalidParameter,
        [](Objects&) { return GdipDeleteRegion(nullptr); });
    row("delete: null matrix", InvalidParameter,
        [](Objects&) { return GdipDeleteMatrix(nullptr); });
}

// Each bad call returns its status, changes none of the objects and creates none.
void TestGdiplusApi::badCalls()
{
    QFETCH(Call, call);
    QFETCH(int, expected);

    // The order of these three matters: locals are destroyed in reverse, so the objects go first,
    // then the canvas with its graphics object, and the session shuts down last.
    GdiplusSession session;
    Canvas canvas(QSize(8, 8));
    Objects objects(canvas);
    const Snapshot before(objects);
    // Taken after the fixtures are built, so it includes the canvas's graphics object and the five
    // objects of the fixture.
    const int liveBefore = GdiplusLiveObjects().Total();

    // The call runs once, and the state is compared straight after, before any other call could
    // hide a change.
    QCOMPARE(int(call(objects)), expected);
    QVERIFY(Snapshot(objects) == before);
    QCOMPARE(GdiplusLiveObjects().Total(), liveBefore);
}

// Steps are listed in the order they are prepended, so the last one listed is the first to act on
// a point.
void TestGdiplusApi::matrixComposition_data()
{
    QTest::addColumn<std::vector<MatrixStep>>("steps");

    QTest::newRow("one translation") << std::vector<MatrixStep>{{false, 3, -4}};
    QTest::newRow("one turn") << std::vector<MatrixStep>{{true, 30, 0}};
    QTest::newRow("translate then turn") << std::vector<MatrixStep>{{false, 10, 20}, {true, 45, 0}};
    // The same two steps as the row above in the other order, which must give another matrix. The
    // origin goes to (10, 20) there, but here it is moved to (10, 20) first and then turned to
    // about (-7.07, 21.21).
    QTest::newRow("turn then translate") << std::vector<MatrixStep>{{true, 45, 0}, {false, 10, 20}};
    // Leaves the point (162, 118) where it is: the last step takes it to the origin, the turn
    // keeps it there and the first step brings it back.
    QTest::newRow("about a centre")
        << std::vector<MatrixStep>{{false, 162, 118}, {true, -30, 0}, {false, -162, -118}};
    QTest::newRow("many steps") << std::vector<MatrixStep>{
        {true, 10, 0}, {false, 1, 2}, {true, 200, 0}, {false, -7, 5}, {true, -33, 0}};
}

// Prepending M to a matrix A gives M x A: M acts on a point first.
void TestGdiplusApi::matrixComposition()
{
    QFETCH(std::vector<MatrixStep>, steps);

    GdiplusSession session;
    GpMatrix* matrix = nullptr;
    QCOMPARE(GdipCreateMatrix(&matrix), Ok);
    // The default Affine has to be the identity, as it is the right-hand factor of the first
    // product.
    Affine expected;
    for (const MatrixStep& step : steps) {
        if (step.rotate)
            QCOMPARE(GdipRotateMatrix(matrix, step.a, MatrixOrderPrepend), Ok);
        else
            QCOMPARE(GdipTranslateMatrix(matrix, step.a, step.b, MatrixOrderPrepend), Ok);
        // The new step goes on the left, which is what prepending means; with the factors swapped
        // the rows that mix turns and translations would fail.
        expected = Multiply(StepMatrix(step), expected);
    }
    // Refers into the live matrix, so the handle must not be deleted until the values have been
    // copied into got.
    const Affine& m = matrix->affine;
    const double got[6] = {m.m11, m.m12, m.m21, m.m22, m.dx, m.dy};
    const double want[6] = {expected.m11, expected.m12, expected.m21,
                            expected.m22, expected.dx,  expected.dy};
    // Allows 1e-9 per element, since the two sides may round their sines and products differently.
    for (int k = 0; k < 6; ++k)
        QVERIFY2(
            std::abs(got[k] - want[k]) < 1e-9,
            qPrintable(
                QStringLiteral("element %1: %2, expected %3").arg(k).arg(got[k]).arg(want[k])));
    GdipDeleteMatrix(matrix);
}

void TestGdiplusApi::rotationAboutCentre_data()
{
    QTest::addColumn<REAL>("angle");
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<QPointF>("expected");

    // The centre is (100, 50); y grows downwards, so clockwise takes right to down.
    QTest::newRow("90: right of the centre goes below it")
        << 90.0f << QPointF(110, 50) << QPointF(100, 60);
    // The offset from the centre is (0, -10). A quarter turn takes (x, y) to (-y, x), so it
    // becomes (10, 0) and the point lands on (110, 50).
    QTest::newRow("90: above the centre goes right of it")
        << 90.0f << QPointF(100, 40) << QPointF(110, 50);
    QTest::newRow("-90: right of the centre goes above it")
        << -90.0f << QPointF(110, 50) << QPointF(100, 40);
    // The offset (30, 20) changes sign to (-30, -20), which gives (70, 30).
    QTest::newRow("180") << 180.0f << QPointF(130, 70) << QPointF(70, 30);
    QTest::newRow("the centre stays") << 37.0f << QPointF(100, 50) << QPointF(100, 50);
    // The offset (20, 0) becomes about (17.32, 10), so the point ends near (117.32, 60).
    QTest::newRow("30") << 30.0f << QPointF(120, 50)
                        << QPointF(100 + 20 * std::cos(M_PI / 6), 50 + 20 * std::sin(M_PI / 6));
    QTest::newRow("360 is the identity") << 360.0f << QPointF(123, 45) << QPointF(123, 45);
    QTest::newRow("-360 is the identity") << -360.0f << QPointF(123, 45) << QPointF(123, 45);
}

// translate(c), rotate, translate(-c), each prepended, turn about c: p -> R(p - c) + c.
void TestGdiplusApi::rotationAboutCentre()
{
    QFETCH(REAL, angle);
    QFETCH(QPointF, point);
    QFETCH(QPointF, expected);

    GdiplusSession session;
    GpMatrix* matrix = nullptr;
    GdipCreateMatrix(&matrix);
    // Written in the reverse of the order in which a point meets them: it is first moved by (-100,
    // -50), then turned, then moved back.
    GdipTranslateMatrix(matrix, 100.0f, 50.0f, MatrixOrderPrepend);
    GdipRotateMatrix(matrix, angle, MatrixOrderPrepend);
    GdipTranslateMatrix(matrix, -100.0f, -50.0f, MatrixOrderPrepend);
    // Both mappings take the original point. Feeding the new x into the second one would give a
    // wrong y.
    const double x = matrix->affine.MapX(point.x(), point.y());
    const double y = matrix->affine.MapY(point.x(), point.y());
    QVERIFY2(std::abs(x - expected.x()) < 1e-9 && std::abs(y - expected.y()) < 1e-9,
             qPrintable(QStringLiteral("(%1, %2)").arg(x).arg(y)));
    GdipDeleteMatrix(matrix);
}

void TestGdiplusApi::pathBounds_data()
{
    QTest::addColumn<QRectF>("ellipse");
    QTest::addColumn<REAL>("angle");
    // A negative width means that no pen is passed, and an angle of 0 that no matrix is.
    QTest::addColumn<REAL>("penWidth");
    QTest::addColumn<QRect>("expected");

    // The left edge is half of 324 and the top is half of 236 less 50, so the ellipse hangs to the
    // right of the panel's centre and is level with it.
    QTest::newRow("the scene's ellipse, 324x236")
        << QRectF(162, 68, 100, 100) << 0.0f << -1.0f << QRect(162, 68, 100, 100);
    QTest::newRow("the scene's ellipse, odd size")
        << QRectF(162, 67, 100, 100) << 0.0f << -1.0f << QRect(162, 67, 100, 100);
    QTest::newRow("the scene's ellipse, empty panel")
        << QRectF(0, -50, 100, 100) << 0.0f << -1.0f << QRect(0, -50, 100, 100);
    // Edges are rounded outwards: x runs from 0.5 to 10.5 and becomes 0 to 11, y runs from -0.25
    // to 9.75 and becomes -1 to 10, so both sides are 11.
    QTest::newRow("fractional: the smallest integer rectangle round it")
        << QRectF(0.5, -0.25, 10, 10) << 0.0f << -1.0f << QRect(0, -1, 11, 11);
    // (x, y) goes to (-y, x): x from 10 to 50 and y from 0 to 20 become x from -20 to 0 and y from
    // 10 to 50.
    QTest::newRow("turned a quarter about the origin")
        << QRectF(10, 0, 40, 20) << 90.0f << -1.0f << QRect(-20, 10, 20, 40);
    // Guards against bounding the turned box in place of the turned curve. The corners of the 100
    // by 100 box would reach about 68.3 from the centre at 30 degrees, while the circle stays at
    // 50.
    QTest::newRow("a circle turned keeps its bounds")
        << QRectF(-50, -50, 100, 100) << 30.0f << -1.0f << QRect(-50, -50, 100, 100);
    // Half of 3 is 1.5, so the edges run from -1.5 to 11.5 and round outwards to -2 and 12, a side
    // of 14.
    QTest::newRow("a pen widens by half its width")
        << QRectF(0, 0, 10, 10) << 0.0f << 3.0f << QRect(-2, -2, 14, 14);
}

void TestGdiplusApi::pathBounds()
{
    QFETCH(QRectF, ellipse);
    QFETCH(REAL, angle);
    QFETCH(REAL, penWidth);
    QFETCH(QRect, expected);

    GdiplusSession session;
    GpPath* path = nullptr;
    GdipCreatePath(FillModeAlternate, &path);
    GdipAddPathEllipse(path, ellipse.x(), ellipse.y(), ellipse.width(), ellipse.height());
    GpMatrix* matrix = nullptr;
    // With no angle the matrix stays null, so those rows also cover a bounds call without a
    // transform.
    if (angle != 0.0f) {
        GdipCreateMatrix(&matrix);
        GdipRotateMatrix(matrix, angle, MatrixOrderPrepend);
    }
    GpPen* pen = nullptr;
    if (penWidth >= 0.0f)
        GdipCreatePen1(0xFF000000, penWidth, UnitWorld, &pen);

    GpRect bounds{};
    QCOMPARE(GdipGetPathWorldBoundsI(path, &bounds, matrix, pen), Ok);
    QCOMPARE(QRect(bounds.X, bounds.Y, bounds.Width, bounds.Height), expected);

    GdipDeletePath(path);
    if (matrix)
        GdipDeleteMatrix(matrix);
    if (pen)
        GdipDeletePen(pen);
}

namespace {

// Paints a region in black on a fresh white canvas, so that two regions can be compared by the
// pixels they cover and not by their internal steps. The region stays the caller's; the returned
// image outlives the canvas.
QImage FillRegion(GpRegion* region)
{
    Canvas canvas(QSize(60, 60));
    GpSolidFill* brush = nullptr;
    GdipCreateSolidFill(0xFF000000, &brush);
    GdipFillRegion(canvas.Graphics(), brush, region);
    GdipDeleteBrush(brush);
    return canvas.Finish();
}

GpRect Bounds(GpPath* path)
{
    GpRect bounds{};
    GdipGetPathWorldBoundsI(path, &bounds, nullptr, nullptr);
    return bounds;
}

}  // namespace

// A region copies the path's figures: what happens to one afterwards leaves the other as it was.
void TestGdiplusApi::regionIsSeparateFromPath()
{
    GdiplusSession session;
    GpPath* path = nullptr;
    GdipCreatePath(FillModeAlternate, &path);
    GdipAddPathEllipse(path, 10.0f, 10.0f, 30.0f, 30.0f);
    GpRegion* region = nullptr;
    GdipCreateRegionPath(path, &region);
    // A second region from the same path that is never modified, as the yardstick for what the
    // path looked like at this point.
    GpRegion* reference = nullptr;
    GdipCreateRegionPath(path, &reference);

    GpMatrix* matrix = nullptr;
    GdipCreateMatrix(&matrix);
    GdipTranslateMatrix(matrix, 15.0f, 5.0f, MatrixOrderPrepend);
    GdipRotateMatrix(matrix, 30.0f, MatrixOrderPrepend);
    const GpRect rect{0, 25, 60, 10};
    // Only this region is turned, moved and combined. If it shared figures with the path or with
    // the reference, one of the comparisons below would show it.
    QCOMPARE(GdipTransformRegion(region, matrix), Ok);
    QCOMPARE(GdipCombineRegionRectI(region, &rect, CombineModeXor), Ok);

    const GpRect bounds = Bounds(path);
    QCOMPARE(QRect(bounds.X, bounds.Y, bounds.Width, bounds.Height), QRect(10, 10, 30, 30));
    // Compares the untouched region with one made from the path now. They match only if neither
    // the path nor the reference followed the changes; the lambda frees its region before it
    // returns the picture.
    QCOMPARE(FillRegion(reference), [&] {
        GpRegion* fresh = nullptr;
        GdipCreateRegionPath(path, &fresh);
        QImage image = FillRegion(fresh);
        GdipDeleteRegion(fresh);
        return image;
    }());

    // And the other way round: a figure added to the path later is not in the region.
    const QImage before = FillRegion(reference);
    // This circle ends at 8 while the first begins at 10, so it would paint pixels of its own if
    // the region still looked at the path.
    GdipAddPathEllipse(path, 0.0f, 0.0f, 8.0f, 8.0f);
    QCOMPARE(FillRegion(reference), before);

    GdipDeleteRegion(region);
    GdipDeleteRegion(reference);
    GdipDeleteMatrix(matrix);
    GdipDeletePath(path);
}

void TestGdiplusApi::liveCountsPerKind()
{
    GdiplusSession session;
    Canvas canvas(QSize(8, 8));
    {
        // The inner block destroys the fixture's five objects before the final count is taken.
        Objects objects(canvas);
        const GdiplusObjectCounts live = GdiplusLiveObjects();
        // The one graphics object was made by the canvas when the fixture asked for it, and it
        // outlives the fixture.
        QCOMPARE(live.Graphics, 1);
        QCOMPARE(live.Pens, 1);
        QCOMPARE(live.Brushes, 1);
        QCOMPARE(live.Paths, 1);
        QCOMPARE(live.Regions, 1);
        QCOMPARE(live.Matrices, 1);
    }
    // Deletes the canvas's graphics object, without which the total would still be 1.
    canvas.Finish();
    QCOMPARE(GdiplusLiveObjects().Total(), 0);
}

// The program's own paint code, every choice and both settings, leaves nothing behind.
void TestGdiplusApi::liveCountsBackToZeroAfterPaints()
{
    GdiplusSession session;
    // Left unfilled, as only the object counts are looked at and no pixel is.
    QImage image(324, 236, QImage::Format_RGB32);
    // Nine choices, three angles and two settings make 54 paints; the range starts at -1, below
    // the first index.
    for (int choice = -1; choice <= 7; ++choice) {
        for (int angle : {0, 30, -360}) {
            for (bool all : {false, true}) {
                QPainter painter(&image);
                HDC__ dc(painter);
                PaintRegionScene(&dc, TRegionScene{324, 236, angle, choice, all});
                // Checked after each paint and while the painter is still open, so the paint code
                // must have released its own objects by the time it returns.
                QCOMPARE(GdiplusLiveObjects().Total(), 0);
            }
        }
    }
}

using Drawing = std::function<void(QPainter&)>;
Q_DECLARE_METATYPE(Drawing)

void TestGdiplusApi::scratchKeptIsBounded_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<Drawing>("drawing");
    // Whether the drawing is of the program's usual size, so that its scratch has to be kept and
    // not given back.
    QTest::addColumn<bool>("keepsItsOwn");

    // At 150 %, where the dotted lines take their scaled path and its scratch.
    QTest::newRow("the program's scene, scaled") << QSize(486, 354) << Drawing([](QPainter& p) {
        // The scale of 1.5 turns the 324 by 236 scene into the 486 by 354 pixels of the image.
        p.scale(1.5, 1.5);
        HDC__ dc(p);
        PaintRegionScene(&dc, TRegionScene{324, 236, 30, 2, true});
    }) << true;
    QTest::newRow("a scaled dotted line 30,000 pixels long")
        << QSize(30000, 4) << Drawing([](QPainter& p) {
               p.scale(1.5, 1.5);
               HDC__ dc(p);
               GpGraphics* graphics = nullptr;
               GpPen* pen = nullptr;
               GdipCreateFromHDC(&dc, &graphics);
               GdipCreatePen1(0xFF000000, 1.0f, UnitWorld, &pen);
               GdipSetPenDashStyle(pen, DashStyleDot);
               // 20000 units at a scale of 1.5 reach across the whole 30000 pixels of the image.
               QCOMPARE(GdipDrawLine(graphics, pen, 0.0f, 1.0f, 20000.0f, 1.0f), Ok);
               GdipDeletePen(pen);
               GdipDeleteGraphics(graphics);
           })
        << false;
    // A xor keeps every step, and one rectangle keeps every row at a span or two.
    QTest::newRow("a region of 100,000 steps") << QSize(8, 8) << Drawing([](QPainter& p) {
        HDC__ dc(p);
        GpGraphics* graphics = nullptr;
        GpPath* path = nullptr;
        GpRegion* region = nullptr;
        GpSolidFill* brush = nullptr;
        GdipCreateFromHDC(&dc, &graphics);
        GdipCreatePath(FillModeAlternate, &path);
        GdipAddPathEllipse(path, 0.0f, 0.0f, 6.0f, 6.0f);
        GdipCreateRegionPath(path, &region);
        // Lies partly over the circle, which spans 0 to 6, so each xor really changes the area
        // covered.
        const GpRect rect{2, 2, 4, 4};
        // An even number of equal xors cancels out, so the area filled is the plain circle again;
        // what makes the call large is the number of steps and not the picture.
        for (int k = 0; k < 100000; ++k)
            GdipCombineRegionRectI(region, &rect, CombineModeXor);
        GdipCreateSolidFill(0xFF87CEEB, &brush);
        QCOMPARE(GdipFillRegion(graphics, brush, region), Ok);
        GdipDeleteBrush(brush);
        GdipDeleteRegion(region);
        GdipDeletePath(path);
        // The graphics object goes before the painter it draws with, which the test body still
        // holds open.
        GdipDeleteGraphics(graphics);
    }) << false;
}

// What a drawing call leaves in the thread's scratch for the next is bounded: the program's
// paints keep theirs, so that they allocate nothing after the first, and a far larger call
// gives its memory back once done.
void TestGdiplusApi::scratchKeptIsBounded()
{
    QFETCH(QSize, size);
    QFETCH(Drawing, drawing);
    QFETCH(bool, keepsItsOwn);

    GdiplusSession session;
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    drawing(painter);
    // Read while the painter is still open but after the drawing has deleted its own objects, so
    // this is what stays behind for the next call.
    const std::size_t kept = GdiplusScratchBytes();
    QVERIFY2(kept <= KeptScratchBytes, qPrintable(QStringLiteral("%1 bytes kept").arg(kept)));
    // Keeping nothing at all would pass the upper limit too, so the program's own scene must also
    // show that something was kept.
    if (keepsItsOwn)
        QVERIFY(kept > 0);
}

// Runs without a GUI application, which is enough because the painting goes into QImage and no
// window is opened.
QTEST_GUILESS_MAIN(TestGdiplusApi)
#include "tst_gdiplus_api.moc"
