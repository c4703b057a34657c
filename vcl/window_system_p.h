// SPDX-License-Identifier: MIT
#pragma once

// Making Qt's application object where no window system may be reachable. Qt ends the process
// through qFatal, an abort with a core dump, when none of the platforms it tries can start: no
// display is set, the one set cannot be opened, or QT_QPA_PLATFORM names a platform that Qt has
// no plugin for. While a WindowSystemStart lives, that end becomes one line saying what is
// missing and how to run the program, and exit status 1. Qt's other messages of the start are
// held back meanwhile and passed on when the start succeeds; when it fails they are dropped,
// since the line says what they would.

namespace Vcl {

class WindowSystemStart
{
public:
    WindowSystemStart(int argc, char** argv);
    ~WindowSystemStart();

    WindowSystemStart(const WindowSystemStart&) = delete;
    WindowSystemStart& operator=(const WindowSystemStart&) = delete;
};

}  // namespace Vcl
