// SPDX-License-Identifier: MIT
#include "vcl/platform.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>

#include "vcl/controls.h"
#include "vcl/forms.h"

#include "vcl/private.h"

namespace Vcl {

namespace {

// Holds what the program states about itself in one process-wide record and turns it into Qt
// settings, font substitutions, a warning on stderr and control names. The setters for the desktop
// name, fonts and accessible names store the value first and act on it at once if the application
// already exists; ApplyPlatformFacts replays the desktop name and the fonts for calls that came
// earlier. The remaining facts are only stored here, and the functions ending in Fact hand them
// out.
struct FontSubstitution {
    String Face;
    std::vector<String> Substitutes;
    TFontCharset Charset;
};

// What the program has told so far; the application object applies it all as it starts.
// Component names compare ignoring case, as the toolkit's names do.
struct Caseless {
    bool operator()(const String& a, const String& b) const
    {
        // Names that differ only in case are equivalent keys, so "Edit1" and "EDIT1" share one
        // entry.
        return a.compare(b, Qt::CaseInsensitive) < 0;
    }
};

struct PlatformFacts {
    String DesktopFileName;
    std::vector<FontSubstitution> Fonts;
    std::vector<std::pair<TFontCharset, String>> FontPackages;
    std::map<String, String, Caseless> AccessibleNames;
    String WaylandPluginPackage;
    std::function<void()> OnWindowSystemStarted;
    std::function<void()> OnMainFormFirstPaint;
};

PlatformFacts& Facts()
{
    // Built on the first call, so a setter may run before any other part of the toolkit is set up.
    static PlatformFacts facts;
    return facts;
}

// The font database needs Qt's application object.
bool Started()
{
    // The cast also fails for a plain QCoreApplication, which has no font database.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

// An empty result means that there is no face to add.
QString SansSerifFace(TFontCharset Charset)
{
    if (Charset != SHIFTJIS_CHARSET)
        return {};
    const QStringList faces = QFontDatabase::families(QFontDatabase::Japanese);
    // Of "Noto Serif CJK JP" and "Noto Sans CJK JP" the second is returned; were only the first
    // installed, the loop would find nothing and the first would be returned below.
    for (const QString& face : faces) {
        if (face.contains(QLatin1String("Gothic"), Qt::CaseInsensitive)
            || face.contains(QLatin1String("Sans"), Qt::CaseInsensitive))
            return face;
    }
    return faces.isEmpty() ? QString() : faces.front();
}

void Apply(const FontSubstitution& Substitution)
{
    QStringList substitutes(Substitution.Substitutes.begin(), Substitution.Substitutes.end());
    const QString fallback = SansSerifFace(Substitution.Charset);
    if (!fallback.isEmpty() && !substitutes.contains(fallback))
        substitutes.append(fallback);
    // Qt appends to the substitutes that Face already has, so repeated calls for a face add up,
    // the earlier ones tried first.
    QFont::insertSubstitutions(Substitution.Face, substitutes);
}

void WarnOfMissingFaces(TFontCharset Charset, const String& Package)
{
    if (Charset != SHIFTJIS_CHARSET || !QFontDatabase::families(QFontDatabase::Japanese).isEmpty())
        return;
    const QByteArray line =
        QStringLiteral("%1: warning: no installed font has Japanese characters, so the window's "
                       "texts show as empty boxes; install the Debian package %2\n")
            .arg(QCoreApplication::applicationName(), Package)
            .toLocal8Bit();
    (void)std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
    (void)std::fflush(stderr);
}

// The controls that already have the name, anywhere under the application object.
void NameControls(TComponent& Owner, const String& ComponentName, const String& AccessibleName)
{
    // Descends into every component, control or not, matching or not, so controls of the same name
    // on several forms are all named.
    for (int i = 0; i < Owner.ComponentCount(); ++i) {
        TComponent& component = *Owner.Components(i);
        auto* control = dynamic_cast<TControl*>(&component);
        if (control != nullptr && control->Name().compare(ComponentName, Qt::CaseInsensitive) == 0)
            control->SetAccessibleName(AccessibleName);
        // The list holds no null pointer; the analyzer takes the failed cast above for one.
        // NOLINTNEXTLINE(clang-analyzer-core.NonNullParamChecker)
        NameControls(component, ComponentName, AccessibleName);
    }
}

}  // namespace

void SetDesktopFileName(const String& Name)
{
    Facts().DesktopFileName = Name;
    if (Started())
        QGuiApplication::setDesktopFileName(Name);
}

void AddFontSubstitution(const String& Face, const std::vector<String>& Substitutes,
                         TFontCharset Charset)
{
    Facts().Fonts.push_back({Face, Substitutes, Charset});
    if (Started())
        Apply(Facts().Fonts.back());
}

void AddFontPackage(TFontCharset Charset, const String& Package)
{
    Facts().FontPackages.emplace_back(Charset, Package);
    if (Started())
        WarnOfMissingFaces(Charset, Package);
}

void AddAccessibleName(const String& ComponentName, const String& AccessibleName)
{
    // An empty name would match every unnamed control in NameControls.
    if (ComponentName.isEmpty())
        return;
    Facts().AccessibleNames[ComponentName] = AccessibleName;
    if (Application != nullptr)
        NameControls(*Application, ComponentName, AccessibleName);
}

void SetWaylandPluginPackage(const String& Package)
{
    Facts().WaylandPluginPackage = Package;
}

void SetOnWindowSystemStarted(std::function<void()> Hook)
{
    Facts().OnWindowSystemStarted = std::move(Hook);
}

void SetOnMainFormFirstPaint(std::function<void()> Hook)
{
    Facts().OnMainFormFirstPaint = std::move(Hook);
}

String WaylandPluginPackageFact()
{
    return Facts().WaylandPluginPackage;
}

std::function<void()> TakeWindowSystemStartedFact()
{
    // Leaves an empty function behind, so the hook is handed out once; a caller must test the
    // result before calling it.
    return std::exchange(Facts().OnWindowSystemStarted, {});
}

std::function<void()> MainFormFirstPaintFact()
{
    // Returns a copy and keeps the hook, so that it can serve each main form.
    return Facts().OnMainFormFirstPaint;
}

String AccessibleNameFact(const String& ComponentName)
{
    const auto& names = Facts().AccessibleNames;
    // Unlike operator[], find adds no empty entry for a name that was never given.
    const auto it = names.find(ComponentName);
    return it != names.end() ? it->second : String();
}

// Needs Qt's application object, since the font steps query the font database. A second call would
// print the missing font warnings again.
void ApplyPlatformFacts()
{
    if (!Facts().DesktopFileName.isEmpty())
        QGuiApplication::setDesktopFileName(Facts().DesktopFileName);
    for (const FontSubstitution& substitution : Facts().Fonts)
        Apply(substitution);
    for (const auto& [charset, package] : Facts().FontPackages)
        WarnOfMissingFaces(charset, package);
}

}  // namespace Vcl
