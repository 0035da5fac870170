#include "AnalyticsKit.h"
#include "AppDelegate.h"
#include "AppDelegateUi.h"
#include "DevService.h"
#include "InstanceLock.h"
#include "KeychainStore.h"
#include "PushKit.h"
#include "Reachability.h"
#include "SilentNameServer.h"
#include "SocialLoginKit.h"
#include "TestSupport.h"
#include "VRDDiskMonitor.h"
#include "VRDLog.h"
#include "VRDLogFileManager.h"
#include "VRDUserManager.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <functional>

#include <sqlite3.h>

#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef YSJ_HAVE_XCB
#include <xcb/xcb.h>
#endif

// While it lives, this process may open only so many more files than it holds now.
class FileLimit
{
public:
    explicit FileLimit(int more)
    {
        getrlimit(RLIMIT_NOFILE, &m_previous);
        const auto held = QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        rlimit lower = m_previous;
        lower.rlim_cur = rlim_t(held.size() + more);
        setrlimit(RLIMIT_NOFILE, &lower);
    }
    ~FileLimit() { setrlimit(RLIMIT_NOFILE, &m_previous); }

private:
    rlimit m_previous{};
};

// A peer of the socket, connected or waiting in its queue; -1 when the queue is full.
static int connectedPeer(const sockaddr_un &address)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// In a child of the test (only system calls from here): once told to, opens up to a thousand
// peers that say nothing, waiting briefly whenever the socket's queue is full, says when it is
// done and holds them until killed.
[[noreturn]] static void flood(const sockaddr_un &address, int go, int flooded)
{
    char byte;
    if (::read(go, &byte, 1) != 1)
        ::_exit(1);
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    for (int peers = 0; peers < 1000;) {
        if (connectedPeer(address) >= 0) {
            ++peers;
            continue;
        }
        if (errno == EMFILE || errno == ENFILE)
            break;
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec - start.tv_sec >= 3)
            break;
        const timespec pause{0, 1000000};
        ::nanosleep(&pause, nullptr);
    }
    if (::write(flooded, "f", 1) != 1)
        ::_exit(1);
    for (;;)
        ::pause();
}

class RecordingUi : public AppDelegateUi
{
public:
    QStringList calls;
    QStringList toasts;
    bool window = false;
    void makeKeyWindow() override
    {
        calls << "window";
        window = true;
    }
    bool hasWindow() const override { return window; }
    void checkAppGuideShow() override { calls << "guide"; }
    void appUpdate(const QVariantMap &answer) override { calls << "update:" + answer.value("update").toString(); }
    void showToast(const QString &text, double seconds) override
    {
        QCOMPARE(seconds, 1.0);
        toasts << text;
    }
};


// The client as a desktop session starts it, with the umask such a session usually has. With
// a screenshot file it saves its window once the launch has settled and ends.
static void startClient(QProcess &client, const DevService &service, const QString &home, const QString &scratch,
                        const QString &screenshot, const QString &userHome = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("YSJ_HOME", home);
    if (!userHome.isEmpty())
        env.insert("HOME", userHome);
    if (!screenshot.isEmpty())
        env.insert("YSJ_SCREENSHOT", screenshot);
    env.insert("YSJ_NETWORK_STATUS", "2");
    env.insert("XDG_DATA_HOME", scratch + "/data");
    env.insert("XDG_CACHE_HOME", scratch + "/cache");
    for (const char *name : {"YSJ_HOSTS_AUTH", "YSJ_HOSTS_API", "YSJ_HOSTS_WEB", "YSJ_HOSTS_FORM"})
        env.insert(name, service.baseUrl());
    client.setProcessEnvironment(env);
    client.setStandardOutputFile(QProcess::nullDevice());
    const mode_t previous = ::umask(022);
    client.start(QString::fromUtf8(YSJ_CLIENT_BINARY), {});
    ::umask(previous);
}

// Waits for the client's end (the service answers on this thread). Returns its exit code, -1 on
// a crash.
static int finished(QProcess &client)
{
    if (!client.waitForStarted(10000))
        return -3;
    if (!QTest::qWaitFor([&client] { return client.state() == QProcess::NotRunning; }, 120000)) {
        client.kill();
        client.waitForFinished();
        return -4;
    }
    return client.exitStatus() == QProcess::NormalExit ? client.exitCode() : -1;
}

// Runs the client in the home until it has settled and saved its window.
static int runClient(const QString &home, const QString &scratch, QByteArray *errors = nullptr,
                     const QString &userHome = {})
{
    DevService service;
    if (!service.start())
        return -2;
    QProcess client;
    if (!errors)
        client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    startClient(client, service, home, scratch, scratch + "/window.png", userHome);
    const int code = finished(client);
    if (errors)
        *errors = client.readAllStandardError();
    return code;
}

#ifdef YSJ_HAVE_XCB
// A display of its own (Xvfb) for the life of the object; `number` is -1 when none started.
struct OwnDisplay
{
    QProcess xvfb;
    int number = -1;
    OwnDisplay()
    {
        const QString program = QStandardPaths::findExecutable("Xvfb");
        if (program.isEmpty())
            return;
        // The server picks a free display itself and names it on its output: two runs side by
        // side never meet on one display. Without a reset when the last client leaves, the
        // probe below cannot make it refuse the next one for a moment.
        xvfb.start(program, {"-displayfd", "1", "-noreset", "-nolisten", "tcp", "-screen", "0", "800x800x24"});
        if (QTest::qWaitFor([this] { return xvfb.canReadLine() || xvfb.state() == QProcess::NotRunning; }, 60000)
            && xvfb.canReadLine()) {
            bool ok = false;
            const int n = xvfb.readLine().trimmed().toInt(&ok);
            // Taken once a client gets through: a loaded machine may be slow to let one in.
            const QByteArray name = ":" + QByteArray::number(n);
            if (ok && QTest::qWaitFor([&name] {
                    xcb_connection_t *c = xcb_connect(name.constData(), nullptr);
                    const bool through = !xcb_connection_has_error(c);
                    xcb_disconnect(c);
                    return through;
                }, 60000))
                number = n;
        }
    }
    ~OwnDisplay()
    {
        xvfb.terminate();
        if (!xvfb.waitForFinished(5000)) {
            xvfb.kill();
            xvfb.waitForFinished();
        }
    }
};

static xcb_atom_t internAtom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(qstrlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(r);
    return a;
}

// Runs `each` with every shown top-level window of the process on the display, as a window
// manager finds them. False without a display.
static bool forShownWindowsOf(int display, qint64 pid,
                              const std::function<void(xcb_connection_t *, xcb_window_t)> &each)
{
    xcb_connection_t *c = xcb_connect(QByteArray(":" + QByteArray::number(display)).constData(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    const xcb_atom_t windowPid = internAtom(c, "_NET_WM_PID");
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    const xcb_window_t *windows = tree ? xcb_query_tree_children(tree) : nullptr;
    for (int i = 0; tree && i < xcb_query_tree_children_length(tree); ++i) {
        xcb_get_property_reply_t *property = xcb_get_property_reply(
            c, xcb_get_property(c, 0, windows[i], windowPid, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        const bool ours = property && xcb_get_property_value_length(property) == 4
                          && *static_cast<const uint32_t *>(xcb_get_property_value(property)) == uint32_t(pid);
        free(property);
        xcb_get_window_attributes_reply_t *attributes
            = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, windows[i]), nullptr);
        const bool shown = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        free(attributes);
        if (ours && shown)
            each(c, windows[i]);
    }
    free(tree);
    xcb_flush(c);
    xcb_disconnect(c);
    return true;
}

// Asks every shown top-level window of the process to close, as a window manager does when its
// close button is pressed. Returns how many were asked, -1 without a display.
static int closeWindowsOf(int display, qint64 pid)
{
    int asked = 0;
    const bool found = forShownWindowsOf(display, pid, [&asked](xcb_connection_t *c, xcb_window_t window) {
        xcb_client_message_event_t event = {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = internAtom(c, "WM_PROTOCOLS");
        event.data.data32[0] = internAtom(c, "WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
        ++asked;
    });
    return found ? asked : -1;
}

// The titles of the process's shown top-level windows, as a window manager reads them.
static QStringList windowTitlesOf(int display, qint64 pid)
{
    QStringList titles;
    forShownWindowsOf(display, pid, [&titles](xcb_connection_t *c, xcb_window_t window) {
        const xcb_atom_t name = internAtom(c, "_NET_WM_NAME");
        const xcb_atom_t utf8 = internAtom(c, "UTF8_STRING");
        xcb_get_property_reply_t *title
            = xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, utf8, 0, 256), nullptr);
        if (title)
            titles << QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(title)),
                                        xcb_get_property_value_length(title));
        free(title);
    });
    return titles;
}

// Starts the client on the display, waits for its start-up alert (it waits for the worker: the
// program has not ended without it), checks the alert's title, closes it as a window manager
// does and gives what the client wrote; the client then ends with 1.
static void closeStartupAlert(QProcessEnvironment env, int display, QString *said)
{
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", QString(":%1").arg(display));
    QProcess app;
    app.setProcessEnvironment(env);
    app.start(YSJ_APP_BINARY);
    QVERIFY(app.waitForStarted());
    auto stopApp = qScopeGuard([&app] {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished();
        }
    });
    QStringList titles;
    const bool shown = QTest::qWaitFor([&] {
        titles = windowTitlesOf(display, app.processId());
        return !titles.isEmpty();
    }, 120000);
    if (!shown)
        QFAIL(app.readAllStandardError().constData());
    QCOMPARE(titles, QStringList{"云穗集"});
    QVERIFY(closeWindowsOf(display, app.processId()) > 0);
    QTRY_COMPARE_WITH_TIMEOUT(app.state(), QProcess::NotRunning, 60000);
    QCOMPARE(app.exitCode(), 1);
    *said = QString::fromLocal8Bit(app.readAllStandardError());
}
#endif

// The account both launches start over.
static VRDUserInfo storedAccount()
{
    VRDUserInfo stored;
    stored.userId = "5";
    stored.username = "five";
    stored.passwd = "pw";
    stored.accessToken = "stored-5";
    return stored;
}

class TestLaunch : public QObject
{
    Q_OBJECT
private slots:
    void launchSequence()
    {
        TestHome home;
        qputenv("YSJ_NETWORK_STATUS", "2");
        RecordingUi ui;
        AppDelegate &app = AppDelegate::shared();
        // A stored account with a fresh token: the re-login takes it on its own thread.
        VRDUserManager::resetShared();
        VRDUserInfo stored = storedAccount();
        stored.expireDate = QDateTime::currentDateTimeUtc().addSecs(600);
        QVERIFY(VRDUserManager::sharedManager().setCurrentUser(stored));
        app.setAuthorizeInfo(nullptr);
        QVERIFY(app.application_didFinishLaunchingWithOptions(&ui, {}));
        QTRY_VERIFY(app.isLoggedIn());
        QCOMPARE(app.authorizeInfo()->access_token, QString("stored-5"));
        QCOMPARE(ui.calls.mid(0, 2), (QStringList{"window", "guide"}));
        QTRY_VERIFY(ui.calls.contains("update:NO"));

        QCOMPARE(PushKit::shared().registeredTypes(), PushKit::Badge | PushKit::Sound | PushKit::Alert);
        QCOMPARE(SocialLoginKit::shared().activePlatforms(),
                 (QList<int>{SocialLoginKit::SinaWeibo, SocialLoginKit::QQ, SocialLoginKit::WeChat}));
        QVERIFY(VRDDiskMonitor::defaultMonitor().timer());
        QVERIFY(app.reachAbility());

        QFile analytics(AnalyticsKit::shared().logPath());
        QVERIFY(analytics.open(QIODevice::ReadOnly));
        QVERIFY(analytics.readAll().contains("\"kind\":\"start\""));

        // The file logger is attached: an information line reaches today's file.
        VRDLogInfo("launched");
        VRDLog::flush();
        const QStringList logs = QDir(home.path() + "/Library/Caches/Logs").entryList({"*.log"});
        QCOMPARE(logs.size(), 1);
        // Named after the current account.
        QVERIFY2(logs.first().startsWith("5_"), qPrintable(logs.first()));

        // A state switched at run time reaches the worker through the monitor.
        qputenv("YSJ_NETWORK_STATUS", "1");
        QTRY_COMPARE(ui.toasts, QStringList{"当前使用流量"});
        qputenv("YSJ_NETWORK_STATUS", "0");
        QTRY_COMPARE(ui.toasts, (QStringList{"当前使用流量", "无可用网络"}));
        ui.toasts.clear();

        // Reachability toasts: known states only, and only once a window exists.
        for (int status : {2, 1, 0, 3})
            app.reachabilityChanged(status);
        QTRY_COMPARE(ui.toasts, (QStringList{"使用WiFi网络", "当前使用流量", "无可用网络"}));
        ui.window = false;
        app.reachabilityChanged(0);
        QTest::qWait(20);
        QCOMPARE(ui.toasts.size(), 3);

        app.applicationWillEnterForeground();
        QCOMPARE(PushKit::shared().applicationIconBadgeNumber(), 0);
        VRDLog::removeAllLoggers();
        VRDDiskMonitor::defaultMonitor().stop();
        // The delegate outlives this test's UI: no later state change may reach it.
        app.reachAbility()->stopNotifier();
        QCoreApplication::processEvents();
        VRDUserManager::resetShared();
        qunsetenv("YSJ_NETWORK_STATUS");
    }

    // The program started over an account it can no longer decipher (its keychain file is
    // gone) comes up, and closed while the log upload waits on storage it exits by itself.
    void closedDuringLogUploadExits()
    {
        TestHome home;
        VRDUserManager::resetShared();
        QVERIFY(VRDUserManager::sharedManager().setCurrentUser(storedAccount()));
        QVERIFY(VRDUserManager::sharedManager().loginUser("5"));
        VRDUserManager::resetShared();
        QVERIFY(QFile::remove(home.path() + "/Library/Preferences/keychain.json"));

        DevService service;
        QVERIFY(service.start());
        // Storage that takes the log upload's request and never answers.
        QTcpServer storage;
        QVERIFY(storage.listen(QHostAddress::LocalHost));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("YSJ_HOME", home.path());
        for (const char *name : {"YSJ_HOSTS_AUTH", "YSJ_HOSTS_API", "YSJ_HOSTS_WEB", "YSJ_HOSTS_FORM"})
            env.insert(name, service.baseUrl());
        env.insert("YSJ_NETWORK_STATUS", "2");
        env.insert("YSJ_STORAGE_BLOB", QString("http://127.0.0.1:%1/devstoreaccount1/").arg(storage.serverPort()));
        QProcess app;
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(YSJ_APP_BINARY);
        QVERIFY(app.waitForStarted());
        // The log upload starts 6 seconds after launch; a loaded machine may take much longer.
        const bool uploading = QTest::qWaitFor([&] { return storage.hasPendingConnections(); }, 120000);
        // A client that has already ended has no id: kill(0) would end this test's own group.
        if (app.processId() > 0)
            ::kill(pid_t(app.processId()), SIGTERM);
        // A client that hangs never ends; one that exits by itself may still be slow to under load.
        const bool exited = app.state() == QProcess::NotRunning || app.waitForFinished(60000);
        if (!exited) {
            app.kill();
            app.waitForFinished();
        }
        const QByteArray output = app.readAll();
        QVERIFY2(uploading, output.constData());
        QVERIFY2(exited, output.constData());
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
        QVERIFY(service.requestCount("api/configuration") >= 1);
        // The launch's logger wrote on: the account store's complaint is in today's file.
        const QString logs = home.path() + "/Library/Caches/Logs";
        const QStringList files = QDir(logs).entryList({"*.log"});
        QVERIFY(!files.isEmpty());
        QVERIFY(TestSupport::readFile(logs + "/" + files.first()).contains("\nE "));
    }

    // A quit while the log is held up (its file here a pipe no one reads yet): the program's end
    // waits for the log, which writes the run's first lines and the quit's once it can; the
    // log does not run on into the process's exit.
    void quitWaitsForTheLogItHeldUp()
    {
        TestHome home;
        QVERIFY(KeychainStore::setValue("VRDdeviceSerial", "deviceSerial", "0123456789abcdef"));
        const QString logs = home.path() + "/Library/Caches/Logs";
        QVERIFY(QDir().mkpath(logs));
        // The file the run's first line goes to: no account, this build, this device, today.
        const QByteArray pipe
            = QFile::encodeName(logs + "/vrd_" + VRDLogFileManager::todayUtc() + "_ios100_0123456789abcdef.log");
        QCOMPARE(::mkfifo(pipe.constData(), 0600), 0);
        QTemporaryDir scratch;
        DevService service;
        QVERIFY(service.start());
        QProcess client;
        client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        startClient(client, service, home.path(), scratch.path(), QString());
        QVERIFY(client.waitForStarted(10000));
        auto stopClient = qScopeGuard([&client] {
            if (client.state() != QProcess::NotRunning) {
                client.kill();
                client.waitForFinished();
            }
        });
        const QString wal = home.path() + "/Documents/.Users.sqlite-wal";
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(wal), 120000);
        ::kill(pid_t(client.processId()), SIGTERM);
        // Its stores have closed: the program is at its very end.
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(wal) || client.state() == QProcess::NotRunning, 120000);
        const int fd = ::open(pipe.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(fd >= 0);
        QByteArray written;
        for (bool ended = false;;) {
            char buffer[4096];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                written.append(buffer, n);
                continue;
            }
            if (ended)
                break;
            ended = client.state() == QProcess::NotRunning; // one more read takes what is left
            QTest::qWait(5);
        }
        ::close(fd);
        QCOMPARE(client.exitStatus(), QProcess::NormalExit);
        QCOMPARE(client.exitCode(), 0);
        QVERIFY2(written.startsWith("云穗集"), written.constData());
        QVERIFY2(written.endsWith(" | quit, exit code 0\n"), written.constData());
    }

    // A quit that comes while the client is still starting (its home just made) ends it as any
    // quit does: it exits 0 with its stores closed, never killed half-way through its start.
    void quitDuringTheStartEndsItCleanly_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void quitDuringTheStartEndsItCleanly()
    {
        QFETCH(int, signal);
        QTemporaryDir scratch;
        const QString home = scratch.path() + "/home";
        DevService service;
        QVERIFY(service.start());
        QProcess client;
        client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        startClient(client, service, home, scratch.path(), QString());
        QVERIFY(client.waitForStarted(10000));
        while (!QFileInfo::exists(home) && client.state() != QProcess::NotRunning)
            QThread::usleep(200);
        if (client.processId() > 0)
            ::kill(pid_t(client.processId()), signal);
        QCOMPARE(finished(client), 0);
        QVERIFY(!QFileInfo::exists(home + "/Documents/.Users.sqlite-wal"));
    }

    // Closing the window ends the program at once, whatever the service is doing: here the API
    // host takes every request and never answers while the log upload, with files of three
    // earlier days, asks it for the storage configuration.
    void windowCloseEndsItWhileTheServiceIsSilent()
    {
#ifndef YSJ_HAVE_XCB
        QSKIP("built without xcb");
#else
        if (QStandardPaths::findExecutable("Xvfb").isEmpty())
            QSKIP("Xvfb is not installed");
        OwnDisplay screen;
        const int display = screen.number;
        QVERIFY2(display >= 0, "no display could be started");

        TestHome home;
        for (int day = 1; day <= 3; ++day)
            TestSupport::writeFile(home.path() + QString("/Library/Caches/Logs/5_2000010%1_ios100_x.log").arg(day), "old");
        DevService service;
        QVERIFY(service.start());
        QTcpServer api;
        QVERIFY(api.listen(QHostAddress::LocalHost));
        QStringList asked;
        connect(&api, &QTcpServer::newConnection, this, [&api, &asked] {
            while (QTcpSocket *socket = api.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket, &asked] {
                    if (socket->property("asked").toBool() || !socket->canReadLine())
                        return;
                    socket->setProperty("asked", true);
                    asked << QString::fromLatin1(socket->readLine());
                });
            }
        });
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("YSJ_HOME", home.path());
        for (const char *name : {"YSJ_HOSTS_AUTH", "YSJ_HOSTS_WEB", "YSJ_HOSTS_FORM"})
            env.insert(name, service.baseUrl());
        env.insert("YSJ_HOSTS_API", QString("http://127.0.0.1:%1/").arg(api.serverPort()));
        env.insert("YSJ_NETWORK_STATUS", "2");
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("DISPLAY", QString(":%1").arg(display));
        QProcess app;
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(YSJ_APP_BINARY);
        QVERIFY(app.waitForStarted());
        auto stopApp = qScopeGuard([&app] {
            if (app.state() != QProcess::NotRunning) {
                app.kill();
                app.waitForFinished();
            }
        });
        // The log upload starts 6 seconds after launch; a loaded machine may take much longer.
        const bool uploading = QTest::qWaitFor(
            [&asked] { return !asked.filter("/api/configuration").isEmpty(); }, 120000);
        QVERIFY2(uploading, app.readAll().constData());
        QVERIFY2(closeWindowsOf(display, app.processId()) > 0, app.readAll().constData());
        // A client that hangs never ends; one that exits by itself may still be slow to under load.
        const bool exited = QTest::qWaitFor([&app] { return app.state() == QProcess::NotRunning; }, 60000);
        QVERIFY2(exited, app.readAll().constData());
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
#endif
    }

    // A quit while every request of the client waits on a name server that never answers: the
    // client exits within moments of the signal, not after the look-ups. A start made as soon
    // as the quitting client stops answering later starts waits for it to let go of the home
    // and comes up, rather than being told that the client runs.
    void quitWaitsForNoNameLookup()
    {
        SilentNameServer nameServer;
        if (!nameServer.ready() || QStandardPaths::findExecutable("unshare").isEmpty())
            QSKIP("needs root and util-linux's unshare for a name server that never answers");
        QTemporaryDir scratch;
        const QString home = scratch.path() + "/home";
        DevService service;
        QVERIFY(service.start());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("YSJ_HOME", home);
        env.insert("YSJ_NETWORK_STATUS", "2");
        env.insert("XDG_DATA_HOME", scratch.path() + "/data");
        env.insert("XDG_CACHE_HOME", scratch.path() + "/cache");
        for (const char *name : {"YSJ_HOSTS_AUTH", "YSJ_HOSTS_API", "YSJ_HOSTS_WEB", "YSJ_HOSTS_FORM"})
            env.insert(name, "http://silent.example.invalid/");
        for (const char *name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            env.remove(name);
        QProcess client;
        client.setProcessEnvironment(env);
        client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        client.setStandardOutputFile(QProcess::nullDevice());
        client.start("unshare", nameServer.wrap(QString::fromUtf8(YSJ_CLIENT_BINARY), {}));
        QVERIFY(client.waitForStarted(10000));
        auto stopClient = qScopeGuard([&client] {
            if (client.state() != QProcess::NotRunning) {
                client.kill();
                client.waitForFinished();
            }
        });
        // Its stores are open and its launch asks the silent name server.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(home + "/Documents/.Users.sqlite"), 120000);
        int queries = 0;
        QTRY_VERIFY_WITH_TIMEOUT((queries += nameServer.takeQueries()) > 0 || client.state() == QProcess::NotRunning,
                                 120000);
        QCOMPARE(client.state(), QProcess::Running);
        QElapsedTimer clock;
        clock.start();
        ::kill(pid_t(client.processId()), SIGTERM);
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(InstanceLock::socketPath(home)) || client.state() == QProcess::NotRunning,
                                 60000);
        QProcess second;
        second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        startClient(second, service, home, scratch.path(), scratch.path() + "/second.png");
        auto stopSecond = qScopeGuard([&second] {
            if (second.state() != QProcess::NotRunning) {
                second.kill();
                second.waitForFinished();
            }
        });
        QVERIFY(client.state() == QProcess::NotRunning || client.waitForFinished(60000));
        const qint64 quitMs = clock.elapsed();
        QCOMPARE(client.exitStatus(), QProcess::NormalExit);
        QCOMPARE(client.exitCode(), 0);
        // The look-ups last 30 s each; what is allowed here is a loaded machine's slack.
        QVERIFY2(quitMs < 5000, qPrintable(QString::number(quitMs)));
        QCOMPARE(finished(second), 0);
        QVERIFY(QFile::exists(scratch.path() + "/second.png"));
    }

    // A fresh home, one an older build left readable to all, beside links out of it, and one
    // whose default access list would hand what is made in it to another user: every folder
    // of the home is the worker's alone, at this start and the next.
    void clientHomeIsPrivate_data()
    {
        QTest::addColumn<bool>("older");
        QTest::addColumn<bool>("defaultList");
        QTest::newRow("fresh") << false << false;
        QTest::newRow("older build's") << true << false;
        QTest::newRow("default access list") << false << true;
    }

    void clientHomeIsPrivate()
    {
        QFETCH(bool, older);
        QFETCH(bool, defaultList);
        QTemporaryDir scratch;
        const QString home = scratch.path() + "/home";
        if (defaultList) {
            QVERIFY(QDir().mkpath(home));
            if (!TestSupport::grantWrite(home, 65534, false))
                QSKIP("no access lists on this file system");
            QCOMPARE(runClient(home, scratch.path()), 0);
        }
        const QString outside = scratch.path() + "/outside";
        const auto open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                          | QFileDevice::ReadOther;
        const auto openFolder = open | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
        if (older) {
            for (const QString &file : {home + "/Documents/.Users.sqlite", home + "/Documents/7/take.wav",
                                        outside + "/kept.txt"}) {
                TestSupport::writeFile(file, QByteArray());
                QVERIFY(QFile::setPermissions(file, open));
            }
            for (const QString &folder : {home, home + "/Documents", home + "/Documents/7", outside})
                QVERIFY(QFile::setPermissions(folder, openFolder));
            QVERIFY(QFile::link(outside, home + "/Documents/linkedFolder"));
            QVERIFY(QFile::link(outside + "/kept.txt", home + "/Documents/linkedFile"));
        }
        QCOMPARE(runClient(home, scratch.path()), 0);
        QVERIFY(QFile::exists(home + "/Documents/.Users.sqlite"));
        // What the folders hold is out of others' reach with them.
        QStringList readable;
        QDirIterator it(home, QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                        QDirIterator::Subdirectories);
        const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        if (QFile::permissions(home) & others)
            readable << home;
        while (it.hasNext()) {
            const QString path = it.next();
            if (QFile::permissions(path) & others)
                readable << path.mid(home.size());
        }
        QVERIFY2(readable.isEmpty(), qPrintable(readable.join(", ")));
        if (older) {
            // What the links point at lies outside the home and keeps its rights.
            QCOMPARE((QFile::permissions(outside) & others).toInt(), (openFolder & others).toInt());
            QCOMPARE((QFile::permissions(outside + "/kept.txt") & others).toInt(), (open & others).toInt());
        }
    }

    // A home another local user could have put files in, or could change now: the client reads
    // nothing there (not even its lock file), names what is at fault as the worker knows it and
    // how to mend it. (A sticky folder above it lets no one else swap the home: every other
    // start here lies below /tmp.)
    void homeOthersCanChangeIsRefused_data()
    {
        QTest::addColumn<QString>("entry"); // below the scratch folder, the worker's home; the app home is "parent/home"
        QTest::addColumn<QString>("change"); // "owner": another user's; "group": the group of another user; else the mode, octal
        QTest::addColumn<QString>("said");
        const QString mend = " may be changed by other users (to mend: chmod g-w,o-w %1)";
        QTest::newRow("home writable by all") << "parent/home" << "777" << "~/parent/home" + mend.arg("~/parent/home");
        QTest::newRow("home of another user") << "parent/home" << "owner" << "~/parent/home belongs to another user";
        QTest::newRow("config.ini of another user") << "parent/home/config.ini" << "owner"
                                                    << "~/parent/home/config.ini belongs to another user";
        QTest::newRow("config.ini others may write")
            << "parent/home/config.ini" << "666" << "~/parent/home/config.ini" + mend.arg("~/parent/home/config.ini");
        QTest::newRow("config.ini, its group holds another user")
            << "parent/home/config.ini" << "group" << "~/parent/home/config.ini" + mend.arg("~/parent/home/config.ini");
        QTest::newRow("task folder, its group holds another user")
            << "parent/home/Documents/7 x/" << "group" << "~/parent/home/Documents/7 x" + mend.arg("~/'parent/home/Documents/7 x'");
        QTest::newRow("task folder writable by all, sticky")
            << "parent/home/Documents/7/" << "1777" << "~/parent/home/Documents/7" + mend.arg("~/parent/home/Documents/7");
        QTest::newRow("settings of another user") << "parent/home/Library/Preferences/keychain.json" << "owner"
                                                  << "~/parent/home/Library/Preferences/keychain.json belongs to another user";
        QTest::newRow("link of another user") << "parent/home/Library/Preferences/AzureBlobCache.ini@" << "owner"
                                              << "~/parent/home/Library/Preferences/AzureBlobCache.ini belongs to another user";
        QTest::newRow("folder above writable by all") << "parent/" << "777" << "~/parent" + mend.arg("~/parent");
        QTest::newRow("folder above, its group holds another user") << "parent/" << "group" << "~/parent" + mend.arg("~/parent");
        QTest::newRow("folder above of another user") << "parent/" << "owner" << "~/parent belongs to another user";
    }

    void homeOthersCanChangeIsRefused()
    {
        QFETCH(QString, entry);
        QFETCH(QString, change);
        QFETCH(QString, said);
        const gid_t shared = TestSupport::groupOfAnotherUser();
        if (change == "group" && shared == gid_t(-1))
            QSKIP("no group of another user on this machine");
        QTemporaryDir scratch;
        const QString home = scratch.path() + "/parent/home";
        QVERIFY(QDir().mkpath(home));
        QVERIFY(QFile::setPermissions(home, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        QString path = scratch.path() + '/' + entry;
        if (path.endsWith('/')) {
            path.chop(1);
            QVERIFY(QDir().mkpath(path));
        } else if (path.endsWith('@')) {
            path.chop(1);
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            QVERIFY(QFile::link(TestSupport::writeFile(scratch.path() + "/settings.ini", "[a]\nb=1\n"), path));
        } else if (path != home) {
            // Planted by another user: the login would go to their host.
            TestSupport::writeFile(path, "[hosts]\nauth=http://127.0.0.1:9/\n");
        }
        const QByteArray name = QFile::encodeName(path);
        if (change == "owner") {
            QCOMPARE(::lchown(name.constData(), 65534, 65534), 0);
        } else if (change == "group") {
            QCOMPARE(::chown(name.constData(), uid_t(-1), shared), 0);
            QCOMPARE(::chmod(name.constData(), QFileInfo(path).isDir() ? 0775 : 0664), 0);
        } else {
            QCOMPARE(::chmod(name.constData(), mode_t(change.toUInt(nullptr, 8))), 0);
        }

        QByteArray errors;
        QCOMPARE(runClient(home, scratch.path(), &errors, scratch.path()), 1);
        QVERIFY2(errors.contains("无法使用：") && errors.contains(said.toUtf8()), errors.constData());
        QVERIFY2(!errors.contains("take such entries away"), errors.constData());
        QVERIFY(!QFile::exists(scratch.path() + "/window.png"));
        QVERIFY(!QFile::exists(InstanceLock::lockPath(home)));
    }

    // The refusal is said in the worker's language on the desktop: an alert titled with the
    // client's name that names the home as the worker knows it, never a variable to set.
    void homeRefusalAlertsTheWorker()
    {
#ifndef YSJ_HAVE_XCB
        QSKIP("built without xcb");
#else
        if (QStandardPaths::findExecutable("Xvfb").isEmpty())
            QSKIP("Xvfb is not installed");
        OwnDisplay screen;
        QVERIFY2(screen.number >= 0, "no display could be started");
        QTemporaryDir scratch;
        const QString home = scratch.path() + "/parent/home";
        QVERIFY(QDir().mkpath(home));
        QCOMPARE(::chmod(QFile::encodeName(home).constData(), 0777), 0);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("YSJ_HOME", home);
        env.insert("HOME", scratch.path());
        QString said;
        closeStartupAlert(env, screen.number, &said);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(said.contains("云穗集的数据目录 ~/parent/home 无法使用：~/parent/home may be changed by other users"),
                 qPrintable(said));
        QVERIFY2(!said.contains("YSJ_HOME"), qPrintable(said));
#endif
    }

    // A desktop session's umask 002 with a group that holds the worker alone: their folders and
    // their own config.ini are writable by that group, which is no other user.
    void homeOfAUserPrivateGroupIsUsed()
    {
        const gid_t own = TestSupport::ownPrivateGroup();
        if (own == gid_t(-1))
            QSKIP("this user's group holds other users");
        QTemporaryDir scratch;
        const QString user = scratch.path() + "/user";
        const QString home = user + "/.local/share/yunsuiji";
        const QString ini = TestSupport::writeFile(home + "/config.ini", "[upload]\ninterval_seconds=7\n");
        QVERIFY(QDir().mkpath(home + "/Documents/7"));
        QCOMPARE(::chmod(QFile::encodeName(user).constData(), 0755), 0);
        for (const QString &path : {user + "/.local", user + "/.local/share", home, home + "/Documents",
                                    home + "/Documents/7", ini}) {
            const QByteArray name = QFile::encodeName(path);
            QCOMPARE(::chmod(name.constData(), path == ini ? 0664 : 0775), 0);
            QCOMPARE(::chown(name.constData(), uid_t(-1), own), 0);
        }

        QByteArray errors;
        QCOMPARE(runClient(home, scratch.path(), &errors, user), 0);
        QVERIFY2(QFile::exists(scratch.path() + "/window.png"), errors.constData());
        QCOMPARE(TestSupport::readFile(ini), QByteArray("[upload]\ninterval_seconds=7\n"));
    }

    // A home in use (here held by this test, as a running client holds it): a second client
    // says so, asks the running one to come forward and opens none of its stores.
    void secondClientOnAHomeInUseOpensNoStore()
    {
        QTemporaryDir scratch;
        const QString home = scratch.path() + "/home";
        QVERIFY(QDir().mkpath(home));
        InstanceLock running(home);
        QVERIFY(running.tryLock());
        QSignalSpy activated(&running, &InstanceLock::activationRequested);
        QByteArray errors;
        QCOMPARE(runClient(home, scratch.path(), &errors), 0);
        QVERIFY2(QString::fromLocal8Bit(errors).contains("云穗集已在运行"), errors.constData());
        QTRY_COMPARE(activated.size(), 1);
        QCOMPARE(QDir(home).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 (QStringList{".instance", ".lock"}));
        QVERIFY(!QFile::exists(scratch.path() + "/window.png"));
    }

    // A peer on the hand-over socket that sends a line without its end past a small bound, or
    // nothing at all, is dropped; a start after it is still answered.
    void handOverSocketDropsAPeerThatSaysTooMuch_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::newRow("long line") << 8 * 1024 * 1024;
        QTest::newRow("silent") << 0;
    }
    void handOverSocketDropsAPeerThatSaysTooMuch()
    {
        QFETCH(int, bytes);
        QTemporaryDir home;
        InstanceLock running(home.path());
        QVERIFY(running.tryLock());
        QSignalSpy activated(&running, &InstanceLock::activationRequested);
        QLocalSocket peer;
        peer.connectToServer(InstanceLock::socketPath(home.path()));
        QVERIFY(peer.waitForConnected(10000));
        if (bytes)
            peer.write(QByteArray(bytes, 'a'));
        QTRY_COMPARE_WITH_TIMEOUT(peer.state(), QLocalSocket::UnconnectedState, 60000);
        QCOMPARE(activated.size(), 0);

        InstanceLock second(home.path());
        QVERIFY(!second.tryLock());
        QVERIFY(second.activateRunning());
        QTRY_COMPARE(activated.size(), 1);
    }

    // About a thousand peers at once on the hand-over socket, from another process or so many
    // that this one's files run out, do not end it: a start after them still hands over.
    void handOverSocketSurvivesAFlood_data()
    {
        QTest::addColumn<bool>("ownFiles");
        QTest::newRow("peers of another process") << false;
        QTest::newRow("this process out of files") << true;
    }
    void handOverSocketSurvivesAFlood()
    {
        QFETCH(bool, ownFiles);
        QTemporaryDir scratch;
        const QString home = scratch.path() + "/home";
        QVERIFY(QDir().mkpath(home));
        InstanceLock running(home);
        QVERIFY(running.tryLock());
        QSignalSpy activated(&running, &InstanceLock::activationRequested);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(InstanceLock::socketPath(home));
        QVERIFY(size_t(path.size()) < sizeof address.sun_path);
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        int go[2];
        int flooded[2];
        QCOMPARE(::pipe(go), 0);
        QCOMPARE(::pipe2(flooded, O_NONBLOCK), 0);
        const pid_t child = ownFiles ? 0 : ::fork();
        QVERIFY(child >= 0);
        if (!ownFiles && child == 0)
            flood(address, go[0], flooded[1]);
        const auto reaped = qScopeGuard([&] {
            for (int fd : {go[0], go[1], flooded[0], flooded[1]})
                ::close(fd);
            if (child > 0) {
                ::kill(child, SIGKILL);
                ::waitpid(child, nullptr, 0);
            }
        });
        {
            // This process may take only a few more files, as one near a desktop's limit.
            const FileLimit limit(64);
            if (ownFiles) {
                // One peer waits; then no file is left to take it.
                std::vector<int> held{connectedPeer(address)};
                QVERIFY(held.front() >= 0);
                for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
                    held.push_back(fd);
                QCOMPARE(errno, EMFILE);
                QCoreApplication::processEvents();
                for (int fd : held)
                    ::close(fd);
            } else {
                QCOMPARE(::write(go[1], "g", 1), 1);
                bool done = false;
                const auto heard = [&] {
                    char byte;
                    return done = done || ::read(flooded[0], &byte, 1) == 1;
                };
                QTRY_VERIFY_WITH_TIMEOUT(heard(), 60000);
                ::kill(child, SIGKILL);
            }
        }
        QByteArray errors;
        QCOMPARE(runClient(home, scratch.path(), &errors), 0);
        QVERIFY2(QString::fromLocal8Bit(errors).contains("云穗集已在运行"), errors.constData());
        QTRY_COMPARE(activated.size(), 1);
        // Still only this user may connect.
        struct stat socket;
        QCOMPARE(::lstat(path.constData(), &socket), 0);
        QCOMPARE(socket.st_mode & (S_IRWXG | S_IRWXO), mode_t(0));
    }

    // Two clients started on one home: the second hands over. Once the first was killed, its
    // lock does not keep the next start out.
    void lockOfAKilledClientIsTakenOver()
    {
        QTemporaryDir scratch;
        const QString home = scratch.path() + "/home";
        DevService service;
        QVERIFY(service.start());
        QProcess first;
        first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        startClient(first, service, home, scratch.path(), QString());
        QVERIFY(first.waitForStarted(10000));
        // Its stores are open.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(home + "/Documents/.Users.sqlite"), 60000);

        QProcess second;
        startClient(second, service, home, scratch.path(), scratch.path() + "/second.png");
        QCOMPARE(finished(second), 0);
        const QByteArray errors = second.readAllStandardError();
        QVERIFY2(QString::fromLocal8Bit(errors).contains("云穗集已在运行"), errors.constData());
        QVERIFY(!QFile::exists(scratch.path() + "/second.png"));
        QCOMPARE(first.state(), QProcess::Running);

        first.kill();
        QVERIFY(first.waitForFinished());
        QVERIFY(QFile::exists(InstanceLock::lockPath(home)));
        QProcess third;
        third.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        startClient(third, service, home, scratch.path(), scratch.path() + "/third.png");
        QCOMPARE(finished(third), 0);
        QVERIFY(QFile::exists(scratch.path() + "/third.png"));
    }

    // What the web engine wrote back, as the last run ended, for an account that had logged out
    // goes at the next start; the logged-out pages keep their folder.
    void webFolderOfALoggedOutAccountGoesAtStart()
    {
        QTemporaryDir scratch;
        const QString home = scratch.path() + "/home";
        const QString pages = home + "/Library/Caches/WebPages";
        const QString left = pages + "/account-0123456789abcdef01234567";
        TestSupport::writeFile(left + "/Service Worker/CacheStorage/index.txt", "http://127.0.0.1:8090/task.html");
        TestSupport::writeFile(pages + "/guest/Cache/index", "kept");
        QCOMPARE(runClient(home, scratch.path()), 0);
        QVERIFY(!QFileInfo::exists(left));
        QCOMPARE(TestSupport::readFile(pages + "/guest/Cache/index"), QByteArray("kept"));
    }

    // A start on a disk without a free byte cannot even take its lock: it says so on the desktop
    // in an alert, as the other refusals do, and ends once the worker has closed it.
    void startOnAFullDiskAlertsTheWorker()
    {
#ifndef YSJ_HAVE_XCB
        QSKIP("built without xcb");
#else
        if (QStandardPaths::findExecutable("Xvfb").isEmpty())
            QSKIP("Xvfb is not installed");
        QTemporaryDir scratch;
        const QString home = scratch.path() + "/home";
        TestSupport::FullDisk disk(home, 256 * 1024);
        if (!disk.mounted())
            QSKIP("no file system of its own can be mounted here (needs root)");
        QVERIFY(disk.fill());
        OwnDisplay screen;
        QVERIFY2(screen.number >= 0, "no display could be started");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("YSJ_HOME", home);
        QString said;
        closeStartupAlert(env, screen.number, &said);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(said.contains("磁盘已满"), qPrintable(said));
        QVERIFY(!QFile::exists(InstanceLock::lockPath(home)));
#endif
    }

    // Files a re-save of a handwriting page or a photo's save staged and never put in place
    // (the client was killed or the disk filled) go at the next start; nothing else of the
    // task folder does. The page's record kept aside by that save, with no row to queue it
    // under, is put back in place of what the save left there.
    void stagedFilesOfACutSaveGoAtStart()
    {
        QTemporaryDir scratch;
        const QString home = scratch.path() + "/home";
        const QString task = home + "/Documents/42/";
        const QStringList staged{".7_S0001.jpg.aB3dE9", ".7_S0001.hnd.enc.Zz09ab", "7_S0001.jpg.aB3dE9"};
        const QStringList kept{"7_S0001.jpg", "7_S0001.hnd.enc", ".taskDetail", ".7_S0001.jpg.abc"};
        for (const QString &name : staged + kept)
            TestSupport::writeFile(task + name, "x");
        TestSupport::writeFile(task + ".7_S0001.hnd.enc.queued", "queued");
        QCOMPARE(runClient(home, scratch.path()), 0);
        for (const QString &name : staged)
            QTRY_VERIFY2(!QFile::exists(task + name), qPrintable(name));
        for (const QString &name : kept)
            QVERIFY2(QFile::exists(task + name), qPrintable(name));
        QTRY_VERIFY(!QFile::exists(task + ".7_S0001.hnd.enc.queued"));
        QCOMPARE(TestSupport::readFile(task + "7_S0001.hnd.enc"), QByteArray("queued"));
    }

    void damagedLegacyRecordIsKeptAside()
    {
        QTemporaryDir scratch;
        const QString home = scratch.path() + "/home";
        const QByteArray nested = "<?xml version=\"1.0\"?><plist version=\"1.0\">"
                                  + QByteArray("<array>").repeated(100000) + "</plist>";
        TestSupport::writeFile(home + "/Documents/NeedUpload/7_42_1.plist", nested);
        QCOMPARE(runClient(home, scratch.path()), 0);
        QCOMPARE(TestSupport::readFile(home + "/Documents/.UnreadableUploadRecords/7_42_1.plist"), nested);
    }

    // After a normal quit the database file itself holds every committed row: a copy of it alone
    // (a backup that leaves the write-ahead log out) still has every capture in its queue.
    void cleanQuitLeavesEveryRowInTheDatabaseFile()
    {
        QTemporaryDir scratch;
        const QString home = scratch.path() + "/home";
        const int captures = 20;
        // Records of an older layout: the store takes them in at start, one row each.
        for (int n = 1; n <= captures; ++n) {
            const QString name = QString("7_42_%1.wav").arg(n);
            TestSupport::writeFile(home + "/Documents/42/" + name, "take");
            const QJsonObject record{{"file_path", "~/Documents/42/" + name},
                                     {"finish_path", "~/Documents/42/" + name + ".uploaded"},
                                     {"task_id", "42"},
                                     {"type", "1"},
                                     {"title", QString("7_42_%1").arg(n)},
                                     {"data_json", QJsonObject{{"k", n}}}};
            TestSupport::writeFile(home + "/Documents/NeedUpload/" + name + ".json", QJsonDocument(record).toJson());
        }
        DevService service;
        QVERIFY(service.start());
        QProcess client;
        client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        startClient(client, service, home, scratch.path(), QString());
        QVERIFY(client.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(home + "/Documents/NeedUpload"), 120000);
        client.terminate();
        QCOMPARE(finished(client), 0);

        const QString copy = scratch.path() + "/copy.sqlite";
        QVERIFY(QFile::copy(home + "/Documents/.Users.sqlite", copy));
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open_v2(copy.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        const auto closeDb = qScopeGuard([db] { sqlite3_close(db); });
        sqlite3_stmt *st = nullptr;
        QVERIFY2(sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM t_taskfile WHERE userId = '7'", -1, &st, nullptr)
                     == SQLITE_OK,
                 sqlite3_errmsg(db));
        const auto finalize = qScopeGuard([st] { sqlite3_finalize(st); });
        QCOMPARE(sqlite3_step(st), SQLITE_ROW);
        QCOMPARE(sqlite3_column_int(st, 0), captures);
    }
};

QTEST_GUILESS_MAIN(TestLaunch)
#include "tst_launch.moc"
