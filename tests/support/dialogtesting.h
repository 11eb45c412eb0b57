// SPDX-License-Identifier: GPL-3.0-or-later
// Typing into the real dialogs, pressing their buttons, and checking the frame all forms share.
#pragma once

#include "support/modaldialogs.h"

#include <QBoxLayout>
#include <QDialog>
#include <QLabel>
#include <QLayoutItem>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTest>

// Types like keyClicks, also characters that have no key of their own.
inline void typeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        // Below 0x80 the Latin-1 byte is the character itself and has a key code to click.
        // Anything above, such as "Æ" (U+00C6), is sent as text with an unknown key.
        if (c.unicode() < 0x80)
            QTest::keyClick(widget, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Searches nested children too and returns the first exact match, or null. A mnemonic counts as
// text, so "&ok" is not found by "ok".
inline QPushButton *buttonWithText(QWidget *dialog, const QString &text)
{
    const auto buttons = dialog->findChildren<QPushButton *>();
    for (QPushButton *button : buttons) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// The ways a user ends a dialog.
enum class Answer
{
    Ok,
    Cancel,
    Escape,
    Close
};

inline void answer(QDialog *dialog, Answer how)
{
    switch (how) {
    case Answer::Ok:
        QTest::mouseClick(buttonWithText(dialog, QStringLiteral("ok")), Qt::LeftButton);
        break;
    case Answer::Cancel:
        QTest::mouseClick(buttonWithText(dialog, QStringLiteral("cancel")), Qt::LeftButton);
        break;
    // Sent to the dialog itself rather than to a focused child; QDialog turns Escape into a
    // reject.
    case Answer::Escape:
        QTest::keyClick(dialog, Qt::Key_Escape);
        break;
    case Answer::Close:
        dialog->close();
        break;
    }
}

// Row `row` of the dialog's main layout.
inline QBoxLayout *dialogRow(QDialog *dialog, int row)
{
    // The row must exist, since itemAt() gives null past the end. An item that is not a box layout
    // gives null.
    return qobject_cast<QBoxLayout *>(dialog->layout()->itemAt(row)->layout());
}

// The index counts every item of the row, stretches included; an item that holds no widget gives
// null.
inline QWidget *rowWidget(QDialog *dialog, int row, int index)
{
    return dialogRow(dialog, row)->itemAt(index)->widget();
}

// The frame every form dialog shares: vertical main layout (spacing 20, margins 10), one
// row per label (spacing 30, label 100 x 50 centred), then stretch + ok + cancel (spacing 20,
// buttons 100 wide, ok accepts, cancel rejects).
inline void verifyFormFrame(QDialog *dialog, const QString &title, const QStringList &labels)
{
    // A failed check returns from this helper only, so the calling test goes on unless it looks at
    // QTest::currentTestFailed().
    QCOMPARE(dialog->windowTitle(), title);
    auto *mainLayout = qobject_cast<QVBoxLayout *>(dialog->layout());
    QVERIFY(mainLayout);
    QCOMPARE(mainLayout->spacing(), 20);
    QCOMPARE(mainLayout->contentsMargins(), QMargins(10, 10, 10, 10));
    // The extra item is the button row: two labels make three items, with the buttons at index 2.
    QCOMPARE(mainLayout->count(), labels.size() + 1);

    for (int row = 0; row < labels.size(); ++row) {
        auto *rowLayout = qobject_cast<QHBoxLayout *>(dialogRow(dialog, row));
        QVERIFY(rowLayout);
        QCOMPARE(rowLayout->spacing(), 30);
        auto *label = qobject_cast<QLabel *>(rowLayout->itemAt(0)->widget());
        QVERIFY(label);
        QCOMPARE(label->text(), labels.at(row));
        // Equal minimum and maximum pin the size, so the layout cannot stretch the label.
        QCOMPARE(label->minimumSize(), QSize(100, 50));
        QCOMPARE(label->maximumSize(), QSize(100, 50));
        QCOMPARE(label->alignment(), Qt::AlignCenter);
        for (int i = 0; i < rowLayout->count(); ++i) {
            // Stretches and nested layouts have no widget and are skipped.
            if (QWidget *widget = rowLayout->itemAt(i)->widget())
                QCOMPARE(widget->parentWidget(), dialog);
        }
    }

    auto *buttonRow = qobject_cast<QHBoxLayout *>(dialogRow(dialog, labels.size()));
    QVERIFY(buttonRow);
    QCOMPARE(buttonRow->spacing(), 20);
    QCOMPARE(buttonRow->count(), 3);
    QVERIFY(buttonRow->itemAt(0)->spacerItem());
    auto *ok = qobject_cast<QPushButton *>(buttonRow->itemAt(1)->widget());
    auto *cancel = qobject_cast<QPushButton *>(buttonRow->itemAt(2)->widget());
    QVERIFY(ok && cancel);
    QCOMPARE(ok->text(), QStringLiteral("ok"));
    QCOMPARE(cancel->text(), QStringLiteral("cancel"));
    QCOMPARE(ok->minimumWidth(), 100);
    QCOMPARE(ok->maximumWidth(), 100);
    QCOMPARE(cancel->minimumWidth(), 100);
    QCOMPARE(cancel->maximumWidth(), 100);
    QCOMPARE(ok->parentWidget(), dialog);
    // Passes as soon as either width or height can vary.
    QCOMPARE(dialog->minimumSize() == dialog->maximumSize(), false); // not a fixed size
}

// A private-network IPv4 address (10/8, 172.16/12, 192.168/16).
inline bool isPrivateIpv4(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    // Empty parts are kept by split(), so "10.0.0.1." has five and fails here.
    if (parts.size() != 4)
        return false;
    int octets[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        octets[i] = parts.at(i).toInt(&ok);
        // Converting back refuses other spellings of a number: "010" parses as 10 but does not
        // equal "10".
        if (!ok || octets[i] < 0 || octets[i] > 255 || parts.at(i) != QString::number(octets[i]))
            return false;
    }
    return octets[0] == 10 || (octets[0] == 172 && octets[1] >= 16 && octets[1] <= 31) ||
           (octets[0] == 192 && octets[1] == 168);
}
