// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/settingsfile.h"
#include "support/testtime.h"
#include "ui/dialogs/prefdialog.h"
#include "ui/dialogs/printerdialog.h"
#include "ui/dialogs/printerdirectdialog.h"
#include "ui/dialogs/userdialog.h"
#include "ui/windows/applicationidentity.h"

#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QTest>
#include <QWindow>
#include <functional>
#include <memory>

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
    void everyDialogCarriesTheIcon_data();
    void everyDialogCarriesTheIcon();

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
    // The installed desktop entry's name, and so the app id on Wayland.
    QTest::newRow("desktop file") << QGuiApplication::desktopFileName()
                                  << QStringLiteral("talvik-client");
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

using DialogMaker = std::function<QDialog *()>;
Q_DECLARE_METATYPE(DialogMaker)

void TestApplicationIdentity::everyDialogCarriesTheIcon_data()
{
    QTest::addColumn<DialogMaker>("make");

    QTest::newRow("preference") << DialogMaker([] { return new PrefDialog; });
    QTest::newRow("sign-in") << DialogMaker([] { return new UserDialog; });
    QTest::newRow("printer") << DialogMaker([] { return new PrinterDialog; });
    // Made anew for each choice; with no settings file its device query fails at once.
    QTest::newRow("device list") << DialogMaker([] { return new PrinterDirectDialog; });
}

// The window manager's title bar and task list show the window's icon: the printer, not a
// generic one.
void TestApplicationIdentity::everyDialogCarriesTheIcon()
{
    QFETCH(DialogMaker, make);
    // No settings file where the dialogs look for one.
    const QByteArray oldUser = qgetenv("USER");
    std::unique_ptr<QDialog> dialog;
    {
        SettingsFile none;
        QVERIFY(none.isValid());
        dialog.reset(make());
    }
    qputenv("USER", oldUser);

    QCOMPARE(dialog->windowIcon().cacheKey(), m_icon.cacheKey());
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get(), TestTime::scaled(5000)));
    QVERIFY(dialog->windowHandle());
    QCOMPARE(dialog->windowHandle()->icon().cacheKey(), m_icon.cacheKey());
}

int main(int argc, char *argv[])
{
    Dtk::Widget::DApplication app(argc, argv);
    TestApplicationIdentity test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_applicationidentity.moc"
