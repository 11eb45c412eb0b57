// SPDX-License-Identifier: GPL-3.0-or-later
// Heap per sign-in: the user flow run again and again on one reused sign-in dialog, the
// password typed key by key as a user would, against a loopback server and print station.
//   signin_bench [count]
// Prints one "key value" line per figure. Runs offscreen unless QT_QPA_PLATFORM says else.
#include "core/settingsstore.h"
#include "support/fakeonlinestate.h"
#include "support/flowcontexttesting.h"
#include "support/loopbackhttppeer.h"
#include "ui/dialogs/userdialog.h"
#include "ui/flows/userflow.h"
#include "ui/notifications/notificationsink.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <malloc.h>
#include <sys/resource.h>

namespace {

class CountingSink : public NotificationSink
{
public:
    void showMessage(const QString &, const QString &text, int) override
    {
        welcomed += text == QStringLiteral("welcome") ? 1 : 0;
    }
    int welcomed = 0;
};

// Bytes handed out by malloc and not yet freed, large blocks that malloc maps on their own
// included: a history that keeps growing ends up in one of those.
qint64 heapInUseBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

// CPU time of the process so far, user and system, and its minor page faults.
struct Usage
{
    qint64 cpuUs;
    qint64 minorFaults;
};

Usage usageNow()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto us = [](const timeval &t) {
        return qint64(t.tv_sec) * 1000000 + t.tv_usec;
    };
    return {us(usage.ru_utime) + us(usage.ru_stime), qint64(usage.ru_minflt)};
}

void silent(QtMsgType, const QMessageLogContext &, const QString &) {}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 500;
    qInstallMessageHandler(silent);

    // The settings file in a scratch directory, reached through USER as the client does.
    QTemporaryDir home;
    qputenv("USER", QByteArray("../") + home.path().mid(1).toUtf8());
    SettingsStore settings(settingsFilePath(), QString());

    // The sign-in service and the print station in one, on a thread of its own; it keeps no
    // requests, which would grow the heap measured here.
    LoopbackHttpPeerThread peer([](LoopbackHttpPeer &service) {
        service.setRecording(false);
        service.setResponse(
            "/apis/core/checkuserpassword",
            CannedResponse::json("{\"code\":200,\"msg\":\"welcome\","
                                 "\"data\":{\"username\":\"alice\",\"token\":\"t\"}}"));
        service.setDefaultResponse(CannedResponse::json("{\"code\":\"200\"}"));
        service.listen();
    });
    const QString url = QStringLiteral("http://127.0.0.1:") + QString::number(peer.port());

    SettingsValues values;
    values.serverUrl = url;
    values.targetPrinter = url;
    FakeOnlineState online(true);
    CountingSink sink;
    QAction userAction;
    UserDialog dialog;
    FlowContext context = flowContextOn(values, settings, &online);
    context.notifications = &sink;
    context.menu.user = &userAction;
    const UserFlow flow(&dialog, context);

    // Types into the dialog as a user does, then presses "ok".
    auto answer = [&dialog](int round) {
        QTimer::singleShot(0, &dialog, [&dialog, round] {
            const QList<QLineEdit *> fields = dialog.findChildren<QLineEdit *>();
            for (QLineEdit *field : fields) {
                const bool password = field->echoMode() == QLineEdit::Password;
                field->selectAll();
                QTest::keyClicks(field, password ? QStringLiteral("pw-%1-secret").arg(round)
                                                 : QStringLiteral("alice"));
            }
            dialog.accept();
        });
    };
    auto signInOnce = [&](int round) {
        answer(round);
        flow();
    };

    for (int i = 0; i < 20; ++i)
        signInOnce(i);
    const qint64 heapWarm = heapInUseBytes();
    const Usage usageWarm = usageNow();
    qint64 heapAt100 = -1;
    for (int i = 0; i < count; ++i) {
        signInOnce(20 + i);
        if (i == 99)
            heapAt100 = heapInUseBytes();
    }
    const qint64 heapEnd = heapInUseBytes();
    const Usage usageEnd = usageNow();

    const int expected = 20 + count;
    std::printf("count %d\n", count);
    std::printf("failures %d\n", expected - sink.welcomed);
    std::printf("heap_warm_bytes %lld\n", static_cast<long long>(heapWarm));
    std::printf("heap_after_100_bytes %lld\n", static_cast<long long>(heapAt100));
    std::printf("heap_end_bytes %lld\n", static_cast<long long>(heapEnd));
    std::printf("heap_per_signin_bytes %lld\n",
                static_cast<long long>((heapEnd - heapWarm) / qMax(1, count)));
    std::printf("cpu_per_signin_us %lld\n",
                static_cast<long long>((usageEnd.cpuUs - usageWarm.cpuUs) / qMax(1, count)));
    std::printf(
        "minor_faults_per_signin %lld\n",
        static_cast<long long>((usageEnd.minorFaults - usageWarm.minorFaults) / qMax(1, count)));
    return values.currentUser == QStringLiteral("alice") ? 0 : 1;
}
