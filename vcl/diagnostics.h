// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

class QRegion;

// What tests may observe of the toolkit beyond the surface the program uses.

namespace Vcl {

class TObject;
class TCustomControl;

// Called with one of these events, in the order the application lives through them:
// "ApplicationCreated", "Initialize", "MainFormOnTaskBar", "CreateFormBegin", "CreateFormEnd",
// "RunBegin", "RunEnd", "Destroying" (for each component the toolkit destroys, while it is
// still whole), "ApplicationDestroyed". An empty function removes the observer.
using TLifecycleObserver = std::function<void(const char* Event, TObject* Subject)>;
void SetLifecycleObserver(TLifecycleObserver Observer);

// Called at the end of each paint cycle of a custom control with the area it painted, in the
// control's client coordinates. An empty function removes the observer.
using TPaintObserver = std::function<void(TCustomControl* Control, const QRegion& Area)>;
void SetPaintObserver(TPaintObserver Observer);

// How many paint cycles the control has run.
int PaintCount(const TCustomControl& Control);

}  // namespace Vcl
