/*
 * Supplies the building blocks the cloud pages are made of: failure messages, a runner that lets
 * one action through at a time, and a few painted widgets. The runner disables its controls, hands
 * the action a completion callback, and on that callback shows a failure and enables the controls
 * again. The busy state of a button is kept on the button itself, as a child ring and two dynamic
 * properties, so setButtonBusy needs no object of its own. Colours and most sizes are read from
 * the theme while painting, so a theme change needs just a repaint.
 */
#include "sync/cloud_page_kit.h"

#include "core/errors.h"
#include "kit/dialogs.h"
#include "kit/error_guard.h"
#include "kit/icons.h"
#include "kit/painters.h"
#include "kit/text_cache.h"
#include "kit/theme.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace ravelto::ui {

// Rethrows the stored exception to sort it by type, so error must not be null. The ApiException
// handler stands first because the first matching handler wins, and a general one before it could
// take its errors.
void showCloudFailure(std::exception_ptr error, const QString &unexpectedPrefix)
{
    try {
        std::rethrow_exception(error);
    } catch (const exchange::ApiException &e) {
        showSnack(exchange::apiErrorMessage(e), kDangerColor);
    } catch (const std::exception &e) {
        showSnack(unexpectedPrefix + errorText(e), kDangerColor);
    } catch (...) {
        // Nothing is known about such an error, so the prefix stands alone, without the space that
        // would separate it from a text.
        showSnack(unexpectedPrefix.trimmed(), kDangerColor);
    }
}

// ---- one action at a time ----

CloudActionRunner::CloudActionRunner(QWidget *page, QString unexpectedPrefix)
    : QObject(page), m_prefix(std::move(unexpectedPrefix))
{
}

void CloudActionRunner::addControl(QWidget *control)
{
    m_controls.append(control);
    // A control added in the middle of an action starts disabled like the others.
    control->setEnabled(!m_busy);
}

void CloudActionRunner::setBusy(bool busy)
{
    m_busy = busy;
    // The list holds weak pointers, so controls deleted since they were added are skipped. The
    // signal comes last: its listeners find m_busy and the controls already changed.
    for (const QPointer<QWidget> &control : std::as_const(m_controls)) {
        if (control)
            control->setEnabled(!busy);
    }
    Q_EMIT busyChanged(busy);
}

// Starts the action and returns at once; busy lasts until the action calls done, which may be long
// after run() has returned. With a second press during a sync, m_busy is still true, so run()
// returns false and that action is never called.
bool CloudActionRunner::run(std::function<void(exchange::ApiDone done)> action)
{
    if (m_busy)
        return false;
    setBusy(true);
    QPointer<CloudActionRunner> self(this);
    auto done = guarded([self](exchange::ApiResult<exchange::Nothing> result) {
        if (!self)
            return;
        // busy is cleared even when showing the failure throws.
        struct Clear {
            // The pointer is weak because showing the failure may take the page, and this runner
            // with it, away before the destructor runs.
            QPointer<CloudActionRunner> runner;
            ~Clear()
            {
                if (runner)
                    runner->setBusy(false);
            }
        } clear{self};
        if (!result.succeeded())
            showCloudFailure(result.error(), self->m_prefix);
    });
    try {
        // An action that throws before it could hand over its work still ends through done, so its
        // error is shown and the controls come back. The call is made inside the handler, while
        // the exception is still the current one. run() then returns true, since the action was
        // started.
        action(done);
    } catch (...) {
        done(exchange::ApiResult<exchange::Nothing>::current());
    }
    return true;
}

// ---- list tile ----

namespace {

class TileIcon : public ThemedWidget {
public:
    TileIcon(const QString &icon, const QColor &color, QWidget *parent)
        : ThemedWidget(parent), m_icon(icon), m_color(color)
    {
        setFixedSize(40, 40);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(m_color, 0.12));
        p.drawRoundedRect(QRectF(rect()), 12, 12);
        drawIcon(p, QRectF(rect()), m_icon, m_color, 22);
    }

private:
    QString m_icon;
    QColor m_color;
};

class Chevron : public ThemedWidget {
public:
    explicit Chevron(QWidget *parent) : ThemedWidget(parent) { setFixedSize(24, 24); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // A chevron pointing to the end of the line (left in right to left).
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        drawIcon(p, QRectF(rect()), rtl ? QStringLiteral("chevron_left") : QStringLiteral("chevron_right"),
                 withOpacity(currentTheme().onSurface(), isEnabled() ? 0.45 : 0.2), 22);
    }
};

} // namespace

CloudListTile::CloudListTile(const QString &icon, const QColor &iconColor, const QString &title,
                             const QString &subtitle, std::function<void()> onClick, QWidget *parent)
    : QWidget(parent), m_onClick(std::move(onClick))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(title);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(12);
    row->addWidget(new TileIcon(icon, iconColor, this));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new TextLabel(title, 14, 600, this);
    m_title->setWordWrap(true);
    texts->addWidget(m_title);
    if (!subtitle.isEmpty()) {
        auto *sub = new TextLabel(subtitle, 11.5, 400, this);
        sub->setObjectName(QStringLiteral("tileSubtitle"));
        sub->setOpacity(0.6);
        sub->setWordWrap(true);
        texts->addWidget(sub);
    }
    row->addLayout(texts, 1);
    row->addWidget(new Chevron(this));
}

void CloudListTile::setTitleColor(const QColor &color)
{
    m_title->setColor(color);
}

void CloudListTile::mouseReleaseEvent(QMouseEvent *event)
{
    // A press that is dragged off the tile and let go outside is dropped, as with an ordinary
    // button. The callback comes last, and nothing of the tile is touched after it.
    if (isEnabled() && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        m_onClick)
        m_onClick();
}

void CloudListTile::keyPressEvent(QKeyEvent *event)
{
    if (isEnabled() && m_onClick &&
        (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        m_onClick();
        return;
    }
    // Other keys go to the base class, so Tab and the page's own keys keep working while the tile
    // has the focus.
    QWidget::keyPressEvent(event);
}

void CloudListTile::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Qt sends this event also when a parent is disabled, so the title dims with the whole card
    // and not just after a direct setEnabled(false).
    if (event->type() == QEvent::EnabledChange)
        m_title->setOpacity(isEnabled() ? 1.0 : 0.45);
}

// ---- gradient badge ----

GradientBadge::GradientBadge(double size, double radius, const QString &icon, const QString &text,
                             double glyphSize, bool diagonal, QWidget *parent)
    : ThemedWidget(parent), m_size(size), m_radius(radius), m_icon(icon), m_text(text), m_glyph(glyphSize),
      m_diagonal(diagonal)
{
    setFixedSize(sizeHint());
}

void GradientBadge::setText(const QString &text)
{
    m_text = text;
    update();
}

QSize GradientBadge::sizeHint() const
{
    const int s = currentTheme().scaledInt(m_size);
    return QSize(s, s);
}

void GradientBadge::paintEvent(QPaintEvent *)
{
    // The size depends on the theme's scale, so it is taken again at each paint; with an unchanged
    // size the call has no effect and causes no further layout.
    setFixedSize(sizeHint());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    // Horizontal, or from the top-right corner to the bottom-left one.
    QLinearGradient g = m_diagonal ? QLinearGradient(r.topRight(), r.bottomLeft())
                                   : QLinearGradient(r.topLeft(), r.topRight());
    g.setColorAt(0, QColor(0x63, 0x66, 0xF1));
    g.setColorAt(1, QColor(0x8B, 0x5C, 0xF6));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    const double radius = currentTheme().scaled(m_radius);
    p.drawRoundedRect(r, radius, radius);
    const double glyph = currentTheme().scaled(m_glyph);
    // The icon wins over the text; the letter is painted only when no icon name was given.
    if (!m_icon.isEmpty()) {
        drawIcon(p, r, m_icon, Qt::white, glyph);
        return;
    }
    paintTextLine(p, r, m_text, currentTheme().font(m_glyph, 700), Qt::white, Qt::AlignHCenter,
                  layoutDirection() == Qt::RightToLeft);
}

// ---- tinted card ----

TintedCard::TintedCard(std::function<QColor()> fill, QWidget *parent)
    : ThemedWidget(parent), m_fill(std::move(fill))
{
}

void TintedCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme &theme = currentTheme();
    p.setPen(theme.highContrast ? QPen(theme.cardBorder, theme.cardBorderWidth) : QPen(Qt::NoPen));
    p.setBrush(m_fill());
    const double radius = theme.cardRadius;
    // Pulled in by half a pixel on each side, so a border one pixel wide falls inside the widget
    // and isn't cut at its edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

// ---- progress ring ----

ButtonRing::ButtonRing(double size, const QColor &color, QWidget *parent)
    : ThemedWidget(parent), m_size(size), m_color(color)
{
    // The ring lies on top of a button; without this it would catch the clicks meant for the
    // button.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
}

QSize ButtonRing::sizeHint() const
{
    const int s = qRound(m_size);
    return QSize(s, s);
}

void ButtonRing::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // In a button, the colour of its label as it stands now (a busy button is often
    // disabled, and its label greyed with it).
    QColor color = m_color;
    if (const auto *button = qobject_cast<const QAbstractButton *>(parentWidget()))
        color = buttonLabelColor(button);
    QPen pen(color, 2);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    const QRectF r = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock, so the
    // minus sign makes the ring turn clockwise. At m_angle 90 the three-quarter arc starts at
    // -1440, which is six o'clock.
    p.drawArc(r, -m_angle * 16, 270 * 16);
}

void ButtonRing::timerEvent(QTimerEvent *)
{
    // A step of 18 degrees every 40 ms makes 20 steps, or 0.8 seconds, for a full turn; 342 + 18
    // wraps to 0.
    m_angle = (m_angle + 18) % 360;
    update();
}

void ButtonRing::showEvent(QShowEvent *)
{
    // The timer runs only while the ring is shown. An id of 0 means no timer, so a repeated show
    // event doesn't start a second one.
    if (!m_timer)
        m_timer = startTimer(40);
}

void ButtonRing::hideEvent(QHideEvent *)
{
    if (m_timer)
        killTimer(m_timer);
    m_timer = 0;
}

// The child named "busyRing" is the state: busy twice adds no second ring, and idle without a ring
// changes nothing. Pass the same replaceLabel to both calls, or the label taken away by the first
// isn't put back by the second.
void setButtonBusy(QPushButton *button, bool busy, bool replaceLabel)
{
    auto *ring = button->findChild<ButtonRing *>(QStringLiteral("busyRing"), Qt::FindDirectChildrenOnly);
    if (!busy) {
        if (ring) {
            // Deleted at once and not later, so a busy call right after this one finds no ring and
            // makes a new one.
            delete ring;
            button->setIcon(button->property("idleIcon").value<QIcon>());
            if (replaceLabel)
                button->setText(button->property("idleText").toString());
        }
        return;
    }
    if (ring)
        return;
    // Saved before it is cleared; the idle call restores from this property, so an icon set on the
    // button meanwhile would be overwritten.
    button->setProperty("idleIcon", button->icon());
    button->setIcon(QIcon());
    if (replaceLabel) {
        button->setProperty("idleText", button->text());
        button->setText(QString());
    }
    ring = new ButtonRing(replaceLabel ? 18 : 16, Qt::white, button);
    ring->setObjectName(QStringLiteral("busyRing"));
    const QSize s = ring->size();
    int x = (button->width() - s.width()) / 2;
    if (!replaceLabel) {
        // Where the icon was: before the label, as wide as the style measures it.
        const int textWidth = qCeil(text_cache::advance(button->text(), button->font()));
        // The ring sits 8 pixels before the centred label. In a button 200 wide with a label of 80
        // and a ring of 16, start is 60 - 16 - 8 = 36; right to left it is mirrored to 200 - 36 -
        // 16 = 148, 8 past the label's right end at 140.
        const int start = (button->width() - textWidth) / 2 - s.width() - 8;
        x = button->layoutDirection() == Qt::RightToLeft ? button->width() - start - s.width() : start;
    }
    ring->move(std::max(0, x), (button->height() - s.height()) / 2);
    ring->show();
}

void addCentredColumn(QBoxLayout *layout, QWidget *column, int maxWidth)
{
    column->setMaximumWidth(maxWidth);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addStretch(1);
    // The weight of 1000 against 1 gives the column practically all the room until it reaches
    // maxWidth; what is left over then goes to the two equal stretches, which keeps it in the
    // middle.
    row->addWidget(column, 1000);
    row->addStretch(1);
    layout->addLayout(row);
}

} // namespace ravelto::ui
