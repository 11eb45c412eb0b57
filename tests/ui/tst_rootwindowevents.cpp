// SPDX-License-Identifier: GPL-3.0-or-later
// Selecting the root window's structure events adds what Qt needs to see a late tray host and
// takes nothing away from what the program had selected there before. Runs on an X display of
// its own.
#include "ui/tray/rootwindowevents.h"
#include "ui/tray/x11display.h"

#include <QApplication>
#include <QtTest>
#include <cstdlib>
#include <xcb/xcb.h>

namespace {

uint32_t rootEventMask()
{
    xcb_connection_t *connection = x11Connection();
    xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, x11RootWindow()), nullptr);
    if (!attributes)
        return 0;
    const uint32_t mask = attributes->your_event_mask;
    std::free(attributes);
    return mask;
}

void selectOnRoot(uint32_t mask)
{
    xcb_change_window_attributes(x11Connection(), x11RootWindow(), XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x11Connection());
}

} // namespace

class TestRootWindowEvents : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void keepsEarlierBits_data();
    void keepsEarlierBits();
};

void TestRootWindowEvents::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X display: run it through tests/support/with-xvfb.sh");
}

void TestRootWindowEvents::keepsEarlierBits_data()
{
    QTest::addColumn<uint>("earlier");
    QTest::newRow("property changes only, as the toolkit leaves it")
        << uint(XCB_EVENT_MASK_PROPERTY_CHANGE);
    QTest::newRow("property and focus changes")
        << uint(XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_FOCUS_CHANGE);
    QTest::newRow("nothing") << uint(XCB_EVENT_MASK_NO_EVENT);
    QTest::newRow("structure already")
        << uint(XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE);
}

void TestRootWindowEvents::keepsEarlierBits()
{
    QFETCH(uint, earlier);
    selectOnRoot(earlier);
    QCOMPARE(rootEventMask(), earlier);

    selectRootWindowStructureEvents();
    QCOMPARE(rootEventMask(), earlier | XCB_EVENT_MASK_STRUCTURE_NOTIFY);
}

QTEST_MAIN(TestRootWindowEvents)
#include "tst_rootwindowevents.moc"
