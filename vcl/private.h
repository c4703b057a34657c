// SPDX-License-Identifier: MIT
#pragma once

// Toolkit internals shared by its units; not part of the surface the program uses.

#include <functional>
#include <utility>

#include "vcl/classes.h"

class QWidget;

class QRegion;

namespace Vcl {

class TObject;
class TCustomControl;

// The first half of every guarded setter: stores Value and returns true when it differs from
// what Field holds, so that the setter goes on to apply the change; an equal value leaves the
// field and everything behind it as they were.
template <typename T, typename U>
[[nodiscard]] bool StoreChanged(T& Field, U&& Value)
{
    if (Field == Value)
        return false;
    Field = std::forward<U>(Value);
    return true;
}

// Lets Qt's accessibility ask the toolkit how to present its own windows: a form as a frame, a
// control that paints itself as a picture. Every control calls it as it is made; the first
// call installs, the others do nothing.
void InstallAccessibleInterfaces();

// Has the screen reader speak Text now, wherever the keyboard focus is in Widget's window, and
// cut short whatever it was saying.
void Announce(QWidget* Widget, const String& Text);

// The accessible name that the program has told for a component of this Name (vcl/platform.h);
// empty when it has told none.
String AccessibleNameFact(const String& ComponentName);

// The Debian package of Qt's Wayland platform plugin that the program has told
// (vcl/platform.h); empty when it has told none.
String WaylandPluginPackageFact();

// The program's hook for the end of the next application object's start, taken out so that it
// runs for that start alone (vcl/platform.h).
std::function<void()> TakeWindowSystemStartedFact();

// The program's hook for after the main form's first paint (vcl/platform.h).
std::function<void()> MainFormFirstPaintFact();

// Hands what the program has told of itself (vcl/platform.h) to the platform; the application
// object calls it once Qt's application object exists.
void ApplyPlatformFacts();

// The toolkit's side of the observers in vcl/diagnostics.h.
void NotifyLifecycle(const char* Event, TObject* Subject);
void NotifyPaint(TCustomControl* Control, const QRegion& Area);

}  // namespace Vcl
