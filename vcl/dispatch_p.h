// SPDX-License-Identifier: MIT
#pragma once

// How the toolkit runs the program's code from the message loop: an exception that escapes an
// event handler or a paint step is shown in an error message box, and the loop goes on.

#include <QApplication>
#include <QString>

#include <functional>

namespace Vcl {

// Runs user code (an event handler, a paint step) for one event that came from the message
// loop. An exception escaping it is caught here, for that event only, and shown in an error
// message box once the event is done; the loop goes on. Nested calls, made while another
// dispatch runs, let exceptions pass up to the outermost one, so a failing nested handler
// aborts the handler that triggered it, as it would when called directly.
void Dispatch(const std::function<void()>& Action);

// Shows an error message box for an exception text. It opens once the current event is done.
void ShowExceptionMessage(const QString& Message);

// Qt's application object with a last line of defence: an exception that escapes an event's
// delivery without passing through a dispatch is handled the same way.
class QtApplication final : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject* Receiver, QEvent* Event) override;
};

}  // namespace Vcl
