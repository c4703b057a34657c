// SPDX-License-Identifier: MIT
// The flat functions only check their arguments and forward to the object that does the work.
// Every failing status leaves through Fail, the one place to break on a failure.

#include "gdiplus/gdiplus.h"

#include <QPainter>

#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "gdiplus/diagnostics.h"
#include "gdiplus/objects_p.h"

namespace {

struct Lifetime {
    std::vector<ULONG_PTR> tokens;  // one per start-up not yet shut down
    ULONG_PTR lastToken = 0;
    std::function<void(const char* event)> observer;
};

Lifetime& TheLifetime()
{
    static Lifetime lifetime;
    return lifetime;
}

void Notify(const char* event)
{
    if (const auto& observer = TheLifetime().observer)
        observer(event);
}

[[gnu::noinline]] Status Fail(Status status)
{
    return status;
}

Status Fail(Status status, ObjectStatus* object)
{
    object->lastStatus = status;
    return Fail(status);
}

// Runs one operation on an object and records its failure there.
template <typename Operation>
Status Forward(ObjectStatus* object, Operation&& operation)
{
    try {
        const Status status = operation();
        return status == Ok ? Ok : Fail(status, object);
    } catch (const std::bad_alloc&) {
        return Fail(OutOfMemory, object);
    }
}

// Makes an object and hands it out only once it is whole.
template <typename Object, typename Handle, typename Init>
Status Create(Handle** out, Init&& init)
{
    Object* object = nullptr;
    try {
        object = init();
    } catch (const std::bad_alloc&) {
        return Fail(OutOfMemory);
    }
    if (!object)
        return Fail(OutOfMemory);
    *out = object;
    return Ok;
}

bool IsWidth(REAL width)
{
    return std::isfinite(width) && width >= 0.0f;
}

bool IsFinite(REAL a, REAL b)
{
    return std::isfinite(a) && std::isfinite(b);
}

bool IsCombineMode(CombineMode mode)
{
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
        lifetime.tokens.push_back(lifetime.lastToken + 1);
    } catch (const std::bad_alloc&) {
        return Fail(OutOfMemory);
    }
    *token = ++lifetime.lastToken;
    if (output)
        *output = GdiplusStartupOutput{};
    Notify("GdiplusStartup");
    return Ok;
}

// A token that no start-up handed out, or one already shut down, is ignored.
void GdiplusShutdown(ULONG_PTR token)
{
    std::vector<ULONG_PTR>& tokens = TheLifetime().tokens;
    for (auto it = tokens.begin(); it != tokens.end(); ++it) {
        if (*it == token) {
            tokens.erase(it);
            Notify("GdiplusShutdown");
            return;
        }
    }
}

Status GdipCreateFromHDC(HDC hdc, GpGraphics** graphics)
{
    if (!GdiplusIsRunning())
        return Fail(GdiplusNotInitialized);
    if (!hdc || !graphics || !hdc->painter || !hdc->painter->isActive())
        return Fail(InvalidParameter);
    return Create<GpGraphics>(graphics,
                              [&] { return new (std::nothrow) GpGraphics(*hdc->painter); });
}

Status GdipDeleteGraphics(GpGraphics* graphics)
{
    if (!GdiplusIsRunning())
        return Fail(GdiplusNotInitialized);
    if (!graphics)
        return Fail(InvalidParameter);
    delete graphics;
    return Ok;
}

Status GdipSetWorldTransform(GpGraphics* graphics, GpMatrix* matrix)
{
    if (!GdiplusIsRunning())
        return Fail(GdiplusNotInitialized);
    if (!graphics)
        return Fail(InvalidParameter);
    if (!matrix)
        return Fail(InvalidParameter, graphics);
    return Forward(graphics, [&] {
        graphics->world = matrix->affine;
        return Ok;
    });
}

Status GdipResetWorldTransform(GpGraphics* graphics)
{
    if (!GdiplusIsRunning())
        return Fail(GdiplusNotInitialized);
    if (!graphics)
        return Fail(InvalidParameter);
    return Forward(graphics, [&] {
        graphics->world = Affine{};
        return Ok;
    });
}

Status GdipSetSmoothingMode(GpGraphics* graphics, SmoothingMode smoothingMode)
{
    if (!GdiplusIsRunning())
        return Fail(GdiplusNotInitialized);
    if (!graphics)
        return Fail(InvalidParameter);
    if (smoothingMode != SmoothingModeDefault && smoothingMode != SmoothingModeAntiAlias)
        return Fail(InvalidParameter, graphics);
    return Forward(graphics, [&] {
        graphics->smoothing = smoothingMode;
        return Ok;
    });
}

Status GdipFillRegion(GpGraphics* graphics, GpBrush* brush, GpRegion* region)
{
    if (!GdiplusIsRunning())
        return Fail(GdiplusNotInitialized);
    if (!graphics)
        return Fail(InvalidParameter);
    if (!brush || !region)
        return Fail(InvalidParameter, graphics);
    return Forward(graphics, [&] {
        return graphics->FillRegion(*static_cast<const SolidFill*>(brush), *region);
    });
}

Status GdipDrawPath(GpGraphics* graphics, GpPen* pen, GpPath* path)
{
    if (!GdiplusIsRunning())
        return Fail(GdiplusNotInitialized);
    if (!graphics)
        return Fail(InvalidParameter);
    if (!pen || !path)
        return Fail(InvalidParameter, graphics);
    return Forward(graphics, [&] { return graphics->DrawPath(*pen, *path); });
}

Status GdipDrawRectangleI(GpGraphics* graphics, GpPen* pen, INT x, INT y, INT width, INT height)
{
    if (!GdiplusIsRunning())
        return Fail(GdiplusNotInitialized);
    if (!graphics)
        return Fail(InvalidParameter);
    if (!pen || width < 0 || height < 0)
        return Fail(InvalidParameter, graphics);
    return Forward(graphics, [&] { return graphics->DrawRectangle(*pen, x, y, width, height); });
}

Status GdipDrawLine(GpGraphics* graphics, GpPen* pen, REAL x1, REAL y1, REAL x2, REAL y2)
{
    if (!GdiplusIsRunning())
        return Fail(GdiplusNotInitialized);
    if (!graphics)
        return Fail(InvalidParameter);
    if (!pen || !IsFinite(x1, y1) || !IsFinite(x2, y2))
        return Fail(InvalidParameter, graphics);
    return Forward(graphics, [&] { return graphics->DrawLine(*pen, x1, y1, x2, y2); });
}

Status GdipCreatePen1(ARGB color, REAL width, GpUnit unit, GpPen** pen)
{
    if (!GdiplusIsRunning())
        return Fail(GdiplusNotInitialized);
    if (!pen || !IsWidth(width) || unit != UnitWorld)
        return Fail(InvalidParameter);
    return Create<GpPen>(pen, [&] { return new (std::nothrow) GpPen(color, width); });
}

Status GdipDeletePen(GpPen* pen)
{
    if (!GdiplusIsRunning())
        return Fail(GdiplusNotInitialized);
    if (!pen)
        return Fail(InvalidParameter);
    delete pen;
    return Ok;
}

Status GdipSetPenWidth(GpPen* pen, REAL width)
{
    if (!GdiplusIsRunning())
        return Fail(GdiplusNotInitialized);
    if (!pen)
        return Fail(InvalidParameter);
    if (!IsWidth(width))
        return Fail(InvalidParameter, pen);
    return Forward(pen, [&] {
        pen->SetWidth(width);
        return Ok;
    });
}

Status GdipSetPenDashStyle(GpPen* pen, GpDashStyle dashStyle)
{
    if (!GdiplusIsRunning())
        return Fail(GdiplusNotInitialized);
    if (!pen)
        return Fail(InvalidParameter);
    if (dashStyle != DashStyleSolid && dashStyle != DashStyleDot)
        return Fail(InvalidParameter, pen);
    return Forward(pen, [&] {
        pen->SetDashStyle(dashStyle);
        return Ok;
    });
}

Status GdipCreateSolidFill(ARGB color, GpSolidFill** brush)
{
    if (!GdiplusIsRunning())
        return Fail(GdiplusNotInitialized);
    if (!brush)
        return Fail(InvalidParameter);
    return Create<SolidFill>(brush, [&] { return new (std::nothrow) SolidFill(color); });
}

Status GdipDeleteBrush(GpBrush* brush)
{
    if (!GdiplusIsRunning())
        return Fail(GdiplusNotInitialized);
    if (!brush)
        return Fail(InvalidParameter);
    delete static_cast<SolidFill*>(brush);
    return Ok;
}

Status GdipCreatePath(GpFillMode brushMode, GpPath** path)
{
    if (!GdiplusIsRunning())
        return Fail(GdiplusNotInitialized);
    if (!path || brushMode != FillModeAlternate)
        return Fail(InvalidParameter);
    return Create<GpPath>(path, [&] { return new (std::nothrow) GpPath(brushMode); });
}

Status GdipDeletePath(GpPath* path)
{
    if (!GdiplusIsRunning())
        return Fail(GdiplusNotInitialized);
    if (!path)
        return Fail(InvalidParameter);
    delete path;
    return Ok;
}

Status GdipAddPathEllipse(GpPath* path, REAL x, REAL y, REAL width, REAL height)
{
    if (!GdiplusIsRunning())
        return Fail(GdiplusNotInitialized);
    if (!path)
        return Fail(InvalidParameter);
    if (!IsFinite(x, y) || !IsWidth(width) || !IsWidth(height))
        return Fail(InvalidParameter, path);
    return Forward(path, [&] { return path->AddEllipse({x, y, width, height}); });
}

Status GdipGetPathWorldBoundsI(GpPath* path, GpRect* bounds, const GpMatrix* matrix,
                               const GpPen* pen)
{
    if (!GdiplusIsRunning())
        return Fail(GdiplusNotInitialized);
    if (!path)
        return Fail(InvalidParameter);
    if (!bounds)
        return Fail(InvalidParameter, path);
    return Forward(path, [&] {
        return path->WorldBounds(*bounds, matrix ? matrix->affine : Affine{},
                                 pen ? pen->Width() : 0.0f);
    });
}

Status GdipCreateRegionPath(GpPath* path, GpRegion** region)
{
    if (!GdiplusIsRunning())
        return Fail(GdiplusNotInitialized);
    if (!path || !region)
        return Fail(InvalidParameter);
    // The region copies the figures: the path and the region change independently afterwards.
    return Create<GpRegion>(region, [&]() -> GpRegion* {
        std::unique_ptr<GpRegion> made(new (std::nothrow) GpRegion);
        if (made && made->InitFromPath(*path) != Ok)
            return nullptr;
        return made.release();
    });
}

Status GdipCreateRegionRectI(const GpRect* rect, GpRegion** region)
{
    if (!GdiplusIsRunning())
        return Fail(GdiplusNotInitialized);
    if (!rect || !region || rect->Width < 0 || rect->Height < 0)
        return Fail(InvalidParameter);
    return Create<GpRegion>(region, [&] {
        auto* made = new (std::nothrow) GpRegion;
        if (made)
            made->InitFromRect(*rect);
        return made;
    });
}

Status GdipDeleteRegion(GpRegion* region)
{
    if (!GdiplusIsRunning())
        return Fail(GdiplusNotInitialized);
    if (!region)
        return Fail(InvalidParameter);
    delete region;
    return Ok;
}

Status GdipCombineRegionRectI(GpRegion* region, const GpRect* rect, CombineMode combineMode)
{
    if (!GdiplusIsRunning())
        return Fail(GdiplusNotInitialized);
    if (!region)
        return Fail(InvalidParameter);
    if (!rect || rect->Width < 0 || rect->Height < 0 || !IsCombineMode(combineMode))
        return Fail(InvalidParameter, region);
    return Forward(region, [&] { return region->Combine(*rect, combineMode); });
}

Status GdipTransformRegion(GpRegion* region, GpMatrix* matrix)
{
    if (!GdiplusIsRunning())
        return Fail(GdiplusNotInitialized);
    if (!region)
        return Fail(InvalidParameter);
    if (!matrix)
        return Fail(InvalidParameter, region);
    return Forward(region, [&] { return region->Transform(matrix->affine); });
}

Status GdipCreateMatrix(GpMatrix** matrix)
{
    if (!GdiplusIsRunning())
        return Fail(GdiplusNotInitialized);
    if (!matrix)
        return Fail(InvalidParameter);
    return Create<GpMatrix>(matrix, [] { return new (std::nothrow) GpMatrix; });
}

Status GdipDeleteMatrix(GpMatrix* matrix)
{
    if (!GdiplusIsRunning())
        return Fail(GdiplusNotInitialized);
    if (!matrix)
        return Fail(InvalidParameter);
    delete matrix;
    return Ok;
}

Status GdipTranslateMatrix(GpMatrix* matrix, REAL offsetX, REAL offsetY, GpMatrixOrder order)
{
    if (!GdiplusIsRunning())
        return Fail(GdiplusNotInitialized);
    if (!matrix)
        return Fail(InvalidParameter);
    if (!IsFinite(offsetX, offsetY) || order != MatrixOrderPrepend)
        return Fail(InvalidParameter, matrix);
    return Forward(matrix, [&] { return matrix->Prepend(Affine::Translation(offsetX, offsetY)); });
}

Status GdipRotateMatrix(GpMatrix* matrix, REAL angle, GpMatrixOrder order)
{
    if (!GdiplusIsRunning())
        return Fail(GdiplusNotInitialized);
    if (!matrix)
        return Fail(InvalidParameter);
    if (!std::isfinite(angle) || order != MatrixOrderPrepend)
        return Fail(InvalidParameter, matrix);
    return Forward(matrix, [&] { return matrix->Prepend(Affine::Rotation(angle)); });
}
