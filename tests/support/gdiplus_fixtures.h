// SPDX-License-Identifier: MIT
#pragma once

#include <QDir>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <QTest>

#include <functional>

#include "gdiplus/diagnostics.h"
#include "gdiplus/gdiplus.h"

// Holds the graphics layer's lifetime for one test.
class GdiplusSession
{
public:
    GdiplusSession()
    {
        GdiplusStartupInput input;
        status = GdiplusStartup(&token, &input, nullptr);
    }
    ~GdiplusSession() { GdiplusShutdown(token); }
    GdiplusSession(const GdiplusSession&) = delete;
    GdiplusSession& operator=(const GdiplusSession&) = delete;

    Status status;
    ULONG_PTR token = 0;
};

// A white image with a painter open on it and a graphics object drawing into it.
class Canvas
{
public:
    explicit Canvas(QSize size, QImage::Format format = QImage::Format_RGB32) : image(size, format)
    {
        image.fill(Qt::white);
        painter.begin(&image);
    }
    ~Canvas() { Release(); }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    GpGraphics* Graphics()
    {
        if (!graphics)
            GdipCreateFromHDC(&dc, &graphics);
        return graphics;
    }

    // Ends the paint; the image holds the picture afterwards.
    const QImage& Finish()
    {
        Release();
        return image;
    }

    QImage image;
    QPainter painter;
    HDC__ dc{painter};

private:
    void Release()
    {
        if (graphics)
            GdipDeleteGraphics(graphics);
        graphics = nullptr;
        if (painter.isActive())
            painter.end();
    }

    GpGraphics* graphics = nullptr;
};

// A matrix that turns by the angle, in degrees, about the point (cx, cy). The caller deletes it.
inline GpMatrix* TurnAbout(REAL angle, REAL cx, REAL cy)
{
    GpMatrix* matrix = nullptr;
    GdipCreateMatrix(&matrix);
    GdipTranslateMatrix(matrix, cx, cy, MatrixOrderPrepend);
    GdipRotateMatrix(matrix, angle, MatrixOrderPrepend);
    GdipTranslateMatrix(matrix, -cx, -cy, MatrixOrderPrepend);
    return matrix;
}

// Draws into a white image through a graphics object, with the target prepared as a paint cycle
// may leave it: a system clip on the image, a transform or a clip on the painter. Returns the
// picture as 32-bit RGB, whatever the image's own format.
inline QImage DrawInto(QSize size, QImage::Format format, const QRegion& systemClip,
                       const std::function<void(QPainter&)>& setup,
                       const std::function<void(GpGraphics*)>& draw)
{
    QImage image(size, format);
    image.fill(Qt::white);
    if (!systemClip.isEmpty())
        image.paintEngine()->setSystemClip(systemClip);
    {
        QPainter painter(&image);
        if (setup)
            setup(painter);
        HDC__ dc(painter);
        GpGraphics* graphics = nullptr;
        GdipCreateFromHDC(&dc, &graphics);
        draw(graphics);
        GdipDeleteGraphics(graphics);
    }
    return image.convertToFormat(QImage::Format_RGB32);
}

// Writes a failing picture to the temporary folder, named after the test, the picture and the
// data row, so that it can be looked at.
inline void KeepPicture(const char* test, const QImage& image, const char* name)
{
    const QString path =
        QDir(QDir::tempPath())
            .filePath(QStringLiteral("%1-%2-%3.png")
                          .arg(QString::fromLatin1(test), QString::fromLatin1(name),
                               QString::fromLatin1(QTest::currentDataTag())));
    image.save(path);
    qWarning("kept the picture as %s", qPrintable(path));
}
