// SPDX-License-Identifier: GPL-3.0-or-later
// A settings file written by one flavour of the client (Qt 5 or Qt 6) is read by the other with
// every value unchanged. tests/data/settings holds files the builds really wrote, with the same
// values: the Qt 5 client as released (no codec: what is not ASCII escaped), and the Qt 6 one
// (UTF-8), which the Qt 5 build now writes byte for byte as well.
#include "core/settingskeys.h"
#include "core/settingsstore.h"
#include "support/settingsfile.h"

#include <QFile>
#include <QtTest>

namespace {

SettingsValues writtenValues()
{
    SettingsValues values;
    values.targetPrinter = QStringLiteral("https://print-1:8077");
    values.currentUser = QString::fromUtf8("\xe5\xbc\xa0\xe4\xb8\x89 M\xc3\xbcller");
    // empty, but present
    values.serverUrl = QString();
    values.directInfo =
        QString::fromUtf8("{\"brand\":\"HP \\\"Lab\\\"\",\"deviceName\":\"C:\\\\queue"
                          "\\\\\xe6\x89\x93\xe5\x8d\xb0\",\"ip\":\"10.0.0.7\"}");
    return values;
}

QByteArray dataFile(const QString &name)
{
    QFile file(QStringLiteral(TALVIK_TEST_DATA_DIR "/settings/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestSettingsFlavours : public QObject
{
    Q_OBJECT

private slots:
    void readsEitherFlavoursFile_data();
    void readsEitherFlavoursFile();
    void writesWhatTheOtherReads();
};

void TestSettingsFlavours::readsEitherFlavoursFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("Qt 5, escaped") << QStringLiteral("written-by-qt5-escaped.ini");
    QTest::newRow("Qt 6, UTF-8") << QStringLiteral("written-by-qt6.ini");
}

void TestSettingsFlavours::readsEitherFlavoursFile()
{
    QFETCH(QString, file);
    const QByteArray bytes = dataFile(file);
    QVERIFY(!bytes.isEmpty());
    SettingsFile settings;
    QVERIFY(settings.isValid());
    QFile target(settings.expectedPath());
    QVERIFY(target.open(QIODevice::WriteOnly) && target.write(bytes) == bytes.size());
    target.close();

    const SettingsRead read = settings.settings().read();
    QCOMPARE(read.userFile.state, SettingsFileStatus::Read);
    const SettingsValues expected = writtenValues();
    QCOMPARE(read.values.targetPrinter, expected.targetPrinter);
    QCOMPARE(read.values.currentUser, expected.currentUser);
    QCOMPARE(read.values.serverUrl, expected.serverUrl);
    QCOMPARE(read.values.directInfo, expected.directInfo);
}

void TestSettingsFlavours::writesWhatTheOtherReads()
{
    SettingsFile settings;
    QVERIFY(settings.isValid());
    QCOMPARE(settings.settings().write(writtenValues(),
                                       {TARGET_PRINTER, CURRENT_USER, SERVER_URL, DIRECT_INFO}),
             QString());
    QCOMPARE(settings.bytes(), dataFile(QStringLiteral("written-by-qt6.ini")));
}

QTEST_GUILESS_MAIN(TestSettingsFlavours)
#include "tst_settingsflavours.moc"
