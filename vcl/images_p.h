// SPDX-License-Identifier: MIT
#pragma once

// PNG images read as what they are. A Qt image reader left to find an image's format itself
// first asks every image format plugin whether it reads the image, which loads the GIF, ICO and
// JPEG plugins and the JPEG library into the process (half a megabyte and a few milliseconds of
// the start) for images that none of them reads.

#include <QImage>
#include <QString>

namespace Vcl {

// The PNG image in File, or a null image where File holds none.
QImage ReadPng(const QString& File);

// Puts the PNG image in File into Qt's pixmap cache under the key that QPixmap's own load of
// the file looks for, so that a style drawing from that file finds it there instead of probing
// the plugins. Does nothing where File holds no PNG image or the cache already has it.
void CachePngPixmap(const QString& File);

// Caches the images that the application's style draws the toolkit's controls from.
void CacheStyleImages();

}  // namespace Vcl
