// SPDX-License-Identifier: GPL-3.0-or-later
// Answering the next modal dialog from inside its exec(), the one way every test does it.
#pragma once

#include "support/testtime.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QLineEdit>
#include <QString>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

struct ModalWatch
{
    bool answered = false;
    bool stopped = false;
    bool ended = false; // the polling is over: no timer of it is left

    explicit operator bool() const { return answered; }
};

// Runs the action on the next modal dialog of type T once it is up; polls because a dialog
// may first run a network query before its exec() starts. The watch tells whether it ran.
template<typename T = QDialog>
std::shared_ptr<ModalWatch> whenModal(std::function<void(T *)> action, int timeoutMs = 15000)
{
    auto watch = std::make_shared<ModalWatch>();
    auto waited = std::make_shared<int>(0);
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [=]() {
        if (watch->stopped) {
            watch->ended = true;
            *poll = nullptr; // breaks the cycle of the shared function
            return;
        }
        if (auto *dialog = dynamic_cast<T *>(QApplication::activeModalWidget())) {
            watch->answered = true;
            action(dialog);
            watch->ended = true;
            *poll = nullptr;
            return;
        }
        *waited += 10;
        if (*waited > TestTime::scaled(timeoutMs)) {
            qWarning("no modal dialog of the expected type came up");
            watch->ended = true;
            *poll = nullptr;
            return;
        }
        QTimer::singleShot(10, [poll]() {
            if (*poll)
                (*poll)();
        });
    };
    QTimer::singleShot(0, [poll]() {
        if (*poll)
            (*poll)();
    });
    return watch;
}

// Rejects a modal dialog of type T that comes up while it lives, so that a dialog nobody
// expects fails the test instead of hanging it.
template<typename T> class RejectUnexpected
{
public:
    RejectUnexpected()
        : m_watch(whenModal<T>([](T *dialog) { dialog->reject(); }, 1000 * 1000 * 1000))
    {
    }
    // Waits for the polling to notice, so that no timer of it outlives the test.
    ~RejectUnexpected()
    {
        m_watch->stopped = true;
        if (!QTest::qWaitFor([this] { return m_watch->ended; }, TestTime::scaled(1000)))
            qWarning("the watch for an unexpected dialog did not end");
    }

    bool happened() const { return m_watch->answered; }

private:
    std::shared_ptr<ModalWatch> m_watch;
};

// Fills the next modal user dialog (name, password) and accepts it.
inline std::shared_ptr<ModalWatch> answerUserDialog(const QString &username,
                                                    const QString &password)
{
    return whenModal<QDialog>([=](QDialog *dialog) {
        for (QLineEdit *edit : dialog->findChildren<QLineEdit *>())
            edit->setText(edit->echoMode() == QLineEdit::Password ? password : username);
        dialog->accept();
    });
}

// Accepts the next modal dialog as it stands.
inline std::shared_ptr<ModalWatch> acceptNextDialog()
{
    return whenModal<QDialog>([](QDialog *dialog) { dialog->accept(); });
}

// After quit() every later local loop returns at once; the application's own exec() clears
// that, so the next test starts with working loops again.
inline void recoverFromQuit()
{
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
}
