// SPDX-License-Identifier: MIT
#include "vcl/diagnostics.h"

#include "vcl/controls_p.h"
#include "vcl/private.h"

namespace Vcl {

namespace {

// Keeps one lifecycle observer and one paint observer for the whole program and passes them the
// events that the toolkit reports. Setting an observer replaces the previous one; while none is
// set, a notification does nothing.
TLifecycleObserver& LifecycleObserver()
{
    static TLifecycleObserver observer;
    return observer;
}

TPaintObserver& PaintObserver()
{
    static TPaintObserver observer;
    return observer;
}

}  // namespace

void SetLifecycleObserver(TLifecycleObserver Observer)
{
    LifecycleObserver() = std::move(Observer);
}

void SetPaintObserver(TPaintObserver Observer)
{
    PaintObserver() = std::move(Observer);
}

int PaintCount(const TCustomControl& Control)
{
    return ControlAccess::PaintCount(Control);
}

void NotifyLifecycle(const char* Event, TObject* Subject)
{
    // Calling an empty std::function would throw std::bad_function_call.
    if (LifecycleObserver())
        LifecycleObserver()(Event, Subject);
}

void NotifyPaint(TCustomControl* Control, const QRegion& Area)
{
    if (PaintObserver())
        PaintObserver()(Control, Area);
}

}  // namespace Vcl
