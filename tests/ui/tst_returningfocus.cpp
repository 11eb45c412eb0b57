// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/dialogtesting.h"
#include "support/testtime.h"
#include "ui/windows/returningfocus.h"

#include <DApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QStyleFactory>
#include <QVBoxLayout>
#include <QtTest>

// A dialog that went to the back while one of its widgets had the focus has it there again
// when it comes to the front, under DTK's application object, which moves the focus of a
// reactivated window to the window itself when that widget takes focus by Tab only.
class TestReturningFocus : public QObject
{
    Q_OBJECT

private slots:
    void backToTheFront_data();
    void backToTheFront();
    void backByAClickOnAnotherField();
    void onlyOntoAWidgetThatCanTakeIt_data();
    void onlyOntoAWidgetThatCanTakeIt();
};

namespace {

// Two fields and a check box, like a form row; the box takes the focus by Tab only, as the
// Deepin style makes it.
struct Form
{
    QDialog dialog;
    QLineEdit *field = new QLineEdit;
    QLineEdit *otherField = new QLineEdit;
    QCheckBox *box = new QCheckBox;

    Form()
    {
        auto *layout = new QVBoxLayout(&dialog);
        layout->addWidget(field);
        layout->addWidget(otherField);
        layout->addWidget(box);
        box->setFocusPolicy(Qt::TabFocus);
    }
};

} // namespace

void TestReturningFocus::backToTheFront_data()
{
    QTest::addColumn<bool>("onBox");
    QTest::newRow("check box") << true;
    QTest::newRow("line edit") << false;
}

void TestReturningFocus::backToTheFront()
{
    QFETCH(bool, onBox);
    ReturningFocus returning;
    QCoreApplication::instance()->installEventFilter(&returning);

    Form form;
    form.dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&form.dialog, TestTime::scaled(5000)));
    QWidget *had = onBox ? static_cast<QWidget *>(form.box) : form.field;
    had->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), had);

    {
        QDialog front;
        front.show();
        front.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&front, TestTime::scaled(5000)));
    }
    form.dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form.dialog, TestTime::scaled(5000)));
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), had, TestTime::scaled(5000));
    QCoreApplication::instance()->removeEventFilter(&returning);
}

// Brought to the front by a click into another of its fields: the focus, and what is typed next,
// stay where the user clicked, not in the field that had the focus when the dialog went back.
void TestReturningFocus::backByAClickOnAnotherField()
{
    ReturningFocus returning;
    QCoreApplication::instance()->installEventFilter(&returning);

    Form form;
    form.dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&form.dialog, TestTime::scaled(5000)));
    form.field->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), form.field);
    {
        QDialog front;
        front.show();
        front.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&front, TestTime::scaled(5000)));
    }
    // As a window manager does it: the press comes with the activation.
    form.dialog.activateWindow();
    QTest::mouseClick(form.otherField, Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowActive(&form.dialog, TestTime::scaled(5000)));
    // Past every timer the activation started.
    QTest::qWait(50);
    QCOMPARE(QApplication::focusWidget(), form.otherField);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("typed"));
    QCOMPARE(form.otherField->text(), QStringLiteral("typed"));
    QCOMPARE(form.field->text(), QString());
    QCoreApplication::instance()->removeEventFilter(&returning);
}

void TestReturningFocus::onlyOntoAWidgetThatCanTakeIt_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("returns");
    QTest::newRow("unchanged") << QString() << true;
    QTest::newRow("hidden") << "hide" << false;
    QTest::newRow("disabled") << "disable" << false;
    QTest::newRow("no focus") << "no focus" << false;
    QTest::newRow("the window itself") << "window" << false;
    QTest::newRow("none") << "none" << false;
}

void TestReturningFocus::onlyOntoAWidgetThatCanTakeIt()
{
    QFETCH(QString, change);
    QFETCH(bool, returns);
    Form form;
    form.dialog.show();
    QWidget *previous = form.box;
    if (change == QStringLiteral("hide"))
        form.box->hide();
    else if (change == QStringLiteral("disable"))
        form.box->setEnabled(false);
    else if (change == QStringLiteral("no focus"))
        form.box->setFocusPolicy(Qt::NoFocus);
    else if (change == QStringLiteral("window"))
        previous = &form.dialog;
    else if (change == QStringLiteral("none"))
        previous = nullptr;
    QCOMPARE(shouldReturnFocus(&form.dialog, previous), returns);

    // Nor onto a widget of another window.
    Form other;
    QVERIFY(!shouldReturnFocus(&form.dialog, other.field));
}

int main(int argc, char *argv[])
{
    Dtk::Widget::DApplication app(argc, argv);
    TestReturningFocus test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_returningfocus.moc"
