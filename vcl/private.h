// SPDX-License-Identifier: MIT
#pragma once

// Toolkit internals shared by its units; not part of the surface the program uses.

#include <QString>

#include <functional>
#include <utility>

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

// Runs user code (an event handler, a paint step) for one event that came from the message
// loop. An exception escaping it is caught here, for that event only, and shown in an error
// message box once the event is done; the loop goes on. Nested calls, made while another
// dispatch runs, let exceptions pass up to the outermost one, so a failing nested handler
// aborts the handler that triggered it, as it would when called directly.
void Dispatch(const std::function<void()>& Action);

// Shows an error message box for an exception text. It opens once the current event is done.
void ShowExceptionMessage(const QString& Message);

void NotifyLifecycle(const char* Event, TObject* Subject);
void NotifyPaint(TCustomControl* Control, const QRegion& Area);

}  // namespace Vcl
