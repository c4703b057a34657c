// SPDX-License-Identifier: MIT
// The flat functions only check their arguments and forward to the object that does the work,
// all through Call, Create and Delete: the layer must be running, the handle and every
// out-pointer given and the other arguments valid before anything is touched, so a failed call
// leaves its object as it was. Every failing status leaves through Fail, the one place to break
// on a failure.

#include "gdiplus/gdiplus.h"

#include <QPainter>

#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "gdiplus/diagnostics.h"
#include "gdiplus/fast_paths_p.h"
#include "gdiplus/objects_p.h"

namespace {

// The start-up state that the whole layer shares. Call, Create and Delete consult it through
// GdiplusIsRunning before they look at a handle, and only GdiplusStartup and GdiplusShutdown
// change the tokens. The last token handed out is kept apart from the list, so a number is not
// given out again after its shut-down.
struct Lifetime {
    std::vector<ULONG_PTR> tokens;  // one per start-up not yet shut down
    ULONG_PTR lastToken = 0;
    std::function<void(const char* event)> observer;
};

Lifetime& TheLifetime()
{
    // Built on first use, so it is ready even when called while other static objects are still
    // being initialised.
    static Lifetime lifetime;
    return lifetime;
}

void Notify(const char* event)
{
    // An empty std::function tests false, so nothing is called while no observer is set.
    if (const auto& observer = TheLifetime().observer)
        observer(event);
}

// Kept out of line so that a breakpoint here has one address that every failure passes through;
// inlined, it would be scattered over the callers.
[[gnu::noinline]] Status Fail(Status status)
{
    return status;
}

// Runs one operation on an object once the layer is running, the handle is given and the
// arguments are valid.
template <typename Object, typename Operation>
Status Call(Object* object, bool argumentsValid, Operation&& operation)
{
    // The order of the checks decides the answer: a null handle passed before start-up gives
    // GdiplusNotInitialized, not InvalidParameter. The caller works out argumentsValid before this
    // runs, so that expression must itself guard against null pointers.
    if (!GdiplusIsRunning())
        return Fail(GdiplusNotInitialized);
    if (!object)
        return Fail(InvalidParameter);
    if (!argumentsValid)
        return Fail(InvalidParameter);
    try {
        // The operation runs only after every check, so its lambda may dereference the handle and
        // the checked arguments freely. Only std::bad_alloc is turned into a status; another
        // exception would pass through to the caller.
        const Status status = operation();
        return status == Ok ? Ok : Fail(status);
    } catch (const std::bad_alloc&) {
        return Fail(OutOfMemory);
    }
}

// Makes an object and hands it out only once it is whole.
template <typename Object, typename Handle, typename Init>
Status Create(Handle** out, bool argumentsValid, Init&& init)
{
    // Object and Handle may differ: GdipCreateSolidFill builds a SolidFill but hands it out as a
    // GpSolidFill pointer. On each failing path the caller's out-pointer keeps its old value.
    if (!GdiplusIsRunning())
        return Fail(GdiplusNotInitialized);
    if (!out || !argumentsValid)
        return Fail(InvalidParameter);
    Object* object = nullptr;
    try {
        // An allocation can fail in two ways: new (std::nothrow) gives null, while memory needed
        // inside a constructor or initialiser may still throw std::bad_alloc. Both end as
        // OutOfMemory.
        object = init();
    } catch (const std::bad_alloc&) {
        return Fail(OutOfMemory);
    }
    if (!object)
        return Fail(OutOfMemory);
    *out = object;
    return Ok;
}

template <typename Object>
Status Delete(Object* object)
{
    // Objects must be deleted before the last shut-down: after it this returns early and the
    // object stays allocated.
    if (!GdiplusIsRunning())
        return Fail(GdiplusNotInitialized);
    if (!object)
        return Fail(InvalidParameter);
    delete object;
    return Ok;
}

bool IsWidth(REAL width)
{
    // Zero is accepted, and NaN and infinity are refused. GdipAddPathEllipse uses the same test
    // for both sides of its box.
    return std::isfinite(width) && width >= 0.0f;
}

bool IsFinite(REAL a, REAL b)
{
    return std::isfinite(a) && std::isfinite(b);
}

bool IsCombineMode(CombineMode mode)
{
    // The enum has a fixed int type, so a caller can pass values that name no mode, such as 0 or
    // 6; these fall out of the switch to false. Without a default label, compilers can warn when a
    // new mode is not listed.
    switch (mode) {
    case CombineModeIntersect:
    case CombineModeUnion:
    case CombineModeXor:
    case CombineModeExclude:
    case CombineModeComplement: return true;
    }
    return false;
}

}  // namespace

GdiplusObjectCounts GdiplusLiveObjects()
{
    return LiveObjectCounts();
}

bool GdiplusIsRunning()
{
    // Start-ups nest: after two of them the tokens are {1, 2}, and shutting down 1 leaves {2}, so
    // the layer still runs until 2 is shut down too.
    return !TheLifetime().tokens.empty();
}

void SetGdiplusLifetimeObserver(std::function<void(const char* event)> observer)
{
    TheLifetime().observer = std::move(observer);
}

Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input,
                      GdiplusStartupOutput* output)
{
    if (!token || !input)
        return Fail(InvalidParameter);
    if (input->GdiplusVersion != 1)
        return Fail(UnsupportedGdiplusVersion);
    // Without a background thread the caller must take the notification hooks.
    if (input->SuppressBackgroundThread && !output)
        return Fail(InvalidParameter);
    Lifetime& lifetime = TheLifetime();
    try {
        // The counter advances only after the push has succeeded, so a failed allocation uses up
        // no token and leaves the caller's token unwritten. The first token is 1, so 0 is not
        // handed out on the first start-up.
        lifetime.tokens.push_back(lifetime.lastToken + 1);
    } catch (const std::bad_alloc&) {
        return Fail(OutOfMemory);
    }
    *token = ++lifetime.lastToken;
    if (output)
        *output = GdiplusStartupOutput{};
    ReadFastPathsOff();
    // Sent once the token is recorded, so an observer that asks GdiplusIsRunning gets true.
    Notify("GdiplusStartup");
    return Ok;
}

// A token that no start-up handed out, or one already shut down, is ignored.
void GdiplusShutdown(ULONG_PTR token)
{
    std::vector<ULONG_PTR>& tokens = TheLifetime().tokens;
    for (auto it = tokens.begin(); it != tokens.end(); ++it) {
        if (*it == token) {
            // Erasing invalidates the iterator, so the loop must be left at once. The observer is
            // told afterwards, and at the last shut-down it already finds the layer stopped.
            tokens.erase(it);
            Notify("GdiplusShutdown");
            return;
        }
    }
}

Status GdipCreateFromHDC(HDC hdc, GpGraphics** graphics)
{
    // The painter must be open here, and the drawing methods check it again on each call,
    // answering WrongState if it has been closed since.
    const bool painting = hdc && hdc->painter && hdc->painter->isActive();
    return Create<GpGraphics>(graphics, painting,
                              [&] { return new (std::nothrow) GpGraphics(*hdc->painter); });
}

Status GdipDeleteGraphics(GpGraphics* graphics)
{
    return Delete(graphics);
}

Status GdipSetWorldTransform(GpGraphics* graphics, GpMatrix* matrix)
{
    return Call(graphics, matrix != nullptr, [&] {
        // The values are taken over now, so later changes to the matrix do not reach the graphics
        // object until this is called again.
        graphics->world = matrix->affine;
        return Ok;
    });
}

Status GdipResetWorldTransform(GpGraphics* graphics)
{
    return Call(graphics, true, [&] {
        graphics->world = Affine{};
        return Ok;
    });
}

Status GdipSetSmoothingMode(GpGraphics* graphics, SmoothingMode smoothingMode)
{
    const bool known =
        smoothingMode == SmoothingModeDefault || smoothingMode == SmoothingModeAntiAlias;
    return Call(graphics, known, [&] {
        graphics->smoothing = smoothingMode;
        return Ok;
    });
}

Status GdipFillRegion(GpGraphics* graphics, GpBrush* brush, GpRegion* region)
{
    return Call(graphics, brush && region, [&] {
        return graphics->FillRegion(*static_cast<const SolidFill*>(brush), *region);
    });
}

Status GdipDrawPath(GpGraphics* graphics, GpPen* pen, GpPath* path)
{
    return Call(graphics, pen && path, [&] { return graphics->DrawPath(*pen, *path); });
}

Status GdipDrawRectangleI(GpGraphics* graphics, GpPen* pen, INT x, INT y, INT width, INT height)
{
    // Zero width or height passes; only negative sizes are refused.
    return Call(graphics, pen && width >= 0 && height >= 0,
                [&] { return graphics->DrawRectangle(*pen, x, y, width, height); });
}

Status GdipDrawLine(GpGraphics* graphics, GpPen* pen, REAL x1, REAL y1, REAL x2, REAL y2)
{
    return Call(graphics, pen && IsFinite(x1, y1) && IsFinite(x2, y2),
                [&] { return graphics->DrawLine(*pen, x1, y1, x2, y2); });
}

Status GdipCreatePen1(ARGB color, REAL width, GpUnit unit, GpPen** pen)
{
    return Create<GpPen>(pen, IsWidth(width) && unit == UnitWorld,
                         [&] { return new (std::nothrow) GpPen(color, width); });
}

Status GdipDeletePen(GpPen* pen)
{
    return Delete(pen);
}

Status GdipSetPenWidth(GpPen* pen, REAL width)
{
    return Call(pen, IsWidth(width), [&] {
        pen->SetWidth(width);
        return Ok;
    });
}

Status GdipSetPenDashStyle(GpPen* pen, GpDashStyle dashStyle)
{
    return Call(pen, dashStyle == DashStyleSolid || dashStyle == DashStyleDot, [&] {
        pen->SetDashStyle(dashStyle);
        return Ok;
    });
}

Status GdipCreateSolidFill(ARGB color, GpSolidFill** brush)
{
    return Create<SolidFill>(brush, true, [&] { return new (std::nothrow) SolidFill(color); });
}

Status GdipDeleteBrush(GpBrush* brush)
{
    // GpBrush has no virtual destructor, so the delete must go through the concrete type. The cast
    // holds because GdipCreateSolidFill is the only call in this interface that makes a brush; a
    // second kind would need a way to tell them apart. A null brush stays null and is refused by
    // Delete.
    return Delete(static_cast<SolidFill*>(brush));
}

Status GdipCreatePath(GpFillMode brushMode, GpPath** path)
{
    return Create<GpPath>(path, brushMode == FillModeAlternate,
                          [&] { return new (std::nothrow) GpPath; });
}

Status GdipDeletePath(GpPath* path)
{
    return Delete(path);
}

Status GdipAddPathEllipse(GpPath* path, REAL x, REAL y, REAL width, REAL height)
{
    return Call(path, IsFinite(x, y) && IsWidth(width) && IsWidth(height), [&] {
        path->AddEllipse({x, y, width, height});
        return Ok;
    });
}

Status GdipGetPathWorldBoundsI(GpPath* path, GpRect* bounds, const GpMatrix* matrix,
                               const GpPen* pen)
{
    return Call(path, bounds != nullptr, [&] {
        // Matrix and pen are optional: without them the bounds are taken with a default Affine and
        // a pen width of zero.
        return path->WorldBounds(*bounds, matrix ? matrix->affine : Affine{},
                                 pen ? pen->Width() : 0.0f);
    });
}

Status GdipCreateRegionPath(GpPath* path, GpRegion** region)
{
    // The region copies the figures: the path and the region change independently afterwards.
    return Create<GpRegion>(region, path != nullptr, [&] {
        // Owned until filled: if copying the figures throws, the region is freed before Create
        // reports OutOfMemory. If the allocation itself fails, release returns null and Create
        // reports the same.
        std::unique_ptr<GpRegion> made(new (std::nothrow) GpRegion);
        if (made)
            made->InitFromPath(*path);
        return made.release();
    });
}

Status GdipCreateRegionRectI(const GpRect* rect, GpRegion** region)
{
    return Create<GpRegion>(region, rect && rect->Width >= 0 && rect->Height >= 0, [&] {
        auto* made = new (std::nothrow) GpRegion;
        if (made)
            made->InitFromRect(*rect);
        return made;
    });
}

Status GdipDeleteRegion(GpRegion* region)
{
    return Delete(region);
}

Status GdipCombineRegionRectI(GpRegion* region, const GpRect* rect, CombineMode combineMode)
{
    // The null test comes first, so the size is read only from a rectangle that was given.
    const bool valid = rect && rect->Width >= 0 && rect->Height >= 0 && IsCombineMode(combineMode);
    return Call(region, valid, [&] {
        region->Combine(*rect, combineMode);
        return Ok;
    });
}

Status GdipTransformRegion(GpRegion* region, GpMatrix* matrix)
{
    return Call(region, matrix != nullptr, [&] { return region->Transform(matrix->affine); });
}

Status GdipCreateMatrix(GpMatrix** matrix)
{
    return Create<GpMatrix>(matrix, true, [] { return new (std::nothrow) GpMatrix; });
}

Status GdipDeleteMatrix(GpMatrix* matrix)
{
    return Delete(matrix);
}

Status GdipTranslateMatrix(GpMatrix* matrix, REAL offsetX, REAL offsetY, GpMatrixOrder order)
{
    // Only prepending is supported; another order is InvalidParameter. Prepend's own status is
    // returned, as finite offsets alone do not settle the outcome.
    return Call(matrix, IsFinite(offsetX, offsetY) && order == MatrixOrderPrepend,
                [&] { return matrix->Prepend(Affine::Translation(offsetX, offsetY)); });
}

Status GdipRotateMatrix(GpMatrix* matrix, REAL angle, GpMatrixOrder order)
{
    return Call(matrix, std::isfinite(angle) && order == MatrixOrderPrepend,
                [&] { return matrix->Prepend(Affine::Rotation(angle)); });
}
