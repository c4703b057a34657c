// SPDX-License-Identifier: MIT
#include "bench/peer_scenes.h"
#include "tests/support/scene_oracle.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <cairo.h>

// The benchmark compares the panel's paint with the same scene written for QPainter and for
// Cairo; the comparison is fair only while all of them draw the picture the oracle describes.
class TestPeerScenes : public QObject
{
    Q_OBJECT

private slots:
    void drawsTheScene_data();
    void drawsTheScene();
};

namespace {

enum class Peer { QPainter, Cairo };

// On a high-density screen the peers draw the same logical scene into device pixels, as the
// benchmark has them do: QPainter through the image's pixel ratio, Cairo through a scale.
QImage Render(Peer peer, const SceneSettings& s)
{
    QImage image(SceneOracle(s).DeviceSize(), QImage::Format_RGB32);
    image.setDevicePixelRatio(s.Scale);
    image.fill(SceneWhite);
    const TRegionScene scene{s.Width, s.Height, s.RotateAngle, s.RegionCombine, s.IsAllObject};
    if (peer == Peer::QPainter) {
        QPainter painter(&image);
        PaintQPainterScene(painter, scene);
    } else {
        // Cairo's RGB24 is Qt's RGB32: one 32-bit word per pixel, the top byte unused.
        cairo_surface_t* surface = cairo_image_surface_create_for_data(
            image.bits(), CAIRO_FORMAT_RGB24, image.width(), image.height(),
            static_cast<int>(image.bytesPerLine()));
        cairo_t* cr = cairo_create(surface);
        cairo_scale(cr, s.Scale, s.Scale);
        PaintCairoScene(cr, scene);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        cairo_surface_destroy(surface);
    }
    return image;
}

}  // namespace

void TestPeerScenes::drawsTheScene_data()
{
    QTest::addColumn<int>("peer");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("combine");
    QTest::addColumn<int>("angle");
    QTest::addColumn<bool>("allObjects");
    QTest::addColumn<double>("scale");

    const struct {
        Peer Kind;
        const char* Name;
    } peers[] = {{Peer::QPainter, "qpainter"}, {Peer::Cairo, "cairo"}};

    for (const auto& peer : peers) {
        // Every choice, unturned and turned, with the outlines still and turning.
        for (int combine = 0; combine <= 6; ++combine)
            for (int angle : {0, 30})
                for (bool all : {false, true})
                    QTest::addRow("%s choice %d at %d degrees%s", peer.Name, combine, angle,
                                  all ? ", whole drawing" : "")
                        << int(peer.Kind) << 324 << 236 << combine << angle << all << 1.0;

        QTest::addRow("%s, a choice outside the list draws the ellipse", peer.Name)
            << int(peer.Kind) << 324 << 236 << 9 << 30 << false << 1.0;
        QTest::addRow("%s, turned against the clock", peer.Name)
            << int(peer.Kind) << 324 << 236 << 5 << -30 << true << 1.0;
        QTest::addRow("%s, a quarter turn", peer.Name)
            << int(peer.Kind) << 324 << 236 << 6 << 90 << false << 1.0;
        QTest::addRow("%s, odd size puts the centre on the lower pixel", peer.Name)
            << int(peer.Kind) << 325 << 237 << 2 << 30 << true << 1.0;
        QTest::addRow("%s, a small panel clips the shapes", peer.Name)
            << int(peer.Kind) << 90 << 60 << 5 << 30 << true << 1.0;
        QTest::addRow("%s, full HD as the benchmark draws it", peer.Name)
            << int(peer.Kind) << 1920 << 1080 << 3 << 30 << false << 1.0;
        // The benchmark's rows at 150 % and 200 %.
        for (double scale : {1.5, 2.0})
            for (int combine : {0, 2, 5, 6})
                for (bool all : {false, true})
                    QTest::addRow("%s choice %d at 30 degrees%s, at %g", peer.Name, combine,
                                  all ? ", whole drawing" : "", scale)
                        << int(peer.Kind) << 324 << 236 << combine << 30 << all << scale;
    }
}

void TestPeerScenes::drawsTheScene()
{
    QFETCH(int, peer);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, combine);
    QFETCH(int, angle);
    QFETCH(bool, allObjects);
    QFETCH(double, scale);

    const SceneSettings settings{width, height, angle, combine, allObjects, scale};
    const QImage image = Render(static_cast<Peer>(peer), settings);
    const QStringList faults = SceneOracle(settings).Check(image);
    QVERIFY2(faults.isEmpty(),
             qPrintable(faults.join(QLatin1Char('\n')) + QLatin1Char('\n')
                        + SaveFailure(settings, image,
                                      peer == int(Peer::QPainter) ? QStringLiteral("qpainter")
                                                                  : QStringLiteral("cairo"))));
}

QTEST_MAIN(TestPeerScenes)
#include "tst_peer_scenes.moc"
