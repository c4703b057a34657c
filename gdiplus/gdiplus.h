// SPDX-License-Identifier: MIT
#pragma once

// The subset of the GDI+ flat interface that the program draws with, on QPainter.
//
// Every function returns a Status and reports failures only through it: a failed call leaves
// its objects as they were. Handles are opaque; each Gdip...Create... call hands out one object
// that the caller releases with the matching Gdip...Delete... call.

#include <cstdint>

#include "gdiplus/device_context.h"

using ARGB = std::uint32_t;  // alpha in the top byte
using REAL = float;
using INT = std::int32_t;
using UINT32 = std::uint32_t;
using BOOL = std::int32_t;
using ULONG_PTR = std::uintptr_t;

enum Status : int {
    Ok = 0,                   // the call did what it was asked
    GenericError = 1,         // the operation failed for a reason no other status names
    InvalidParameter = 2,     // a null handle or out-pointer, an unknown enum value, a bad number
    OutOfMemory = 3,          // an allocation failed
    ObjectBusy = 4,           // (unused)
    InsufficientBuffer = 5,   // (unused)
    NotImplemented = 6,       // (unused)
    Win32Error = 7,           // (unused)
    WrongState = 8,           // the object cannot do that in its present state
    Aborted = 9,              // (unused)
    FileNotFound = 10,        // (unused)
    ValueOverflow = 11,       // a result does not fit its type
    AccessDenied = 12,        // (unused)
    UnknownImageFormat = 13,  // (unused)
    FontFamilyNotFound = 14,  // (unused)
    FontStyleNotFound = 15,   // (unused)
    NotTrueTypeFont = 16,     // (unused)
    UnsupportedGdiplusVersion = 17,  // GdiplusStartup was asked for a version other than 1
    GdiplusNotInitialized = 18,      // called outside the GdiplusStartup / GdiplusShutdown lifetime
};
using GpStatus = Status;

enum Unit : int { UnitWorld = 0 };
using GpUnit = Unit;

enum FillMode : int { FillModeAlternate = 0 };
using GpFillMode = FillMode;

enum CombineMode : int {
    CombineModeIntersect = 1,
    CombineModeUnion = 2,
    CombineModeXor = 3,
    CombineModeExclude = 4,
    CombineModeComplement = 5,
};

enum MatrixOrder : int { MatrixOrderPrepend = 0 };
using GpMatrixOrder = MatrixOrder;

// A new graphics object starts in SmoothingModeDefault, which fills and draws aliased.
enum SmoothingMode : int { SmoothingModeDefault = 0, SmoothingModeAntiAlias = 4 };

enum DashStyle : int { DashStyleSolid = 0, DashStyleDot = 2 };
using GpDashStyle = DashStyle;

struct GpRect {
    INT X;
    INT Y;
    INT Width;
    INT Height;
};

struct GpGraphics;
struct GpPen;
struct GpPath;
struct GpRegion;
struct GpMatrix;

// A solid fill is a brush: it passes wherever a brush is taken.
struct GpBrush {
protected:
    GpBrush() = default;
};
struct GpSolidFill : GpBrush {
protected:
    GpSolidFill() = default;
};

using DebugEventProc = void (*)(int level, char* message);

struct GdiplusStartupInput {
    UINT32 GdiplusVersion = 1;
    DebugEventProc DebugEventCallback = nullptr;
    BOOL SuppressBackgroundThread = 0;
    BOOL SuppressExternalCodecs = 0;
};

struct GdiplusStartupOutput {
    void* NotificationHook = nullptr;
    void* NotificationUnhook = nullptr;
};

// The lifetime: every other function answers GdiplusNotInitialized before GdiplusStartup has
// succeeded and after the matching GdiplusShutdown.
Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input,
                      GdiplusStartupOutput* output);
void GdiplusShutdown(ULONG_PTR token);

// A graphics object draws in the device context's pixels with integer coordinates on pixel
// centres: pixel (i, j) covers [i - 0.5, i + 0.5] x [j - 0.5, j + 0.5]. The device context's
// painter must be open; the graphics object leaves its state as it found it after each call.
Status GdipCreateFromHDC(HDC hdc, GpGraphics** graphics);
Status GdipDeleteGraphics(GpGraphics* graphics);
Status GdipSetWorldTransform(GpGraphics* graphics, GpMatrix* matrix);
Status GdipResetWorldTransform(GpGraphics* graphics);
Status GdipSetSmoothingMode(GpGraphics* graphics, SmoothingMode smoothingMode);
// Fills exactly the pixels whose centres lie inside the region, aliased in every smoothing mode;
// a centre on a left or top edge is inside, one on a right or bottom edge outside.
Status GdipFillRegion(GpGraphics* graphics, GpBrush* brush, GpRegion* region);
Status GdipDrawPath(GpGraphics* graphics, GpPen* pen, GpPath* path);
Status GdipDrawRectangleI(GpGraphics* graphics, GpPen* pen, INT x, INT y, INT width, INT height);
Status GdipDrawLine(GpGraphics* graphics, GpPen* pen, REAL x1, REAL y1, REAL x2, REAL y2);

Status GdipCreatePen1(ARGB color, REAL width, GpUnit unit, GpPen** pen);
Status GdipDeletePen(GpPen* pen);
Status GdipSetPenWidth(GpPen* pen, REAL width);
Status GdipSetPenDashStyle(GpPen* pen, GpDashStyle dashStyle);

Status GdipCreateSolidFill(ARGB color, GpSolidFill** brush);
Status GdipDeleteBrush(GpBrush* brush);

Status GdipCreatePath(GpFillMode brushMode, GpPath** path);
Status GdipDeletePath(GpPath* path);
Status GdipAddPathEllipse(GpPath* path, REAL x, REAL y, REAL width, REAL height);
Status GdipGetPathWorldBoundsI(GpPath* path, GpRect* bounds, const GpMatrix* matrix,
                               const GpPen* pen);

Status GdipCreateRegionPath(GpPath* path, GpRegion** region);
Status GdipCreateRegionRectI(const GpRect* rect, GpRegion** region);
Status GdipDeleteRegion(GpRegion* region);
Status GdipCombineRegionRectI(GpRegion* region, const GpRect* rect, CombineMode combineMode);
Status GdipTransformRegion(GpRegion* region, GpMatrix* matrix);

Status GdipCreateMatrix(GpMatrix** matrix);
Status GdipDeleteMatrix(GpMatrix* matrix);
Status GdipTranslateMatrix(GpMatrix* matrix, REAL offsetX, REAL offsetY, GpMatrixOrder order);
Status GdipRotateMatrix(GpMatrix* matrix, REAL angle, GpMatrixOrder order);
