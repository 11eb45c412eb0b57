// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/windows/desktopstyle.h"

#include <QtTest>

// Which style the client's windows take once DTK has set its own.
class TestDesktopStyle : public QObject
{
    Q_OBJECT

private slots:
    void desktopStyleFor_data();
    void desktopStyleFor();
};

// Values are streamed in column order, and a plain literal such as "Fusion" is stored as a
// QString, so it fits the QString columns.
void TestDesktopStyle::desktopStyleFor_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("deepinTheme");
    QTest::addColumn<bool>("deepinDesktop");
    QTest::addColumn<QString>("styleOverride");
    QTest::addColumn<QStringList>("themeStyles");
    QTest::addColumn<QString>("expected"); // empty: left as it is

    const QStringList generic = {QStringLiteral("Fusion"), QStringLiteral("Windows")};
    QTest::newRow("generic theme: Qt's first style")
        << "chameleon" << false << false << QString() << generic << "Fusion";
    QTest::newRow("KDE's theme: Breeze")
        << "chameleon" << false << false << QString()
        << QStringList{QStringLiteral("breeze"), QStringLiteral("oxygen"), QStringLiteral("fusion")}
        << "breeze";
    // kvantum is not in the available list that desktopStyleFor() sets, so the theme's "fusion" is
    // next. The result has the spelling of the available list, "Fusion", not the theme's.
    QTest::newRow("the theme's first style missing: the next one")
        << "chameleon" << false << false << QString()
        << QStringList{QStringLiteral("kvantum"), QStringLiteral("fusion")} << "Fusion";
    QTest::newRow("no style named by the theme: Fusion")
        << "chameleon" << false << false << QString() << QStringList() << "Fusion";
    // chameleon is available, yet it may not be chosen from the theme's list: it is the style
    // being replaced.
    QTest::newRow("chameleon named by the theme is passed over")
        << "chameleon" << false << false << QString()
        << QStringList{QStringLiteral("chameleon"), QStringLiteral("Windows")} << "Windows";
    QTest::newRow("the user's override")
        << "chameleon" << false << false << "windows" << generic << "Windows";
    // The missing override falls back to the theme's list, whose first entry gives Fusion.
    QTest::newRow("an override this machine lacks")
        << "chameleon" << false << false << "kvantum" << generic << "Fusion";
    // The capital C checks that the override is matched without regard to case.
    QTest::newRow("chameleon asked for by the user")
        << "chameleon" << false << false << "Chameleon" << generic << QString();
    QTest::newRow("Deepin's theme draws chameleon whole")
        << "chameleon" << true << false << QString() << generic << QString();
    // With the row above, this shows that either Deepin flag alone is enough to keep chameleon.
    QTest::newRow("Deepin's desktop")
        << "chameleon" << false << true << QString() << generic << QString();
    QTest::newRow("no chameleon loaded: Qt's own choice stays")
        << "fusion" << false << false << QString() << generic << QString();
}

void TestDesktopStyle::desktopStyleFor()
{
    StyleObservations seen;
    QFETCH(QString, current);
    seen.current = current;
    QFETCH(bool, deepinTheme);
    seen.deepinTheme = deepinTheme;
    QFETCH(bool, deepinDesktop);
    seen.deepinDesktop = deepinDesktop;
    QFETCH(QString, styleOverride);
    seen.styleOverride = styleOverride;
    QFETCH(QStringList, themeStyles);
    seen.themeStyles = themeStyles;
    // The same for each row. Fusion stands last, so a result of Fusion can't come from merely
    // taking the first available style.
    seen.available = QStringList{QStringLiteral("breeze"), QStringLiteral("chameleon"),
                                 QStringLiteral("Windows"), QStringLiteral("Fusion")};
    QFETCH(QString, expected);
    // The leading :: is needed: inside the class the plain name finds the test slot, which takes
    // no argument and hides the function under test.
    QCOMPARE(::desktopStyleFor(seen), expected);
}

QTEST_MAIN(TestDesktopStyle)
#include "tst_desktopstyle.moc"
