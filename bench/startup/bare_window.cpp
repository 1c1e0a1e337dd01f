// The floor the start-up benchmark measures the application against: a bare Qt
// Widgets window with one label. Prints "frame <ms since the epoch>" once its first
// paint has finished, as the application's probe does, and leaves.

#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <cstdio>

namespace {

class AfterFirstPaint : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            QTimer::singleShot(0, watched, [] {
                std::printf("frame %lld\n", static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return false;
    }

private:
    bool m_seen = false;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Ravelto"));
    label.setAlignment(Qt::AlignCenter);
    label.resize(1100, 720);
    AfterFirstPaint filter;
    label.installEventFilter(&filter);
    label.show();
    return app.exec();
}
