// SPDX-License-Identifier: MIT
#pragma once

// What the end-to-end runs know of the program's window, whichever window system shows it: its
// title, its client area, the panel's place in it and the scene's flat colours, all in logical
// pixels. The scene's centre is at 162, 118 of the panel: the ellipse spans x 162..262 and
// y 68..168 there, the rectangle x 162..262 and y 118..218.

#include <QPoint>
#include <QRgb>

inline const char* const Title = "GDI+  リージョンの結合とリージョンの回転";
inline constexpr int ClientWidth = 334;
inline constexpr int ClientHeight = 421;

inline constexpr QRgb White = 0xFFFFFFFF;
inline constexpr QRgb SkyBlue = 0xFF87CEEB;
inline constexpr QRgb Black = 0xFF000000;

inline constexpr int PanelLeft = 5;
inline constexpr int PanelTop = 180;
inline constexpr int PanelWidth = 324;
inline constexpr int PanelHeight = 236;

// A point of the panel in the client area.
inline constexpr QPoint panelPoint(int x, int y)
{
    return {PanelLeft + x, PanelTop + y};
}
