/*
 * Shows how far the store's merge has come, and takes no part in the merge itself. An event filter
 * on the store wakes poll when the store gains a child; from then on a timer repeats poll until no
 * job is found. poll alone decides on showing, hiding and the figure, which the bar reads through
 * a reference.
 */
#include "sync/merge_progress.h"

#include "core/format.h"
#include "core/store.h"
#include "exchange/merge_job.h"
#include "kit/components.h"
#include "kit/theme.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

namespace ravelto::ui {

namespace {

constexpr int kBarHeight = 6;

// The bar itself, painted in the theme's colours of the moment.
class Bar : public QWidget {
public:
    // Keeps a reference to the owner's figure, not a copy, so a new value needs only an update()
    // call.
    Bar(const int &permille, QWidget *parent) : QWidget(parent), m_permille(permille)
    {
        setFixedHeight(kBarHeight);
        setAttribute(Qt::WA_OpaquePaintEvent, false);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Theme &theme = currentTheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QRectF whole = QRectF(rect());
        const double radius = whole.height() / 2;
        p.setBrush(theme.scheme.surfaceVariant);
        p.drawRoundedRect(whole, radius, radius);
        const double share = std::clamp(m_permille / 1000.0, 0.0, 1.0);
        if (share <= 0)
            return;
        QRectF done = whole;
        // At least as wide as it is high, so the round ends fit: on a bar 200 by 6, 10 permille
        // would be 2 wide and is drawn 6 wide.
        done.setWidth(std::max(whole.height(), whole.width() * share));
        // From the start of the reading direction.
        if (layoutDirection() == Qt::RightToLeft)
            done.moveRight(whole.right());
        p.setBrush(theme.primary());
        p.drawRoundedRect(done, radius, radius);
    }

private:
    const int &m_permille;
};

} // namespace

// m_permille is declared after m_bar and so is not yet set when Bar is made. Bar's constructor may
// bind the reference but must not read it.
MergeProgress::MergeProgress(AppStore &store, QWidget *parent)
    : QWidget(parent), m_store(store), m_line(new TextLabel(lineFor(0), TextRole::caption, this)),
      m_bar(new Bar(m_permille, this)), m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("mergeProgress"));
    m_line->setTone(TextTone::muted);
    m_line->setAccessibleName(m_line->text());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(m_line);
    layout->addWidget(m_bar);
    m_timer->setInterval(50);
    connect(m_timer, &QTimer::timeout, this, &MergeProgress::poll);
    // A merge's job is made as a child of the store: the bar looks at it from then
    // until it ends, and sleeps while no merge runs.
    m_store.installEventFilter(this);
    // Catches a merge that was already running when this widget was made.
    poll();
}

bool MergeProgress::eventFilter(QObject *watched, QEvent *event)
{
    // ChildAdded is sent while the child is still being constructed, so the look at the job waits
    // for the event loop.
    if (watched == &m_store && event->type() == QEvent::ChildAdded && !m_timer->isActive())
        QTimer::singleShot(0, this, [this] { poll(); });
    return QWidget::eventFilter(watched, event);
}

QString MergeProgress::lineFor(int permille)
{
    // Whole division drops the tenths: 459 gives 45, and 100 appears only at 1000.
    return QStringLiteral("ادغام اطلاعات… ") + toPersianDigits(QString::number(permille / 10)) +
           QStringLiteral("٪");
}

void MergeProgress::poll()
{
    const exchange::MergeJob *job = exchange::MergeJob::running(m_store);
    if (!job) {
        m_timer->stop();
        // isHidden tells of this widget's own state, even while the page around it is off screen.
        if (!isHidden())
            hide();
        return;
    }
    if (!m_timer->isActive())
        m_timer->start();
    const int now = job->permille();
    if (now != m_permille || isHidden()) {
        m_permille = now;
        m_line->setPlainText(lineFor(now));
        m_line->setAccessibleName(m_line->text());
        m_bar->update();
    }
    if (isHidden())
        show();
}

} // namespace ravelto::ui
