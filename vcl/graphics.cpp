// SPDX-License-Identifier: MIT
#include "vcl/graphics.h"

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QFontDatabase>
#include <QPalette>

#include "vcl/private.h"

namespace Vcl {

QColor ColorToQColor(TColor Color)
{
    const auto value = static_cast<std::uint32_t>(Color);
    if ((value & 0xFF000000u) == 0xFF000000u) {
        const QPalette palette = QApplication::palette();
        switch (value & 0xFFu) {
        case 0x05: return palette.color(QPalette::Base);
        case 0x08: return palette.color(QPalette::WindowText);
        // The face colour is what a dialog's background is drawn in, so it is the palette's
        // window background here, which a dark theme darkens like the desktop's other windows;
        // the button role is often a shade apart.
        case 0x0F: return palette.color(QPalette::Window);
        case 0x10: return palette.color(QPalette::Dark);
        case 0x12: return palette.color(QPalette::ButtonText);
        case 0x14: return palette.color(QPalette::Light);
        default: return palette.color(QPalette::Window);
        }
    }
    if (Color == clNone || Color == clDefault)
        return QColor(Qt::transparent);
    return QColor(static_cast<int>(value & 0xFFu), static_cast<int>((value >> 8) & 0xFFu),
                  static_cast<int>((value >> 16) & 0xFFu));
}

void TFont::Changed()
{
    if (OnChange)
        OnChange();
}

void TFont::SetName(const String& Value)
{
    if (StoreChanged(FName, Value))
        Changed();
}

void TFont::SetHeight(int Value)
{
    if (Value != 0 && StoreChanged(FHeight, Value))
        Changed();
}

int TFont::Size() const
{
    const int pixels = FHeight < 0 ? -FHeight : FHeight;
    return (pixels * 72 + 48) / 96;
}

void TFont::SetSize(int Value)
{
    if (Value <= 0)
        return;
    SetHeight(-((Value * 96 + 36) / 72));
}

void TFont::SetColor(TColor Value)
{
    if (StoreChanged(FColor, Value))
        Changed();
}

void TFont::SetCharset(TFontCharset Value)
{
    if (StoreChanged(FCharset, Value))
        Changed();
}

// A face the system lacks is asked for by its first installed substitute, so that Qt does not
// search fontconfig's fallbacks for the missing name before it tries the substitutes.
QString TFont::InstalledFamily(const String& Name)
{
    if (QFontDatabase::hasFamily(Name))
        return Name;
    for (const QString& substitute : QFont::substitutes(Name)) {
        if (QFontDatabase::hasFamily(substitute))
            return substitute;
    }
    return Name;
}

void TFont::SetStyle(TFontStyles Value)
{
    if (StoreChanged(FStyle, Value))
        Changed();
}

QFont TFont::ToQFont() const
{
    QFont font(InstalledFamily(FName));
    // A positive height counts the internal leading too; Qt has no such size, so it is taken
    // as the pixel size, a pixel or two larger than the platform draws it.
    font.setPixelSize(FHeight < 0 ? -FHeight : FHeight);
    font.setBold(FStyle.Contains(fsBold));
    font.setItalic(FStyle.Contains(fsItalic));
    font.setUnderline(FStyle.Contains(fsUnderline));
    font.setStrikeOut(FStyle.Contains(fsStrikeOut));
    return font;
}

}  // namespace Vcl
