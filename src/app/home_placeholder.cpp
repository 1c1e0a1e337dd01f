/*
 * Builds one centred column of logo, title, subtitle and count, and keeps a pointer only to the
 * count label, the one text that changes. The building list's size becomes a sentence in
 * buildingCountText(), refresh() writes it to that label, and countText() reads it back from
 * there.
 */
#include "app/home_placeholder.h"

#include "app/splash_screen.h"
#include "core/format.h"
#include "core/store.h"
#include "kit/components.h"
#include "kit/theme.h"

#include <QVBoxLayout>

namespace ravelto::ui {

namespace {
constexpr int kLogoSize = 96;
constexpr double kTitleSize = 22;
constexpr double kSubtitleSize = 15;
constexpr double kCountSize = 16;
// Taken before the theme's scaling, which scaledInt() applies in the constructor.
constexpr double kCountGap = 28;
} // namespace

HomePlaceholder::HomePlaceholder(AppStore &store, QWidget *parent) : Page(store, parent)
{
    setObjectName(QStringLiteral("homePlaceholder"));
    const Theme &theme = currentTheme();
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    // With no spacing of its own, the column has only the gaps added explicitly below.
    layout->setSpacing(0);
    // Shares the spare height equally with the last stretch, which keeps the group vertically
    // centred.
    layout->addStretch(1);
    layout->addWidget(new LogoMark(kLogoSize, body), 0, Qt::AlignHCenter);
    layout->addSpacing(theme.spaceInt(Space::x2l));
    auto *title = new TextLabel(QStringLiteral("Ravelto"), kTitleSize, 700, body);
    title->setObjectName(QStringLiteral("homeTitle"));
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addSpacing(theme.spaceInt(Space::s));
    auto *subtitle = new TextLabel(QStringLiteral("مدیریت حساب‌های ساختمان"),
                                   kSubtitleSize, 400, body);
    subtitle->setObjectName(QStringLiteral("homeSubtitle"));
    subtitle->setTone(TextTone::muted);
    subtitle->setAlignment(Qt::AlignCenter);
    layout->addWidget(subtitle, 0, Qt::AlignHCenter);
    layout->addSpacing(theme.scaledInt(kCountGap));
    m_count = new TextLabel(QString(), kCountSize, 500, body);
    m_count->setObjectName(QStringLiteral("buildingCount"));
    m_count->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_count, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    setBody(body);
    // Stays after m_count is made, since refresh() uses that pointer unchecked.
    refreshNow();
}

QString HomePlaceholder::buildingCountText(qsizetype count)
{
    if (count == 0)
        return QStringLiteral("هنوز آپارتمانی ثبت نشده است.");
    // Only the number is converted: 12 gives "۱۲ آپارتمان ثبت شده است."
    return toPersianDigits(QString::number(count)) + QStringLiteral(" آپارتمان ثبت شده است.");
}

QString HomePlaceholder::countText() const
{
    return m_count->plainText();
}

void HomePlaceholder::refresh()
{
    m_count->setPlainText(buildingCountText(store().allBuildings().size()));
}

} // namespace ravelto::ui
