// Between the tests' own recorders no link reaches the system's launcher: the test
// main puts one that opens nothing in its place (support/loopback_network.h).

#include "platform/url_launcher.h"
#include "support/loopback_network.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ravelto::platform;

TEST(UrlLauncherInTests, ALinkWithoutARecorderIsRefusedAndToldAndARecorderIsPutAwayAgain)
{
    const QUrl link(QStringLiteral("https://wa.me/989121112222"));
    EXPECT_FALSE(UrlLauncher::instance().open(link));
    EXPECT_EQ(test_network::takeOffLoopbackHosts(), QStringList{QStringLiteral("link ") + link.toString()});
    {
        RecordingUrlLauncher recorder;
        ScopedUrlLauncher scope(recorder);
        EXPECT_TRUE(UrlLauncher::instance().open(link));
        EXPECT_EQ(recorder.opened, QList<QUrl>{link});
    }
    // The scope gives back the launcher it found, not the system's.
    EXPECT_FALSE(UrlLauncher::instance().open(link));
    EXPECT_EQ(test_network::takeOffLoopbackHosts().size(), 1);
}

// The desktop's answer to "which application takes sms:?", from a stand-in for
// xdg-mime that answers as a desktop with that application, without one
// (generic desktops answer nothing, KDE's "the action failed") or that cannot
// tell: only a named application lets an SMS or a call go out as taken.
TEST(UrlLauncherOnTheDesktop, ALinkGoesOutOnlyWhenTheDesktopNamesAnApplicationForItsScheme)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString asked = dir.filePath(QStringLiteral("asked"));
    const auto tool = [&](const char *name, const QByteArray &body) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\necho \"$@\" >> '" + asked.toUtf8() + "'\n" + body + "\n");
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    };
    const QUrl sms(QStringLiteral("sms:09121112222?body=%D8%B3%D9%84%D8%A7%D9%85"));
    const QUrl tel(QStringLiteral("tel:09121112222"));
    const QUrl web(QStringLiteral("https://wa.me/989121112222"));
    struct Case {
        const char *what;
        QUrl url;
        QString tool;
        bool handled;
        bool asks;
    };
    const QList<Case> cases = {
        {"an application named", sms, tool("named", "echo org.kde.kdeconnect.sms.desktop"), true, true},
        {"nothing named", sms, tool("silent", "exit 0"), false, true},
        {"the action failed", tel, tool("failed", "exit 4"), false, true},
        {"a tool missing", sms, tool("missing", "exit 3"), true, true},
        {"a web link is never asked", web, tool("web", "exit 4"), true, false},
        {"no xdg-mime", sms, QString(), true, false},
        {"one that cannot start", sms, dir.filePath(QStringLiteral("absent")), true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(asked);
        EXPECT_EQ(desktopHandlesScheme(c.url, c.tool), c.handled);
        QFile answer(asked);
        if (c.asks) {
            ASSERT_TRUE(answer.open(QIODevice::ReadOnly));
            EXPECT_EQ(answer.readAll().trimmed(),
                      "query default x-scheme-handler/" + c.url.scheme().toLatin1());
        } else {
            EXPECT_FALSE(answer.exists());
        }
    }
}
