// SPDX-License-Identifier: GPL-3.0-or-later
#include "applicationidentity.h"

#include <QCoreApplication>
#include <QIcon>
#include <QPixmap>
#include <QTest>

// Last: it redefines qApp, which QtTest's inline functions use.
#include <DApplication>

// The names the program gives itself before anything else runs; they name its settings
// locations for Qt and DTK and show in the desktop's about and notification texts.
class TestApplicationIdentity : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void identity_data();
    void identity();
    void productIconIsTheOneGiven();

private:
    Dtk::Widget::DApplication *m_app = nullptr;
    QIcon m_icon;
};

void TestApplicationIdentity::initTestCase()
{
    m_app = qobject_cast<Dtk::Widget::DApplication *>(QCoreApplication::instance());
    QVERIFY(m_app);
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::darkBlue);
    m_icon = QIcon(pixmap);
    applyApplicationIdentity(*m_app, m_icon);
}

void TestApplicationIdentity::identity_data()
{
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");

    QTest::newRow("organisation") << QCoreApplication::organizationName()
                                  << QStringLiteral("Morvex");
    QTest::newRow("organisation domain")
        << QCoreApplication::organizationDomain() << QStringLiteral("morvex.example");
    QTest::newRow("application") << QCoreApplication::applicationName() << QStringLiteral("Talvik");
    QTest::newRow("version") << QCoreApplication::applicationVersion() << QStringLiteral("6.0");
    QTest::newRow("product") << m_app->productName() << QStringLiteral("Talvik UOS Client");
    QTest::newRow("description") << m_app->applicationDescription()
                                 << QStringLiteral("Client for Talvik Print System.");
}

void TestApplicationIdentity::identity()
{
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    QCOMPARE(actual, expected);
}

void TestApplicationIdentity::productIconIsTheOneGiven()
{
    QCOMPARE(m_app->productIcon().cacheKey(), m_icon.cacheKey());
}

int main(int argc, char *argv[])
{
    Dtk::Widget::DApplication app(argc, argv);
    TestApplicationIdentity test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_applicationidentity.moc"
