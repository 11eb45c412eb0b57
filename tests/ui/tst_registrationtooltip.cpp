// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/tray/desktoptray.h"
#include "ui/tray/registrationtooltip.h"
#include "ui/tray/trayiconmark.h"
#include "ui/windows/appicon.h"

#include <QImage>
#include <QSystemTrayIcon>
#include <QTranslator>
#include <QtTest>

namespace {

using Result = RegistrationOutcome::Result;

// Default station of outcome(). The expected texts spell this address out by hand, so a change
// here has to be repeated in the rows of texts_data().
const QString station = QStringLiteral("http://10.0.0.5:9100");
// Month, day, hour, minute and second all have one digit, so the expected "2027-01-04 09:05:07"
// also proves that each is padded with a zero.
const QDateTime attempted(QDate(2027, 1, 4), QTime(9, 5, 7));

// Builds the outcome of one attempt, always at the same time. An empty user stands for a
// withdrawal, as nobody is signed in; the rows without a station pass an empty one in place of the
// default.
RegistrationOutcome outcome(Result result, QString user, QString to = station)
{
    RegistrationOutcome made;
    made.result = result;
    made.station = to;
    made.user = user;
    made.attemptedAt = attempted;
    return made;
}

// Pixels of the badge's red, which the printer's own colours never come near.
int redPixels(const QImage &image, const QRect &area)
{
    int count = 0;
    // QRect::bottom() and right() are the last row and column inside the rectangle, hence <=. With
    // a height of 22 from 0, the last y is 21.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The alpha limit leaves out the faint pixels of a smoothed edge. An opaque (200, 40,
            // 40) counts; (200, 120, 40) is too green and does not.
            if (c.alpha() > 200 && c.red() > 170 && c.green() < 90 && c.blue() < 90)
                ++count;
        }
    }
    return count;
}

} // namespace

// Qt Test runs each slot once for every row its _data slot adds. The texts, their translation and
// the badge are checked apart from each other first; the last test then takes them together
// through a DesktopTray.
class TestRegistrationToolTip : public QObject
{
    Q_OBJECT

private slots:
    void texts_data();
    void texts();
    void translated_data();
    void translated();
    void mark_data();
    void mark();
    void trayFollowsTheLastAttempt();
};

// The mark is expected where the station refused or could not be reached, whether for a
// registration or a withdrawal. A successful withdrawal and a missing station leave the user
// unregistered too, yet stay unmarked.
void TestRegistrationToolTip::texts_data()
{
    QTest::addColumn<RegistrationOutcome>("outcome");
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("marked");

    QTest::newRow("registered") << outcome(Result::Accepted, QStringLiteral("alice"))
                                << QStringLiteral("Registered at http://10.0.0.5:9100 for alice.")
                                << false;
    QTest::newRow("refused") << outcome(Result::Refused, QStringLiteral("alice"))
                             << QStringLiteral("Not registered: the print station "
                                               "http://10.0.0.5:9100 refused the registration "
                                               "for alice.")
                             << true;
    QTest::newRow("station unreachable")
        << outcome(Result::StationUnreachable, QStringLiteral("alice"))
        << QStringLiteral("Not registered: the print station http://10.0.0.5:9100 could not be "
                          "reached to register alice.")
        << true;
    QTest::newRow("withdrawn") << outcome(Result::Accepted, QString())
                               << QStringLiteral("Not registered: nobody is signed in. The "
                                                 "registration at http://10.0.0.5:9100 was "
                                                 "withdrawn.")
                               << false;
    QTest::newRow("withdrawal refused")
        << outcome(Result::Refused, QString())
        << QStringLiteral("Nobody is signed in, but the print station http://10.0.0.5:9100 "
                          "refused to withdraw the registration, which it may still hold.")
        << true;
    QTest::newRow("withdrawal unreachable")
        << outcome(Result::StationUnreachable, QString())
        << QStringLiteral("Nobody is signed in, but the print station http://10.0.0.5:9100 could "
                          "not be reached to withdraw the registration, which it may still hold.")
        << true;
    QTest::newRow("no station chosen")
        << outcome(Result::NoStationChosen, QStringLiteral("alice"), QString())
        << QStringLiteral("Not registered: no print station is chosen.") << false;
    QTest::newRow("no station, nobody signed in")
        << outcome(Result::NoStationChosen, QString(), QString())
        << QStringLiteral("Not registered: no print station is chosen.") << false;
    // Taken as they are: a placeholder in a value is not filled by the next one.
    QTest::newRow("placeholders in the values")
        << outcome(Result::Accepted, QStringLiteral("%1 %2"), QStringLiteral("http://a%2:9100"))
        << QStringLiteral("Registered at http://a%2:9100 for %1 %2.") << false;
}

void TestRegistrationToolTip::texts()
{
    QFETCH(RegistrationOutcome, outcome);
    QFETCH(QString, state);
    QFETCH(bool, marked);

    const RegistrationToolTip tip = registrationToolTip(outcome);
    QCOMPARE(tip.title, QStringLiteral("Talvik"));
    // The line with the time is owed by every outcome, also when no station was chosen, so the
    // rows hold just the first line.
    QCOMPARE(tip.text, state + QStringLiteral("\nLast attempt: 2027-01-04 09:05:07"));
    QCOMPARE(tip.marked, marked);
    // The single string puts the title on a line of its own above the text, three lines in all.
    QCOMPARE(singleToolTipText(tip), QStringLiteral("Talvik\n") + tip.text);
}

void TestRegistrationToolTip::translated_data()
{
    QTest::addColumn<RegistrationOutcome>("outcome");
    const struct
    {
        Result result;
        const char *name;
    } results[] = {{Result::Accepted, "accepted"},
                   {Result::Refused, "refused"},
                   {Result::StationUnreachable, "unreachable"}};
    for (const auto &result : results) {
        const QByteArray name(result.name);
        // The joined name is a temporary; Qt Test keeps its own copy of a row's name.
        QTest::newRow(name + " for a user") << outcome(result.result, QStringLiteral("alice"));
        QTest::newRow(name + " for nobody") << outcome(result.result, QString());
    }
    QTest::newRow("no station") << outcome(Result::NoStationChosen, QString(), QString());
}

// Every text has its words in the catalogue, with the values and the time in their places; the
// title stays "Talvik".
void TestRegistrationToolTip::translated()
{
    QFETCH(RegistrationOutcome, outcome);
    // Taken before the catalogue is installed, so it holds the source texts to compare with.
    const RegistrationToolTip english = registrationToolTip(outcome);

    QTranslator catalogue;
    QVERIFY(catalogue.load(QStringLiteral(TALVIK_BUILT_CATALOGUE)));
    QCoreApplication::installTranslator(&catalogue);
    const RegistrationToolTip chinese = registrationToolTip(outcome);
    // Removed before the first comparison, because a failing QCOMPARE leaves the function at once
    // and later rows need the source texts again.
    QCoreApplication::removeTranslator(&catalogue);

    QCOMPARE(chinese.title, QStringLiteral("Talvik"));
    const QStringList englishLines = english.text.split(QLatin1Char('\n'));
    const QStringList chineseLines = chinese.text.split(QLatin1Char('\n'));
    // Checked before the loop, which reads both lines by index.
    QCOMPARE(chineseLines.size(), 2);
    // Compared line by line, so one untranslated line shows even when the other is translated. The
    // time is the same in both languages, so the second line can differ only by its words.
    for (int i = 0; i < 2; ++i)
        QVERIFY2(chineseLines[i] != englishLines[i], qPrintable(chineseLines[i]));
    // An empty string is contained in any text, so rows without a user or station pass here with
    // no value to look for.
    QVERIFY(chineseLines[0].contains(outcome.station));
    QVERIFY(chineseLines[0].contains(outcome.user));
    QVERIFY(chineseLines[1].contains(QStringLiteral("2027-01-04 09:05:07")));
    QCOMPARE(chinese.marked, english.marked);
}

void TestRegistrationToolTip::mark_data()
{
    QTest::addColumn<int>("side");
    for (const int side : {16, 22, 64})
        QTest::newRow(QByteArray::number(side).constData()) << side;
}

// The badge covers the lower right corner; the rest of the printer shows as it is.
void TestRegistrationToolTip::mark()
{
    QFETCH(int, side);
    const QIcon icon = makeAppIcon();
    const QIcon marked = markedTrayIcon(icon);
    // An icon with a theme name can be looked up by that name instead of drawn from its pixels,
    // which would lose the badge.
    QVERIFY(marked.name().isEmpty());
    QCOMPARE(marked.availableSizes(), icon.availableSizes());

    // Both images get one format, so that pixels compare by colour and not by how each pixmap was
    // stored.
    const QImage plain = icon.pixmap(side, side).toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage badged =
        marked.pixmap(side, side).toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(badged.size(), QSize(side, side));
    // For side 22 this is 11 by 11 pixels from (11, 11), ending at 21. Subtracting the half from
    // the side reaches the edge for odd sides too.
    const QRect lowerRight(side / 2, side / 2, side - side / 2, side - side / 2);
    QCOMPARE(redPixels(plain, plain.rect()), 0);
    // More than a twentieth of the whole icon has to be red: over 12 pixels at side 16, 24 at 22
    // and 204 at 64.
    QVERIFY2(redPixels(badged, lowerRight) > side * side / 20,
             qPrintable(QString::number(redPixels(badged, lowerRight))));
    // One pixel short of the half: at side 22 it covers 0 to 9, while the lower right starts at
    // 11. Row and column 10 are left free for the badge's smoothed edge.
    const QRect upperLeft(0, 0, side / 2 - 1, side / 2 - 1);
    QCOMPARE(badged.copy(upperLeft), plain.copy(upperLeft));
}

// Qt's icon carries the whole tooltip and the mark of the last attempt, and loses the mark
// with the next success.
void TestRegistrationToolTip::trayFollowsTheLastAttempt()
{
    const QIcon icon = makeAppIcon();
    // Declared before the DesktopTray that works on it through a pointer, and so destroyed after
    // it.
    QSystemTrayIcon trayIcon(icon);
    trayIcon.setToolTip(QStringLiteral("Talvik"));
    DesktopTray tray(&trayIcon);
    const int side = 22;
    const QRect all(0, 0, side, side);
    // Asks the tray icon for its current icon on each call, so the same lambda serves before and
    // after every step.
    auto shownRed = [&] {
        return redPixels(
            trayIcon.icon().pixmap(side, side).toImage().convertToFormat(QImage::Format_ARGB32),
            all);
    };
    QCOMPARE(shownRed(), 0);

    // One tray goes through all steps in order, so each starts from what the last one left: a mark
    // that stays over two failures, is cleared by a withdrawal, comes back and is cleared again.
    // The last step has to be unmarked for the name check after the loop.
    const struct
    {
        RegistrationOutcome outcome;
        bool marked;
    } steps[] = {
        {outcome(Result::Accepted, QStringLiteral("alice")), false},
        {outcome(Result::Refused, QStringLiteral("alice")), true},
        {outcome(Result::StationUnreachable, QStringLiteral("alice")), true},
        {outcome(Result::Accepted, QString()), false},
        {outcome(Result::StationUnreachable, QString()), true},
        {outcome(Result::Accepted, QStringLiteral("alice")), false},
    };
    for (const auto &step : steps) {
        tray.showRegistration(step.outcome);
        QCOMPARE(trayIcon.toolTip(), singleToolTipText(registrationToolTip(step.outcome)));
        QCOMPARE(shownRed() > 0, step.marked);
    }
    // Unmarked, the icon is the one given, name and all.
    QCOMPARE(trayIcon.icon().name(), icon.name());
}

// Creates the application object that pixmaps and the tray icon need before any test runs.
QTEST_MAIN(TestRegistrationToolTip)
#include "tst_registrationtooltip.moc"
