// The test cloud service as a program of its own, for tries of the application
// against it: HTTPS on 127.0.0.1, the test certificate, "/__test/…" requests to
// steer it, and every mailed code printed. It stops by itself after --lifetime
// seconds.
//
//   ravelto_cloud_server --port 8443 --lifetime 3600
//   curl --cacert <ca.pem> -d '{"version":"2.0.0","url":"https://ravelto.app/d","force":true}' \
//        https://127.0.0.1:8443/__test/version

#include "support/cloud_test_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Test cloud service for Ravelto"));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1."),
                                        QStringLiteral("port"), QStringLiteral("8443"));
    const QCommandLineOption lifetimeOption(QStringLiteral("lifetime"),
                                            QStringLiteral("Seconds until it stops."),
                                            QStringLiteral("seconds"), QStringLiteral("3600"));
    parser.addOption(portOption);
    parser.addOption(lifetimeOption);
    parser.process(app);

    ravelto::testing::CloudTestServer server;
    server.enableControl(true);
    server.setMailObserver([](const QString &email, const QString &code) {
        std::printf("mail to %s: code %s\n", qPrintable(email), qPrintable(code));
        std::fflush(stdout);
    });
    const quint16 port = server.start(quint16(parser.value(portOption).toUInt()));
    if (port == 0) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%s\n", qPrintable(parser.value(portOption)));
        return 1;
    }
    std::printf("listening on %s (authority %s)\n", qPrintable(server.baseUrl()),
                qPrintable(ravelto::testing::CloudTestServer::caCertificatePath()));
    std::fflush(stdout);
    QTimer::singleShot(parser.value(lifetimeOption).toInt() * 1000, &app, &QCoreApplication::quit);
    return app.exec();
}
