/*
 * Draws the loading screen: a centred column of logo, title and turning progress ring. The ring's
 * animation drives its repaints and is started and stopped by its own show and hide events, so the
 * screen does not have to control it. The logo comes from a picture resource, or is painted as a
 * gradient with an icon when that does not load.
 */
#include "shell/splash_screen.h"

#include "shell/theme.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace ravelto::ui {

namespace {
constexpr double kLogoRadius = 28;
}

ProgressRing::ProgressRing(int diameter, double stroke, QWidget *parent)
    : QWidget(parent), m_diameter(diameter), m_stroke(stroke)
{
    setObjectName(QStringLiteral("progressRing"));
    setFixedSize(diameter, diameter);
    m_spin = new QVariantAnimation(this);
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(360.0);
    m_spin->setDuration(1200);
    // -1 repeats the 1.2 s turn until stop(); each new value asks for a repaint, and paintEvent
    // reads the angle back from the animation.
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

QSize ProgressRing::sizeHint() const
{
    return {m_diameter, m_diameter};
}

void ProgressRing::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_spin->start();
}

void ProgressRing::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_spin->stop();
}

void ProgressRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(currentTheme().primary(), m_stroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // The pen is centred on the arc's path, so half its width lies outside: a stroke of 3 gives an
    // inset of 2, and the edge does not cut the arc.
    const double inset = m_stroke / 2 + 0.5;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // At angle 0 the arc starts at 90 * 16 = 1440, twelve o'clock; at angle 90 it starts at 0,
    // three o'clock. Its span stays 100 degrees.
    const double angle = m_spin->currentValue().toDouble();
    // Qt counts angles counter-clockwise in 1/16 degrees; the arc turns clockwise.
    painter.drawArc(box, int((90 - angle) * 16), int(-100 * 16));
}

LogoMark::LogoMark(int size, QWidget *parent) : QWidget(parent), m_size(size)
{
    setObjectName(QStringLiteral("logo"));
    setFixedSize(size, size);
    setSource(QStringLiteral(":/assets/icon/logo.png"));
}

void LogoMark::setSource(const QString &path)
{
    m_logo = QImage(path);
    if (!m_logo.isNull()) {
        // Scaled to device pixels: size 108 at ratio 2 allows 216 pixels, and the ratio set on the
        // image keeps its logical size at 108. A null image is left for paintEvent to detect.
        const qreal dpr = devicePixelRatioF();
        m_logo = m_logo.scaled(QSize(m_size, m_size) * dpr, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        m_logo.setDevicePixelRatio(dpr);
    }
    update();
}

void LogoMark::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The radius is 28 at size 108 and shrinks in proportion: at 96 it is about 24.9.
    const double radius = kLogoRadius * m_size / 108.0;
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), radius, radius);
    painter.setClipPath(clip);
    if (!m_logo.isNull()) {
        painter.drawImage(QRectF(rect()), m_logo);
        return;
    }
    // From the top-right corner to the bottom-left one.
    QLinearGradient gradient(QPointF(width(), 0), QPointF(0, height()));
    gradient.setColorAt(0, QColor(0x63, 0x66, 0xF1));
    gradient.setColorAt(1, QColor(0x8B, 0x5C, 0xF6));
    painter.fillPath(clip, gradient);
    QFont icon = currentTheme().iconFont(52 * m_size / 108.0);
    painter.setFont(icon);
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("apartment"));
}

SplashScreen::SplashScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("splash"));
    const Theme &theme = currentTheme();
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->addStretch(1);
    layout->addWidget(new LogoMark(108, this), 0, Qt::AlignHCenter);
    layout->addSpacing(int(theme.scaled(24)));
    auto *title = new QLabel(QStringLiteral("Ravelto"), this);
    title->setObjectName(QStringLiteral("splashTitle"));
    title->setFont(theme.font(20, 700));
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addSpacing(int(theme.scaled(32)));
    layout->addWidget(new ProgressRing(28, 3, this), 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

} // namespace ravelto::ui
