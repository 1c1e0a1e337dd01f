/*
 * Draws the start-up screen and words what is said when the data file cannot be opened normally.
 * SplashScreen stacks a LogoMark, the title and a ProgressRing, and showFailure() puts a notice in
 * the ring's place. The text of that notice comes from startupFailureMessage(), while
 * readOnlyNotice() words the milder case of a file opened for viewing only. logoPicture() supplies
 * the logo at the pixel size needed, and LogoMark rounds its corners when the picture is set, so
 * that painting is usually a plain copy.
 */
#include "app/splash_screen.h"

#include "core/format.h"
#include "kit/icons.h"
#include "kit/theme.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace ravelto::ui {

namespace {
// The corner radius of a logo 108 units wide; other sizes scale it, so 54 units give 14.
constexpr double kLogoRadius = 28;

// The picture with its corners rounded off (radius in pixels), computed pixel by pixel once:
// painted through a rounded clip instead, every frame of it would be cut into spans that the
// raster engine fills on a pool of threads it starts for them.
QImage withRoundedCorners(QImage picture, double radius)
{
    const int w = picture.width();
    const int h = picture.height();
    for (int y = 0; y < h; ++y) {
        // Distances are measured from pixel centres, hence the half. dy tells how far the row
        // reaches into the top or bottom corner zone: with radius 28 and height 108, rows 0 and
        // 107 both give 27.5, and row 50 gives 0 and is skipped.
        const double cy = y + 0.5;
        const double dy = cy < radius ? radius - cy : (cy > h - radius ? cy - (h - radius) : 0);
        if (dy <= 0)
            continue;
        // Reading the line as QRgb needs a format of 32 bits per pixel, which logoPicture()
        // delivers.
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const double cx = x + 0.5;
            const double dx = cx < radius ? radius - cx : (cx > w - radius ? cx - (w - radius) : 0);
            // Only pixels with both distances above zero lie in a corner square; the straight
            // edges between the corners stay as they are.
            if (dx <= 0)
                continue;
            // The half makes a soft edge one pixel wide, centred on the arc. With radius 28 the
            // outermost pixel has dx = dy = 27.5, a distance of about 38.9 and so cover 0; a
            // centre exactly 28 away gets 0.5, and one at 27.5 or nearer gets 1.
            const double cover = std::clamp(radius - std::hypot(dx, dy) + 0.5, 0.0, 1.0);
            const QRgb p = line[x];
            // All four channels are scaled alike because the pixels are premultiplied; lowering
            // alpha alone would leave colours larger than their alpha.
            line[x] = qRgba(qRound(qRed(p) * cover), qRound(qGreen(p) * cover), qRound(qBlue(p) * cover),
                            qRound(qAlpha(p) * cover));
        }
    }
    return picture;
}

// Sets a path, or a table or column name, off from the Persian sentence around it. Separators
// become the platform's own; a name without slashes passes that step unchanged.
QString quoted(const QString &path)
{
    return QStringLiteral("«") + ltrIsolate(QDir::toNativeSeparators(path)) + QStringLiteral("»");
}

// An icon painted in the theme's error colour, read when it paints.
class FailureMark : public QWidget {
public:
    FailureMark(const QString &icon, int size, QWidget *parent) : QWidget(parent), m_icon(icon)
    {
        setObjectName(QStringLiteral("startupFailureIcon"));
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        drawIcon(painter, QRectF(rect()), m_icon, currentTheme().scheme.error, width());
    }

private:
    QString m_icon;
};
} // namespace

// Each case gives icon, headline, body and advice in that order, for showFailure() to lay out. The
// switch has no default label, so a compiler can warn when a new OpenProblem has no text here.
StartupMessage startupFailureMessage(const OpenFailure &failure)
{
    const QString path = quoted(failure.path);
    switch (failure.problem) {
    case OpenProblem::FolderIsFile:
        return {
            QStringLiteral("folder"), QStringLiteral("پوشه داده‌ها ساخته نشد"),
            QStringLiteral("مسیر ") + path +
                QStringLiteral(
                    " یک فایل است، نه پوشه، و پوشه داده‌ها در آن ساخته "
                    "نمی‌شود."),
            QStringLiteral(
                "نام آن فایل را عوض کنید یا آن را به جای دیگری ببرید، سپس برنامه را دوباره باز کنید.")};
    case OpenProblem::FileIsFolder:
        return {QStringLiteral("folder"), QStringLiteral("به جای فایل داده یک پوشه هست"),
                QStringLiteral("در مسیر ") + path + QStringLiteral(" به جای فایل داده یک پوشه هست."),
                QStringLiteral("آن پوشه را به جای دیگری ببرید یا نامش را عوض کنید، سپس برنامه را دوباره باز "
                               "کنید.")};
    case OpenProblem::NotADatabase:
        return {
            QStringLiteral("error_outline"), QStringLiteral("فایل داده خوانده نشد"),
            QStringLiteral("فایل ") + path + QStringLiteral(" فایل داده این برنامه نیست."),
            QStringLiteral("اگر فایل پشتیبان دارید، آن را بازیابی کنید؛ یا این فایل را به جای دیگری ببرید تا "
                           "برنامه با داده‌های خالی شروع شود.")};
    case OpenProblem::Damaged:
        return {
            QStringLiteral("report_problem"), QStringLiteral("فایل داده آسیب دیده است"),
            QStringLiteral("بخشی از ") + path +
                QStringLiteral(" خراب است و خوانده نمی‌شود."),
            QStringLiteral(
                "یک رونوشت از این فایل نگه دارید و داده‌ها را از آخرین فایل پشتیبان بازیابی "
                "کنید.")};
    case OpenProblem::ReadOnly:
        return {
            QStringLiteral("lock_outline"), QStringLiteral("فایل داده باز نشد"),
            QStringLiteral("برنامه اجازه نوشتن در ") + path +
                QStringLiteral(" را ندارد و نتوانست فایل داده را باز کند."),
            QStringLiteral(
                "به این فایل و پوشه آن اجازه نوشتن بدهید، یا فایل را به پوشه‌ای ببرید که "
                "اجازه "
                "نوشتن دارد.")};
    case OpenProblem::NewerVersion:
        return {
            QStringLiteral("system_update"),
            QStringLiteral("فایل داده از نسخه تازه‌تر برنامه است"),
            QStringLiteral("فایل ") + path +
                QStringLiteral(
                    " را نسخه تازه‌تری از برنامه نوشته است و این نسخه نمی‌تواند آن را "
                    "بخواند."),
            QStringLiteral("برنامه را به آخرین نسخه به‌روزرسانی کنید.")};
    // Here failure.detail is the name of the table, while the path still names the file.
    case OpenProblem::MissingTable:
        return {
            QStringLiteral("table_view"), QStringLiteral("فایل داده ناقص است"),
            QStringLiteral("جدول ") + quoted(failure.detail) + QStringLiteral(" در ") + path +
                QStringLiteral(" نیست."),
            QStringLiteral(
                "برنامه را ببندید و دوباره باز کنید تا جدول‌های ناقص ساخته شوند؛ اگر درست "
                "نشد، "
                "داده‌ها را از فایل پشتیبان بازیابی کنید.")};
    case OpenProblem::DiskFull:
        return {QStringLiteral("save"), QStringLiteral("دیسک پر است"),
                QStringLiteral("فضای دیسک برای باز کردن ") + path +
                    QStringLiteral(" کافی نیست؛ هیچ داده‌ای از دست نرفت."),
                QStringLiteral("کمی فضا آزاد کنید و برنامه را دوباره باز کنید.")};
    case OpenProblem::Other:
        break;
    }
    // Reached for OpenProblem::Other and for a value that matches no case, so a message always
    // comes back. This text shows failure.detail itself, as there is no wording for the cause.
    return {QStringLiteral("error_outline"), QStringLiteral("فایل داده باز نشد"),
            QStringLiteral("فایل ") + path + QStringLiteral(" باز نشد: ") + ltrIsolate(failure.detail),
            QStringLiteral("برنامه را ببندید و دوباره باز کنید؛ اگر باز هم نشد، با پشتیبانی تماس بگیرید.")};
}

namespace {

// What is wrong with a damaged file, as the notice names it; empty when nothing more is known.
QString damageText(Damage damage, const QString &detail)
{
    // detail is a table name for MissingTable and InvalidText and a column name for MissingColumn
    // and InvalidValue; the other cases do not use it.
    switch (damage) {
    case Damage::Pages:
        return QStringLiteral("بخشی از آن خراب است");
    case Damage::MissingTable:
        return QStringLiteral("جدول ") + quoted(detail) + QStringLiteral(" در آن نیست");
    case Damage::MissingColumn:
        return QStringLiteral("ستون ") + quoted(detail) + QStringLiteral(" در آن نیست");
    case Damage::EmptyFile:
        return QStringLiteral("فایل خالی است");
    case Damage::InvalidText:
        return QStringLiteral("شناسه‌هایی در جدول ") + quoted(detail) +
               QStringLiteral(" متن درستی نیستند");
    case Damage::InvalidValue:
        return QStringLiteral("مقدارهایی در ستون ") + quoted(detail) +
               QStringLiteral(" خالی یا از نوع نادرست‌اند");
    case Damage::None:
        break;
    }
    return QString();
}

} // namespace

// Joins the reason, the shared clause in opened and the advice on how to edit again.
// ReadOnlyReason::None gives an empty string. damage and detail count only for
// ReadOnlyReason::Damaged.
QString readOnlyNotice(ReadOnlyReason reason, const QString &path, Damage damage, const QString &detail)
{
    const QString opened = QStringLiteral(
        "تنها برای دیدن باز شد؛ تغییرات ذخیره نمی‌شوند.");
    switch (reason) {
    case ReadOnlyReason::None:
        break;
    case ReadOnlyReason::FileReadOnly:
        return QStringLiteral("فایل داده فقط‌خواندنی است و ") + opened +
               QStringLiteral(" برای ویرایش، به ") + quoted(path) + QStringLiteral(" اجازه نوشتن بدهید.");
    // Permission is missing on the folder, so the advice names that and not the file: for
    // /data/a.db it is /data.
    case ReadOnlyReason::FolderReadOnly:
        return QStringLiteral(
                   "پوشه داده‌ها اجازه نوشتن ندارد و فایل داده ") +
               opened + QStringLiteral(" برای ویرایش، به پوشه ") + quoted(QFileInfo(path).absolutePath()) +
               QStringLiteral(" اجازه نوشتن بدهید.");
    case ReadOnlyReason::NewerVersion:
        return QStringLiteral(
                   "فایل داده از نسخه تازه‌تری از برنامه است و ") +
               opened +
               QStringLiteral(" برای ویرایش، برنامه را به‌روزرسانی کنید.");
    case ReadOnlyReason::Damaged: {
        // With Damage::None this is empty, and the sentence then runs on without the part in
        // parentheses.
        const QString what = damageText(damage, detail);
        return QStringLiteral("فایل داده آسیب دیده است") +
               (what.isEmpty() ? QString() : QStringLiteral(" (") + what + QStringLiteral(")")) +
               QStringLiteral(" و ") + opened +
               QStringLiteral(
                   " یک رونوشت از آن نگه دارید و داده‌ها را از فایل پشتیبان بازیابی "
                   "کنید.");
    }
    }
    return QString();
}

// The ring is made at rest; showEvent() starts it. A turn takes 1200 ms, and since 360 degrees
// look the same as 0 the endless loop shows no jump. valueChanged only asks for a repaint, and
// paintEvent() reads the angle itself.
ProgressRing::ProgressRing(int diameter, double stroke, QWidget *parent)
    : QWidget(parent), m_diameter(diameter), m_stroke(stroke)
{
    setObjectName(QStringLiteral("progressRing"));
    setFixedSize(diameter, diameter);
    m_spin = new QVariantAnimation(this);
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(360.0);
    m_spin->setDuration(1200);
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

QSize ProgressRing::sizeHint() const
{
    return {m_diameter, m_diameter};
}

// Together with hideEvent() this lets the animation run only while the ring is shown, so a hidden
// ring asks for no repaints. After a stop it begins at 0 degrees again.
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
    // The pen is centred on the arc, so half its width falls outside; the extra half unit leaves
    // room for the smoothed edge. A stroke of 3 gives an inset of 2 and, in a ring of 28, a box of
    // 24.
    const double inset = m_stroke / 2 + 0.5;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // At an angle of 0 the arc starts at 90 degrees, the top; at 90 it starts at 0, the right
    // side. The negative span carries it 100 degrees on from there.
    const double angle = m_spin->currentValue().toDouble();
    // Qt counts angles counter-clockwise in 1/16 degrees; the arc turns clockwise.
    painter.drawArc(box, int((90 - angle) * 16), int(-100 * 16));
}

QImage logoPicture(int size, qreal dpr, const QString &file)
{
    const int pixels = qRound(size * dpr);
    const QFileInfo info(file);
    QImage picture(info.path() + QLatin1Char('/') + info.completeBaseName() + QLatin1Char('-') +
                   QString::number(pixels) + QLatin1Char('.') + info.suffix());
    if (picture.isNull()) {
        picture = QImage(file);
        if (picture.isNull())
            return picture;
        // The aspect ratio is kept, so a picture that is not square ends up smaller than asked in
        // one direction.
        picture = picture.scaled(QSize(pixels, pixels), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    // The format smooth scaling gives, so the shipped picture paints as the scaled one did.
    picture = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // With the ratio set, 72 pixels at 1.5 count as 48 units again when they are painted.
    picture.setDevicePixelRatio(dpr);
    return picture;
}

QIcon logoIcon()
{
    QIcon icon;
    for (int pixels : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/assets/icon/logo-%1.png").arg(pixels), QSize(pixels, pixels));
    return icon;
}

LogoMark::LogoMark(int size, QWidget *parent) : QWidget(parent), m_size(size)
{
    setObjectName(QStringLiteral("logo"));
    setFixedSize(size, size);
    setSource(QString::fromUtf16(kLogoFile));
}

// Loads and rounds the picture for the pixel ratio of this moment. A path that cannot be read
// leaves m_logo null, and paintEvent() then draws the gradient with the icon.
void LogoMark::setSource(const QString &path)
{
    const qreal dpr = devicePixelRatioF();
    m_logo = logoPicture(m_size, dpr, path);
    // The rounding works in pixels, so the radius is multiplied by the ratio: 108 units at a ratio
    // of 2 get 56.
    if (!m_logo.isNull())
        m_logo = withRoundedCorners(m_logo, kLogoRadius * m_size / 108.0 * dpr);
    update();
}

void LogoMark::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The plain copy needs a picture that fills the widget exactly. At 108 units and a ratio of
    // 1.1, 118.8 rounds to 119 pixels, which are about 108.2 units, so that picture takes the
    // scaled drawing below.
    if (!m_logo.isNull() && m_logo.deviceIndependentSize() == QSizeF(size())) {
        painter.drawImage(QPointF(0, 0), m_logo); // its corners are rounded already
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // This radius is in widget units, so the pixel ratio does not enter.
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

// The stretches at both ends keep the stack centred in height. Fonts and gaps are read from the
// theme once, here.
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
    m_ring = new ProgressRing(28, 3, this);
    layout->addWidget(m_ring, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

void SplashScreen::showFailure(const StartupMessage &message)
{
    const Theme &theme = currentTheme();
    // Deleting the old notice takes its labels along, so a repeated call shows only the new
    // message and failureTexts() finds only its labels.
    delete m_failure;
    m_failure = new QWidget(this);
    m_failure->setObjectName(QStringLiteral("startupFailure"));
    m_failure->setMaximumWidth(int(theme.scaled(460)));
    auto *column = new QVBoxLayout(m_failure);
    column->setContentsMargins(int(theme.scaled(24)), 0, int(theme.scaled(24)), 0);
    column->setSpacing(int(theme.scaled(8)));
    column->addWidget(new FailureMark(message.icon, int(theme.scaled(40)), m_failure), 0, Qt::AlignHCenter);
    column->addSpacing(int(theme.scaled(4)));
    // The entries refer to the strings in message without copying them, which is enough because
    // they are used only within this call. failureTexts() looks the labels up by these names.
    const struct {
        const QString &text;
        const char *name;
        double size;
        int weight;
    } lines[] = {{message.headline, "startupFailureHeadline", 17, 700},
                 {message.body, "startupFailureBody", 14, 400},
                 {message.advice, "startupFailureAdvice", 14, 400}};
    for (const auto &line : lines) {
        auto *label = new QLabel(line.text, m_failure);
        label->setObjectName(QLatin1String(line.name));
        label->setFont(theme.font(line.size, line.weight));
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        // The path can be copied from the sentence.
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(label);
    }
    // Centred at its widest, narrower with the window; the wrapped lines take the height they need.
    auto *row = new QHBoxLayout;
    // Of 102 parts of the width the notice claims 100, until its maximum stops it and the two
    // stretches share the rest equally.
    row->addStretch(1);
    row->addWidget(m_failure, 100);
    row->addStretch(1);
    // The cast relies on the constructor having installed a QVBoxLayout.
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    // On the first call the ring has index 5, after stretch, logo, gap, title and gap. The row
    // takes that index and the ring moves to 6, where it needs no room once hidden.
    layout->insertLayout(layout->indexOf(m_ring), row);
    m_ring->hide();
    // A child created after its parent came on screen stays hidden until it is shown explicitly.
    m_failure->show();
}

bool SplashScreen::showsFailure() const
{
    return m_failure != nullptr;
}

// Gives headline, body and advice in that order, as the labels hold them, or an empty list when
// there is no notice. A name changed in showFailure() must be changed here too, or its text is
// silently left out.
QStringList SplashScreen::failureTexts() const
{
    QStringList texts;
    if (!m_failure)
        return texts;
    for (const char *name : {"startupFailureHeadline", "startupFailureBody", "startupFailureAdvice"}) {
        if (auto *label = m_failure->findChild<QLabel *>(QLatin1String(name)))
            texts << label->text();
    }
    return texts;
}

} // namespace ravelto::ui
