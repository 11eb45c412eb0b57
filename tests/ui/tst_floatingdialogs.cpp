// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/settingsfile.h"
#include "support/testtime.h"
#include "ui/dialogs/prefdialog.h"
#include "ui/dialogs/printerdialog.h"
#include "ui/dialogs/printerdirectdialog.h"
#include "ui/dialogs/userdialog.h"
#include "ui/windows/floatingdialogs.h"

#include <QApplication>
#include <QByteArray>
#include <QDialog>
#include <QSize>
#include <QWindow>
#include <QtTest>
#include <functional>
#include <memory>

using DialogMaker = std::function<QDialog *()>;
Q_DECLARE_METATYPE(DialogMaker)

// On Wayland the dialogs get minimum size == maximum size, which is what makes sway float a
// window without a parent; the size they open with stays the one their layout gives them.
class TestFloatingDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void platforms_data();
    void platforms();
    void fixedAtTheSizeItOpensWith_data();
    void fixedAtTheSizeItOpensWith();
    void followsWhatTheDialogHolds();

private:
    SettingsFile m_file;
};

void TestFloatingDialogs::initTestCase()
{
    // The device list reads the settings file: none there, so its query fails at once and its
    // table stays empty.
    QVERIFY(m_file.isValid());
}

void TestFloatingDialogs::platforms_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<bool>("fixed");
    QTest::newRow("wayland") << QStringLiteral("wayland") << true;
    QTest::newRow("wayland-egl") << QStringLiteral("wayland-egl") << true;
    QTest::newRow("wayland-xcomposite-glx") << QStringLiteral("wayland-xcomposite-glx") << true;
    QTest::newRow("xcb") << QStringLiteral("xcb") << false;
    QTest::newRow("Deepin's dxcb") << QStringLiteral("dxcb") << false;
    QTest::newRow("offscreen") << QStringLiteral("offscreen") << false;
    QTest::newRow("a name that only starts alike") << QStringLiteral("waylandish") << false;
}

void TestFloatingDialogs::platforms()
{
    QFETCH(QString, platform);
    QFETCH(bool, fixed);
    QCOMPARE(needsFixedSizeDialogs(platform), fixed);
}

void TestFloatingDialogs::fixedAtTheSizeItOpensWith_data()
{
    QTest::addColumn<DialogMaker>("make");
    QTest::newRow("sign-in") << DialogMaker([] { return new UserDialog; });
    QTest::newRow("preference") << DialogMaker([] { return new PrefDialog; });
    QTest::newRow("printer") << DialogMaker([] { return new PrinterDialog; });
    QTest::newRow("device list") << DialogMaker([] { return new PrinterDirectDialog; });
}

void TestFloatingDialogs::fixedAtTheSizeItOpensWith()
{
    QFETCH(DialogMaker, make);
    std::unique_ptr<QDialog> plain(make());
    plain->show();
    QVERIFY(QTest::qWaitForWindowExposed(plain.get(), TestTime::scaled(5000)));
    const QSize plainSize = plain->size();
    QVERIFY(plain->minimumSize() != plain->maximumSize());

    FloatingDialogs floating;
    qApp->installEventFilter(&floating);
    std::unique_ptr<QDialog> fixed(make());
    for (int opening = 1; opening <= 2; ++opening) {
        fixed->show();
        QVERIFY(QTest::qWaitForWindowExposed(fixed.get(), TestTime::scaled(5000)));
        QCOMPARE(fixed->size(), plainSize);
        QCOMPARE(fixed->minimumSize(), plainSize);
        QCOMPARE(fixed->maximumSize(), plainSize);
        // What the platform window hands to the compositor.
        QCOMPARE(fixed->windowHandle()->minimumSize(), plainSize);
        QCOMPARE(fixed->windowHandle()->maximumSize(), plainSize);
        fixed->reject();
    }
    qApp->removeEventFilter(&floating);
}

// A long device name chosen while the printer dialog is open widens it instead of being cut.
void TestFloatingDialogs::followsWhatTheDialogHolds()
{
    FloatingDialogs floating;
    qApp->installEventFilter(&floating);
    PrinterDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, TestTime::scaled(5000)));
    const int openedWidth = dialog.width();

    const QString longName =
        QStringLiteral("The colour printer in the second floor's east wing, by the stairs");
    dialog.setDirectPrinterInfo(QStringLiteral("{\"deviceName\":\"%1\"}").arg(longName));
    QTRY_VERIFY_WITH_TIMEOUT(dialog.width() > openedWidth, TestTime::scaled(5000));
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    QCOMPARE(dialog.size(), dialog.sizeHint());
    qApp->removeEventFilter(&floating);
}

QTEST_MAIN(TestFloatingDialogs)
#include "tst_floatingdialogs.moc"
