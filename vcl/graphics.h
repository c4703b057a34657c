// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>

#include "gdiplus/device_context.h"
#include "vcl/classes.h"

class QColor;
class QFont;

namespace Vcl {

// A colour as the platform stores it: 0x00BBGGRR for an explicit colour, or a system colour
// (the top byte 0xFF, the low byte the system colour's number) that follows the desktop's style.
enum TColor : std::int32_t {
    clBlack = 0x000000,
    clMaroon = 0x000080,
    clGreen = 0x008000,
    clNavy = 0x800000,
    clRed = 0x0000FF,
    clBlue = 0xFF0000,
    clSilver = 0xC0C0C0,
    clGray = 0x808080,
    clWhite = 0xFFFFFF,
    clScrollBar = static_cast<std::int32_t>(0xFF000000u),
    clWindow = static_cast<std::int32_t>(0xFF000005u),
    clWindowText = static_cast<std::int32_t>(0xFF000008u),
    clBtnFace = static_cast<std::int32_t>(0xFF00000Fu),
    clBtnShadow = static_cast<std::int32_t>(0xFF000010u),
    clBtnText = static_cast<std::int32_t>(0xFF000012u),
    clBtnHighlight = static_cast<std::int32_t>(0xFF000014u),
    clNone = 0x1FFFFFFF,
    clDefault = 0x20000000,
};

// The colour as the screen shows it now; system colours are read from the style's palette.
QColor ColorToQColor(TColor Color);

using TFontCharset = std::uint8_t;
constexpr TFontCharset ANSI_CHARSET = 0;
constexpr TFontCharset DEFAULT_CHARSET = 1;
constexpr TFontCharset SHIFTJIS_CHARSET = 128;

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TSet<TFontStyle>;

// A font description. A negative Height is the character height in pixels without the internal
// leading, which is what a pixel size means to Qt. The face name goes through Qt's font
// substitution table, so a Windows face missing here picks its installed stand-in.
class TFont : public TObject
{
public:
    String Name() const { return FName; }
    void SetName(const String& Value);
    int Height() const { return FHeight; }
    void SetHeight(int Value);
    int Size() const;  // points at 96 pixels per inch, as the unscaled window is laid out
    void SetSize(int Value);
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    TFontCharset Charset() const { return FCharset; }
    void SetCharset(TFontCharset Value);
    TFontStyles Style() const { return FStyle; }
    void SetStyle(TFontStyles Value);

    QFont ToQFont() const;

    std::function<void()> OnChange;  // the control that uses the font applies it again

private:
    static QString InstalledFamily(const String& Name);
    void Changed();

    String FName = QStringLiteral("Tahoma");
    int FHeight = -11;
    TColor FColor = clWindowText;
    TFontCharset FCharset = DEFAULT_CHARSET;
    TFontStyles FStyle;
};

// The drawing surface of a custom control. Its Handle is a device context only while the
// control's paint step runs; outside a paint it is null.
class TCanvas : public TObject
{
public:
    HDC Handle() const { return FHandle; }
    bool HandleAllocated() const { return FHandle != nullptr; }

    // Bound and unbound by the paint cycle that owns the painter.
    void SetHandle(HDC Value) { FHandle = Value; }

private:
    HDC FHandle = nullptr;
};

}  // namespace Vcl
