// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/testtime.h"
#include "ui/dialogs/prefdialog.h"
#include "ui/dialogs/printerdialog.h"
#include "ui/dialogs/userdialog.h"
#include "ui/windows/dialogplacement.h"

#include <QApplication>
#include <QDialog>
#include <QPoint>
#include <QScreen>
#include <QWindow>
#include <QtTest>
#include <functional>
#include <memory>

using DialogMaker = std::function<QDialog *()>;
Q_DECLARE_METATYPE(DialogMaker)

// The reused dialogs open again where they were when they closed. The window manager moves a
// window without QWidget::move (the first placement, the user dragging its title bar); that is
// what windowHandle()->setFramePosition() stands in for here.
class TestDialogPlacement : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void reopensWhereItWas_data();
    void reopensWhereItWas();
    void firstOpeningIsCentred();
    void minimisedAndRestored_data();
    void minimisedAndRestored();

private:
    DialogPlacement m_placement;
};

void TestDialogPlacement::initTestCase()
{
    qApp->installEventFilter(&m_placement);
}

static void dialogs()
{
    QTest::addColumn<DialogMaker>("make");
    QTest::newRow("sign-in") << DialogMaker([] { return new UserDialog; });
    QTest::newRow("preference") << DialogMaker([] { return new PrefDialog; });
    QTest::newRow("printer") << DialogMaker([] { return new PrinterDialog; });
}

void TestDialogPlacement::reopensWhereItWas_data()
{
    dialogs();
}

void TestDialogPlacement::reopensWhereItWas()
{
    QFETCH(DialogMaker, make);
    std::unique_ptr<QDialog> dialog(make());
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get(), TestTime::scaled(5000)));

    const QPoint movedTo(37, 61);
    dialog->windowHandle()->setFramePosition(movedTo);
    QTRY_COMPARE_WITH_TIMEOUT(dialog->pos(), movedTo, TestTime::scaled(5000));
    dialog->reject();
    QVERIFY(!dialog->isVisible());

    for (int opening = 2; opening <= 3; ++opening) {
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get(), TestTime::scaled(5000)));
        QCOMPARE(dialog->pos(), movedTo);
        QCOMPARE(dialog->windowHandle()->framePosition(), movedTo);
        dialog->accept();
    }
}

// Nothing to go back to yet: Qt's own placement stays.
void TestDialogPlacement::firstOpeningIsCentred()
{
    UserDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, TestTime::scaled(5000)));
    const QRect screen = dialog.screen()->availableGeometry();
    QVERIFY2(qAbs(dialog.frameGeometry().center().x() - screen.center().x()) <= 20,
             qPrintable(QStringLiteral("opened at %1,%2")
                            .arg(dialog.frameGeometry().x())
                            .arg(dialog.frameGeometry().y())));
}

void TestDialogPlacement::minimisedAndRestored_data()
{
    dialogs();
}

// Minimised and restored, a dialog is unmapped and mapped by the window manager, not closed
// and opened: the placement takes no hand in it. Where the dialog is meanwhile (the window
// manager hands an unmapped window back, the program moves it) stands, and closing it later
// keeps that place for the next opening.
void TestDialogPlacement::minimisedAndRestored()
{
    QFETCH(DialogMaker, make);
    std::unique_ptr<QDialog> dialog(make());
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get(), TestTime::scaled(5000)));
    const QPoint draggedTo(37, 61);
    dialog->windowHandle()->setFramePosition(draggedTo);
    QTRY_COMPARE_WITH_TIMEOUT(dialog->pos(), draggedTo, TestTime::scaled(5000));

    dialog->showMinimized();
    QTRY_VERIFY_WITH_TIMEOUT(dialog->isMinimized(), TestTime::scaled(5000));
    const QPoint meanwhile(90, 45);
    dialog->move(meanwhile);
    dialog->showNormal();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isMinimized(), TestTime::scaled(5000));
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get(), TestTime::scaled(5000)));
    QCOMPARE(dialog->pos(), meanwhile);

    dialog->reject();
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get(), TestTime::scaled(5000)));
    QCOMPARE(dialog->pos(), meanwhile);
    dialog->reject();
}

QTEST_MAIN(TestDialogPlacement)
#include "tst_dialogplacement.moc"
