/*
 * Shows a centred column with the logo, a title, a subtitle and the number of buildings in the
 * store. The constructor builds the labels without fonts or count; refresh fills both in, once at
 * the end of construction and again whenever the StoreListener calls it. The store is held by
 * reference, so it must outlive the widget.
 */
#include "shell/home_placeholder.h"

#include "core/format.h"
#include "core/store.h"
#include "shell/splash_screen.h"
#include "shell/store_listener.h"
#include "shell/theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace ravelto::ui {

HomePlaceholder::HomePlaceholder(const AppStore &store, QWidget *parent) : QWidget(parent), m_store(store)
{
    setObjectName(QStringLiteral("homePlaceholder"));
    const Theme &theme = currentTheme();
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->addStretch(1);
    layout->addWidget(new LogoMark(96, this), 0, Qt::AlignHCenter);
    layout->addSpacing(int(theme.scaled(20)));
    m_title = new QLabel(QStringLiteral("Ravelto"), this);
    m_title->setObjectName(QStringLiteral("homeTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_title, 0, Qt::AlignHCenter);
    layout->addSpacing(int(theme.scaled(6)));
    m_subtitle = new QLabel(QStringLiteral("مدیریت حساب‌های ساختمان"), this);
    m_subtitle->setObjectName(QStringLiteral("homeSubtitle"));
    m_subtitle->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_subtitle, 0, Qt::AlignHCenter);
    layout->addSpacing(int(theme.scaled(28)));
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("buildingCount"));
    m_count->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_count, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    // The labels must exist by now, because refresh uses all three without a null check.
    new StoreListener(store, this, [this] { refresh(); });
    refresh();
}

QString HomePlaceholder::buildingCountText(qsizetype count)
{
    // Zero has a sentence of its own. A count of 12 is first written in ASCII digits, then turned
    // into Persian ones and put before the text.
    if (count == 0)
        return QStringLiteral("هنوز آپارتمانی ثبت نشده است.");
    return toPersianDigits(QString::number(count)) + QStringLiteral(" آپارتمان ثبت شده است.");
}

QString HomePlaceholder::countText() const
{
    return m_count->text();
}

void HomePlaceholder::refresh()
{
    // The look follows the theme of this rebuild (a changed mode or text size included);
    // the labels are restyled only when it changed, as a style sheet re-polishes.
    const Theme &theme = currentTheme();
    // m_look starts empty, so the first refresh styles the labels. It holds a copy of the theme,
    // because the comparison needs the look as it was last time.
    if (!m_look || !sameLook(*m_look, theme)) {
        m_look = theme;
        m_title->setFont(theme.font(22, 700));
        m_subtitle->setFont(theme.font(15));
        m_subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(theme.scheme.onSurfaceVariant.name()));
        m_count->setFont(theme.font(16, 500));
    }
    // Outside the look check, since the count can change while the theme does not.
    m_count->setText(buildingCountText(m_store.buildings().size()));
}

} // namespace ravelto::ui
