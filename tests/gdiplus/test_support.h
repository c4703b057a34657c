#pragma once

#include <QImage>
#include <QPainter>
#include <QTest>

#include "gdiplus/diagnostics.h"
#include "gdiplus/gdiplus.h"

// Holds the graphics layer's lifetime for one test.
class GdiplusSession {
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
class Canvas {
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
