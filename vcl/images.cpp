// SPDX-License-Identifier: MIT
#include "vcl/images_p.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QImageReader>
#include <QPixmap>
#include <QPixmapCache>
#include <QStyle>

#include <cstring>
#include <utility>

namespace Vcl {

namespace {

// A number as QPixmap's cache keys spell it: each byte in memory order, its low digit first.
template <typename T>
void AppendKeyHex(QString& Key, T Value)
{
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &Value, sizeof(T));
    constexpr char Digits[] = "0123456789abcdef";
    for (unsigned char byte : bytes) {
        Key += QLatin1Char(Digits[byte & 0xf]);
        Key += QLatin1Char(Digits[byte >> 4]);
    }
}

}  // namespace

QImage ReadPng(const QString& File)
{
    QImageReader reader(File, "png");
    reader.setAutoDetectImageFormat(false);
    QImage image;
    if (!reader.read(&image))
        return {};
    return image;
}

void CachePngPixmap(const QString& File)
{
    const QFileInfo info(File);
    if (!info.exists())
        return;
    // The key of QPixmap::load: the file's absolute path, its time of change and its size,
    // then the pixel type of a plain pixmap (0).
    QString key = QStringLiteral("qt_pixmap") + info.absoluteFilePath();
    AppendKeyHex<uint>(key, static_cast<uint>(info.lastModified().toSecsSinceEpoch()));
    AppendKeyHex<quint64>(key, static_cast<quint64>(info.size()));
    AppendKeyHex<uint>(key, 0);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return;
    QImage image = ReadPng(File);
    if (!image.isNull())
        QPixmapCache::insert(key, QPixmap::fromImage(std::move(image)));
}

void CacheStyleImages()
{
    // Fusion draws a group box's frame from an image of its own.
    if (QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0)
        CachePngPixmap(
            QStringLiteral(":/qt-project.org/styles/commonstyle/images/fusion_groupbox.png"));
}

}  // namespace Vcl
