// SPDX-License-Identifier: MIT
#include "tools/render_arguments.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>

#include <cmath>
#include <limits>

namespace {

// The parser works on QStrings; each byte becomes the character of that code (Latin-1), which
// gives the same bytes back whatever they were. Options and numbers are ASCII either way.
QString FromBytes(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes);
}

QByteArray ToBytes(const QString& text)
{
    return text.toLatin1();
}

// A value of an argument, or a text holding one, as a message shows it.
QString Shown(const QString& text)
{
    return ShownBytes(ToBytes(text));
}

// Whether the tool draws a picture of this many device pixels. The sides are checked first,
// so the product cannot overflow.
bool PictureSizeAllowed(qint64 width, qint64 height)
{
    return width <= MaxPictureSide && height <= MaxPictureSide
        && width * height <= MaxPicturePixels;
}

QString PictureSizeLimits()
{
    return QStringLiteral("at most %1 pixels a side and %2 (16384x16384) in all")
        .arg(MaxPictureSide)
        .arg(MaxPicturePixels);
}

// The picture's size at the scale: each side times the scale, rounded, as Qt sizes a widget's
// picture on a screen of that scale. None where a side would not fit in an integer.
std::optional<QSize> DeviceSize(qint64 width, qint64 height, double scale)
{
    const double w = std::round(static_cast<double>(width) * scale);
    const double h = std::round(static_cast<double>(height) * scale);
    constexpr double limit = std::numeric_limits<int>::max();
    if (!(w <= limit && h <= limit))
        return std::nullopt;
    return QSize(static_cast<int>(w), static_cast<int>(h));
}

bool IsDigits(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// Reads one side of --size from its digits; 0 is no size. A number too long for 64 bits is
// simply too large.
qint64 ParseSide(QStringView digits)
{
    if (!IsDigits(digits))
        return 0;
    bool ok = false;
    const qulonglong value = digits.toULongLong(&ok, 10);
    if (!ok || value > qulonglong(std::numeric_limits<qint64>::max()))
        return std::numeric_limits<qint64>::max();
    return qint64(value);
}

}  // namespace

QString ShownBytes(const QByteArray& bytes)
{
    QString shown;
    const auto escape = [&](unsigned char byte) {
        shown += QStringLiteral("\\x%1").arg(uint(byte), 2, 16, QLatin1Char('0'));
    };
    for (qsizetype k = 0; k < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[k]);
        const qsizetype length = lead < 0x80 ? 1
            : lead >= 0xc2 && lead < 0xe0    ? 2
            : lead >= 0xe0 && lead < 0xf0    ? 3
            : lead >= 0xf0 && lead < 0xf5    ? 4
                                             : 0;
        // A sequence is taken only where it decodes to one character and back to itself, so
        // that overlong forms and surrogates are escaped too.
        const QByteArray sequence = length > 0 ? bytes.mid(k, length) : QByteArray();
        const QString decoded = QString::fromUtf8(sequence);
        const bool valid = sequence.size() == length && length > 0 && decoded.toUtf8() == sequence
            && !decoded.contains(QChar::ReplacementCharacter);
        if (!valid) {
            escape(lead);
            ++k;
            continue;
        }
        if (decoded.size() == 1 && decoded[0].category() == QChar::Other_Control) {
            for (const char byte : sequence)
                escape(static_cast<unsigned char>(byte));
        } else {
            shown += decoded;
        }
        k += length;
    }
    return shown;
}

std::optional<RenderOptions> ParseRenderArguments(const QList<QByteArray>& arguments,
                                                  QString& error)
{
    QStringList args;
    for (const QByteArray& argument : arguments)
        args.append(FromBytes(argument));

    const QCommandLineOption combine(QStringLiteral("combine"), QString(), QStringLiteral("N"));
    const QCommandLineOption angle(QStringLiteral("angle"), QString(), QStringLiteral("DEG"));
    const QCommandLineOption allObjects(QStringLiteral("all-objects"));
    const QCommandLineOption size(QStringLiteral("size"), QString(), QStringLiteral("WxH"));
    const QCommandLineOption scale(QStringLiteral("scale"), QString(), QStringLiteral("R"));
    const QCommandLineOption output(QStringLiteral("output"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});

    QCommandLineParser parser;
    parser.addOptions({combine, angle, allObjects, size, scale, output, help, version});
    // The parser skips the first entry as the program's name.
    if (!parser.parse(QStringList{QStringLiteral("region-demo-render")} + args)) {
        // Qt words it as a sentence; the tool's messages are clauses. Its words are ASCII,
        // and the option it names is shown as any argument is.
        error = Shown(parser.errorText());
        if (error.endsWith(QLatin1Char('.')))
            error.chop(1);
        if (!error.isEmpty())
            error[0] = error[0].toLower();
        return std::nullopt;
    }
    if (!parser.positionalArguments().isEmpty()) {
        error =
            QStringLiteral("unexpected argument '%1'").arg(Shown(parser.positionalArguments()[0]));
        return std::nullopt;
    }

    RenderOptions options;
    options.Help = parser.isSet(help);
    options.Version = parser.isSet(version);
    options.Scene.IsAllObject = parser.isSet(allObjects);

    const auto readInteger = [&](const QCommandLineOption& option, int& target) {
        if (!parser.isSet(option))
            return true;
        const QString value = parser.value(option);
        bool ok = false;
        target = value.toInt(&ok, 10);
        if (!ok)
            error = QStringLiteral("--%1 wants an integer, not '%2'")
                        .arg(option.names().constFirst(), Shown(value));
        return ok;
    };
    if (!readInteger(combine, options.Scene.RegionCombine)
        || !readInteger(angle, options.Scene.RotateAngle))
        return std::nullopt;

    if (parser.isSet(scale)) {
        // Digits with at most one point, so that no exponent, sign, "inf" or "nan" gets in.
        const QString value = parser.value(scale);
        const qsizetype point = value.indexOf(QLatin1Char('.'));
        bool ok = point < 0 ? IsDigits(value)
                            : IsDigits(QStringView(value).left(point))
                && IsDigits(QStringView(value).mid(point + 1));
        const double r = ok ? value.toDouble(&ok) : 0.0;
        if (!ok || !(r > 0.0)) {
            error = QStringLiteral("--scale wants a positive number such as 1.5, not '%1'")
                        .arg(Shown(value));
            return std::nullopt;
        }
        options.Scale = r;
    }

    qint64 w = options.Scene.Width;
    qint64 h = options.Scene.Height;
    const QString sizeValue = parser.isSet(size) ? Shown(parser.value(size)) : QString();
    if (parser.isSet(size)) {
        const QString value = parser.value(size);
        const qsizetype x = value.indexOf(QLatin1Char('x'));
        w = x < 0 ? 0 : ParseSide(QStringView(value).left(x));
        h = x < 0 ? 0 : ParseSide(QStringView(value).mid(x + 1));
        if (w == 0 || h == 0) {
            error = QStringLiteral("--size wants two positive integers as WxH, not '%1'")
                        .arg(sizeValue);
            return std::nullopt;
        }
    }
    // The scene is drawn at its own size, which must fit in an integer at any scale.
    constexpr qint64 maxSceneSide = std::numeric_limits<int>::max();
    if (w > maxSceneSide || h > maxSceneSide) {
        error = QStringLiteral("--size %1 is too large: at most %2 a side")
                    .arg(sizeValue)
                    .arg(maxSceneSide);
        return std::nullopt;
    }
    // The limits hold for the picture, in device pixels.
    const std::optional<QSize> device = DeviceSize(w, h, options.Scale);
    if (!device || !PictureSizeAllowed(device->width(), device->height())) {
        const QString what = parser.isSet(size) ? QStringLiteral("--size %1").arg(sizeValue)
                                                : QStringLiteral("the default size");
        error = parser.isSet(scale)
            ? QStringLiteral("%1 at --scale %2 is too large: %3")
                  .arg(what, Shown(parser.value(scale)), PictureSizeLimits())
            : QStringLiteral("%1 is too large: %2").arg(what, PictureSizeLimits());
        return std::nullopt;
    }
    if (device->isEmpty()) {
        error = QStringLiteral("--scale %1 leaves no pixel of the picture")
                    .arg(Shown(parser.value(scale)));
        return std::nullopt;
    }
    options.Scene.Width = static_cast<int>(w);
    options.Scene.Height = static_cast<int>(h);
    options.Device = *device;

    if (parser.isSet(output)) {
        options.Output = ToBytes(parser.value(output));
        if (options.Output.isEmpty()) {
            error = QStringLiteral("--output needs a file name");
            return std::nullopt;
        }
    } else if (!options.Help && !options.Version) {
        error = QStringLiteral("--output FILE.png is required");
        return std::nullopt;
    }
    return options;
}
