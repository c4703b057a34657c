// SPDX-License-Identifier: MIT
#pragma once

// The program's entry routine: starts GDI+, creates the main window, runs the message loop until
// the window is closed, then tears down in reverse order. Returns the process's exit code.
int RegionDemoMain(int argc, char* argv[]);
