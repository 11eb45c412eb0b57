// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/windows/appicon.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QtTest>

class TestAppIcon : public QObject
{
    Q_OBJECT

private slots:
    void rasterSizes_data();
    void rasterSizes();
    void sharpAtTheScreensScale_data();
    void sharpAtTheScreensScale();
    void themeName_data();
    void themeName();
};

// Not a blank, transparent square.
static bool hasInk(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0) {
                return true;
            }
        }
    }
    return false;
}

void TestAppIcon::rasterSizes_data()
{
    QTest::addColumn<int>("size");
    for (const int size : {16, 22, 24, 32, 48, 64, 128}) {
        QTest::newRow(qPrintable(QString::number(size))) << size;
    }
}

// Each size that trays and notification services ask for is reported and rendered from the
// compiled-in SVG, exactly as Qt SVG draws it, whichever icon engine plugins are installed.
void TestAppIcon::rasterSizes()
{
    QFETCH(int, size);
    const QIcon icon = makeAppIcon();
    QVERIFY(!icon.isNull());
    QVERIFY(icon.availableSizes().contains(QSize(size, size)));

    const QPixmap pixmap = icon.pixmap(QSize(size, size));
    QVERIFY(!pixmap.isNull());
    QCOMPARE(pixmap.size(), QSize(size, size));
    QSvgRenderer svg(QStringLiteral(":/images/printer.svg"));
    QVERIFY(svg.isValid());
    QImage drawn(size, size, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    svg.render(&painter);
    painter.end();
    const QImage shown = pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(shown, drawn);
    QVERIFY(hasInk(shown));
    // Asked again before the event loop runs, as X11 asks for every size twice for each new
    // window, and by another copy of the icon: the drawing made first comes back.
    QCOMPARE(icon.pixmap(QSize(size, size)).cacheKey(), pixmap.cacheKey());
    QCOMPARE(makeAppIcon().pixmap(QSize(size, size)).cacheKey(), pixmap.cacheKey());
    // Then it is let go: a window opened later gets the same picture drawn anew.
    QCoreApplication::processEvents();
    const QPixmap later = icon.pixmap(QSize(size, size));
    QVERIFY(later.cacheKey() != pixmap.cacheKey());
    QCOMPARE(later.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), drawn);
}

void TestAppIcon::sharpAtTheScreensScale_data()
{
    rasterSizes_data();
}

// With the program's high-DPI settings, a screen scaled by 2 (QT_SCALE_FACTOR) gets the icon
// drawn from the SVG at twice the pixels, not a small picture blown up.
void TestAppIcon::sharpAtTheScreensScale()
{
    QFETCH(int, size);
    const qreal scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
                            ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble()
                            : 1.0;
    QCOMPARE(qApp->devicePixelRatio(), scale);
    const int pixels = qRound(size * scale);

    const QPixmap pixmap = makeAppIcon().pixmap(QSize(size, size));
    QCOMPARE(pixmap.size(), QSize(pixels, pixels));
    QCOMPARE(pixmap.devicePixelRatio(), scale);
    QSvgRenderer svg(QStringLiteral(":/images/printer.svg"));
    QImage drawn(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    svg.render(&painter);
    painter.end();
    QImage shown = pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    shown.setDevicePixelRatio(1.0);
    QCOMPARE(shown, drawn);
}

void TestAppIcon::themeName_data()
{
    QTest::addColumn<QString>("installedAs");
    QTest::addColumn<QString>("name");

    QTest::newRow("not installed") << QString() << QString();
    QTest::newRow("hicolor, scalable") << "icons/hicolor/scalable/apps/talvik-client.svg"
                                       << "talvik-client";
    QTest::newRow("hicolor, 48 px") << "icons/hicolor/48x48/apps/talvik-client.png"
                                    << "talvik-client";
    QTest::newRow("another theme only")
        << "icons/Adwaita/scalable/apps/talvik-client.svg" << QString();
    QTest::newRow("another program's icon")
        << "icons/hicolor/scalable/apps/talvik.svg" << QString();
}

// The name only when a desktop looking it up would find the icon: installed in hicolor under
// one of the data directories.
void TestAppIcon::themeName()
{
    QFETCH(QString, installedAs);
    QFETCH(QString, name);

    QTemporaryDir dataDir;
    QTemporaryDir dataHome;
    QVERIFY(dataDir.isValid() && dataHome.isValid());
    if (!installedAs.isEmpty()) {
        const QString path = dataDir.filePath(installedAs);
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QVERIFY(QFile::copy(QStringLiteral(":/images/printer.svg"), path));
    }
    const QByteArray oldDirs = qgetenv("XDG_DATA_DIRS");
    const QByteArray oldHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_DIRS",
            QFile::encodeName(QDir::tempPath() + QStringLiteral("/none:") + dataDir.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));

    const QIcon icon = makeAppIcon();
    const QString shown = icon.name();
    // Rendering does not depend on the name.
    const bool rendered = !icon.pixmap(QSize(22, 22)).isNull();

    qputenv("XDG_DATA_DIRS", oldDirs);
    qputenv("XDG_DATA_HOME", oldHome);
    QCOMPARE(shown, name);
    QVERIFY(rendered);
}

int main(int argc, char *argv[])
{
    // As the program starts.
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0) // always on in Qt 6
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
#endif
    QApplication app(argc, argv);
    TestAppIcon test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_appicon.moc"
