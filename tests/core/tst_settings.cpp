// SPDX-License-Identifier: GPL-3.0-or-later
#include "settingskeys.h"
#include "settingsstore.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void pathFromUser_data();
    void pathFromUser();
    void freshAccountReadsEmpty();
    void valuesRoundTrip_data();
    void valuesRoundTrip();
    void emptyValueKeepsKey();
    void laterObjectSeesUnsavedWrite();
    void fourValuesByKey();

private:
    QString pointUserAtTempDir();

    QScopedPointer<QTemporaryDir> m_dir;
    QByteArray m_savedUser;
    bool m_hadUser = false;
};

void TestSettings::init()
{
    m_hadUser = qEnvironmentVariableIsSet("USER");
    m_savedUser = qgetenv("USER");
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

void TestSettings::cleanup()
{
    if (m_hadUser)
        qputenv("USER", m_savedUser);
    else
        qunsetenv("USER");
}

// "/home/" + USER resolves into the temporary directory.
QString TestSettings::pointUserAtTempDir()
{
    qputenv("USER", (QStringLiteral("../") + m_dir->path().mid(1)).toUtf8());
    return m_dir->path() + QStringLiteral("/.config/talvikclient.ini");
}

void TestSettings::pathFromUser_data()
{
    QTest::addColumn<bool>("set");
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QString>("path");
    QTest::newRow("plain") << true << QByteArray("alice")
                           << QStringLiteral("/home/alice/.config/talvikclient.ini");
    QTest::newRow("utf-8") << true << QByteArray("j\xc3\xbcrgen")
                           << QString::fromUtf8("/home/j\xc3\xbcrgen/.config/talvikclient.ini");
    QTest::newRow("empty") << true << QByteArray()
                           << QStringLiteral("/home//.config/talvikclient.ini");
    QTest::newRow("unset") << false << QByteArray()
                           << QStringLiteral("/home//.config/talvikclient.ini");
}

void TestSettings::pathFromUser()
{
    QFETCH(bool, set);
    QFETCH(QByteArray, user);
    QFETCH(QString, path);
    if (set)
        qputenv("USER", user);
    else
        qunsetenv("USER");
    // HOME plays no part.
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", "/elsewhere");
    QCOMPARE(settingsFilePath(), path);
    qputenv("HOME", home);
}

void TestSettings::freshAccountReadsEmpty()
{
    const QString file = pointUserAtTempDir();
    QCOMPARE(QDir::cleanPath(settingsFilePath()), file);
    {
        QSettings settings(settingsFilePath(), QSettings::IniFormat);
        const SettingsValues values = readSettingsValues(settings);
        QCOMPARE(values.targetPrinter, QString());
        QCOMPARE(values.currentUser, QString());
        QCOMPARE(values.serverUrl, QString());
        QCOMPARE(values.directInfo, QString());
    }
    QVERIFY(!QFile::exists(file));
    {
        QSettings settings(settingsFilePath(), QSettings::IniFormat);
        writeSettingsValue(settings, CURRENT_USER, QStringLiteral("alice"));
    }
    QVERIFY(QFile::exists(file));
}

void TestSettings::valuesRoundTrip_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("direct info json")
        << DIRECT_INFO
        << QStringLiteral("{\"brand\":\"HP, Inc.\",\"deviceName\":\"a;b=c\",\"ip\":\"10.0.0.7\"}");
    QTest::newRow("non-ascii user")
        << CURRENT_USER << QString::fromUtf8("\xe5\xbc\xa0\xe4\xb8\x89 M\xc3\xbcller");
    QTest::newRow("target printer") << TARGET_PRINTER << QStringLiteral("https://print-1:8077");
    QTest::newRow("list-like text") << SERVER_URL << QStringLiteral("a, b, c");
    QTest::newRow("spaces kept") << SERVER_URL << QStringLiteral("  http://x  ");
}

void TestSettings::valuesRoundTrip()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    pointUserAtTempDir();
    {
        QSettings settings(settingsFilePath(), QSettings::IniFormat);
        writeSettingsValue(settings, key, value);
    }
    QSettings settings(settingsFilePath(), QSettings::IniFormat);
    QCOMPARE(readSettingsValue(settings, key), value);
}

void TestSettings::emptyValueKeepsKey()
{
    const QString file = pointUserAtTempDir();
    {
        QSettings settings(settingsFilePath(), QSettings::IniFormat);
        writeSettingsValue(settings, SERVER_URL, QStringLiteral("http://print"));
        writeSettingsValue(settings, SERVER_URL, QString());
    }
    QSettings settings(file, QSettings::IniFormat);
    QVERIFY(settings.contains(SERVER_URL));
    QCOMPARE(readSettingsValue(settings, SERVER_URL), QString());
}

void TestSettings::laterObjectSeesUnsavedWrite()
{
    const QString file = pointUserAtTempDir();
    QSettings main(settingsFilePath(), QSettings::IniFormat);
    writeSettingsValue(main, SERVER_URL, QStringLiteral("http://new-server"));
    {
        QSettings later(settingsFilePath(), QSettings::IniFormat);
        QCOMPARE(readSettingsValue(later, SERVER_URL), QStringLiteral("http://new-server"));
    }
}

void TestSettings::fourValuesByKey()
{
    const QString file = pointUserAtTempDir();
    QDir().mkpath(QFileInfo(file).path());
    QFile ini(file);
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[General]\n"
              "direct_info=d\n"
              "server_url=s\n"
              "current_user=u\n"
              "target_printer=t\n"
              "other=x\n");
    ini.close();

    QSettings settings(settingsFilePath(), QSettings::IniFormat);
    const SettingsValues values = readSettingsValues(settings);
    QCOMPARE(values.targetPrinter, QStringLiteral("t"));
    QCOMPARE(values.currentUser, QStringLiteral("u"));
    QCOMPARE(values.serverUrl, QStringLiteral("s"));
    QCOMPARE(values.directInfo, QStringLiteral("d"));
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
