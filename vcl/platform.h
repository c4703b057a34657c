// SPDX-License-Identifier: MIT
#pragma once

// What the program tells the platform about itself, which the toolkit has no word of. Given
// before the application object is made, each takes effect as the application starts; given
// later, at once.

#include <functional>
#include <vector>

#include "vcl/classes.h"
#include "vcl/graphics.h"

namespace Vcl {

// The name of the program's .desktop file, which the taskbar groups and labels its windows by.
void SetDesktopFileName(const String& Name);

// Lets installed faces stand in for a face that the program's windows name and the system
// lacks, tried in this order: Substitutes, then the system's sans-serif face for Charset (the
// first of its faces whose name says Gothic or Sans, else its first face). Only
// SHIFTJIS_CHARSET has such a search; for another character set Substitutes alone stand in.
void AddFontSubstitution(const String& Face, const std::vector<String>& Substitutes,
                         TFontCharset Charset);

// The Debian package that brings a face with the characters of Charset. Where no installed face
// has them, the texts would show as empty boxes: the application says so at start in one
// warning line naming the package, and goes on. Only SHIFTJIS_CHARSET is looked for.
void AddFontPackage(TFontCharset Charset, const String& Package);

// The name that assistive technology reads for the controls named ComponentName, for one whose
// own text does not say what it is for; a later call for the same name replaces it.
void AddAccessibleName(const String& ComponentName, const String& AccessibleName);

// The Debian package that brings Qt's Wayland platform plugin, named in the one line that the
// application says when it is asked to run on Wayland, Qt has no plugin for it and no X display
// is there to use instead; without one, the line asks for the plugin by what it is.
void SetWaylandPluginPackage(const String& Package);

// Runs Hook once, as the next application object's start ends: once Qt's application object
// exists, before the toolkit applies the facts above or asks for a font. What the program began
// beside the connection to the window system ends there. A start that fails before Qt's
// application object exists runs no hook.
void SetOnWindowSystemStarted(std::function<void()> Hook);

// Runs Hook from the message loop once the main form's first paint is done, once for each
// main form.
void SetOnMainFormFirstPaint(std::function<void()> Hook);

}  // namespace Vcl
