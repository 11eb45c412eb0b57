// SPDX-License-Identifier: GPL-3.0-or-later
// DTK's DConfig header makes QStrings of C strings, which the project's flags forbid: before
// any Qt header, the flag is lifted for this file.
#undef QT_NO_CAST_FROM_ASCII
#include <QtGlobal>
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
#include <DConfig>
#endif

#include "support/privatebus.h"
#include "ui/process/dtkconfigbackend.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTest>
#include <memory>

// Where DTK reads its preferences from, asked before the application object: the system bus
// of this test is one that does not exist (as in a build root or a desktop without Deepin's
// configuration manager); the manager's presence is asked of buses of the test's own.
class TestDtkConfigBackend : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void configManagerOnBus_data();
    void configManagerOnBus();
    void fileBackendWithoutManager();
    void usersChoiceStays();
};

void TestDtkConfigBackend::init()
{
    qunsetenv("DSG_DCONFIG_BACKEND_TYPE");
}

void TestDtkConfigBackend::configManagerOnBus_data()
{
    QTest::addColumn<bool>("activatable");
    QTest::addColumn<QString>("owned");
    QTest::addColumn<bool>("expected");

    const QString manager = QStringLiteral("org.desktopspec.ConfigManager");
    QTest::newRow("absent") << false << QString() << false;
    QTest::newRow("another service only")
        << false << QStringLiteral("org.desktopspec.Other") << false;
    QTest::newRow("started on demand") << true << QString() << true;
    QTest::newRow("running") << false << manager << true;
}

void TestDtkConfigBackend::configManagerOnBus()
{
    QFETCH(bool, activatable);
    QFETCH(QString, owned);
    QFETCH(bool, expected);

    QMap<QString, QString> services;
    if (activatable)
        services.insert(QStringLiteral("org.desktopspec.ConfigManager"),
                        QStringLiteral("/bin/false"));
    PrivateBus bus(services);
    QVERIFY(bus.isValid());
    if (!owned.isEmpty()) {
        QDBusConnection owner = bus.connect(QStringLiteral("owner"));
        QVERIFY(owner.registerService(owned));
    }
    QCOMPARE(::configManagerOnBus(bus.connect(QStringLiteral("asker"))), expected);
}

void TestDtkConfigBackend::fileBackendWithoutManager()
{
    QVERIFY(!QDBusConnection::systemBus().isConnected());
    chooseDtkConfigBackend();
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    QCOMPARE(qgetenv("DSG_DCONFIG_BACKEND_TYPE"), QByteArray("FileBackend"));
    // What DTK 6 itself makes at start, and warns of when it is invalid.
    const std::unique_ptr<Dtk::Core::DConfig> config(
        Dtk::Core::DConfig::createGeneric(QStringLiteral("org.deepin.dtk.preference")));
    QVERIFY(config->isValid());
#else
    // DTK 5 reads the files by itself; the environment stays as it was.
    QVERIFY(!qEnvironmentVariableIsSet("DSG_DCONFIG_BACKEND_TYPE"));
#endif
}

void TestDtkConfigBackend::usersChoiceStays()
{
    qputenv("DSG_DCONFIG_BACKEND_TYPE", QByteArrayLiteral("DBusBackend"));
    chooseDtkConfigBackend();
    QCOMPARE(qgetenv("DSG_DCONFIG_BACKEND_TYPE"), QByteArray("DBusBackend"));
}

QTEST_GUILESS_MAIN(TestDtkConfigBackend)
#include "tst_dtkconfigbackend.moc"
