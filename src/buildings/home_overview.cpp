/*
 * Paints and updates the overview on the home screen: three figure tiles, the cards of suggested
 * actions and the list of main debtors. HomeOverview::setFigures hands a set of figures to the
 * tiles, to updateActions and to updateDebtors, which reuse the widgets they have and repaint only
 * what changed. Action cards may be many, so those beyond the first screens wait in
 * m_waitingActions and are made in later turns, or at once when the keyboard focus enters the
 * cards or actionCards is called. m_actionOrder holds the full order that such late cards are
 * placed by, so it has to be filled before any card is made. A triggered card ends in runAction,
 * and a clicked debtor opens the unit's page.
 */
#include "buildings/home_overview.h"

#include "buildings/account_actions.h"
#include "buildings/unit_page.h"
#include "core/format.h"
#include "core/store.h"
#include "invoices/invoice_links.h"
#include "kit/comp_unit.h"
#include "kit/dialogs.h"
#include "kit/error_guard.h"
#include "kit/icons.h"
#include "kit/layout.h"
#include "kit/page.h"
#include "kit/painters.h"
#include "kit/text_cache.h"
#include "kit/theme.h"
#include "kit/tonal_button.h"
#include "reports/debt_reminder_sheet.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMap>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace ravelto::ui {

namespace {

// Sizes before scaling: the lengths go through Theme::scaled and the text sizes through
// Theme::font where they are used.
constexpr double kTileIcon = 18;
constexpr double kTileValue = 16;
constexpr double kTileLabel = 10.5;
constexpr double kTileCaption = 10;
constexpr double kTilePadding = 12;
constexpr double kTileRadius = 16;
constexpr double kTileGap = 10;

constexpr double kActionIcon = 20;
constexpr double kActionTitle = 12.5;
constexpr double kActionSubtitle = 11;
constexpr double kActionPadding = 12;
constexpr double kActionRadius = 14;
constexpr double kActionGap = 8;

constexpr double kDebtorsHeader = 12.5;
constexpr double kDebtorText = 12.5;
// This is a radius: the avatar is 28 across before scaling.
constexpr double kDebtorAvatar = 14;

void paintElevatedCard(QPainter &p, const QRectF &r, double radius)
{
    const Theme &t = currentTheme();
    // A faint shadow under the card's surface.
    for (int i = 2; i >= 1; --i) {
        // The wider, lower layer is drawn first: it reaches 1 pixel past each side and 2 below,
        // the next one 0.5 and 1. Where they overlap the shade is darker, which gives the soft
        // edge. Callers have to leave that room inside the widget, or the shadow is clipped.
        QPainterPath shade;
        shade.addRoundedRect(r.adjusted(-i * 0.5, i, i * 0.5, i), radius, radius);
        p.fillPath(shade, QColor(0, 0, 0, t.dark ? 40 : 12));
    }
    paintCard(p, r, radius);
}
} // namespace

// ---- OverviewStatCard ----

OverviewStatCard::OverviewStatCard(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("overviewTile"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    onThemeChanged(this, [this] {
        updateGeometry();
        update();
    });
}

void OverviewStatCard::setTile(const OverviewTile &tile)
{
    // Compared field by field so that a refresh with unchanged figures causes no repaint.
    const bool same = tile.label == m_tile.label && tile.value == m_tile.value &&
                      tile.caption == m_tile.caption && tile.icon == m_tile.icon &&
                      tile.color == m_tile.color;
    if (same)
        return;
    m_tile = tile;
    setAccessibleName(tile.label + QLatin1Char(' ') + tile.value + QLatin1Char(' ') + tile.caption);
    // No updateGeometry is needed, because the size hint depends on the theme's fonts and sizes
    // and not on the texts.
    update();
}

QSize OverviewStatCard::sizeHint() const
{
    const Theme &t = currentTheme();
    // Built from the same parts, in the same order, as paintEvent stacks them: padding, icon, a
    // gap of 4 and three lines of text. At a scale of 1 that is 24 + 18 + 4 = 46 plus the three
    // line heights. A change to one method has to be made in the other too.
    const double h = 2 * t.scaled(kTilePadding) + t.scaled(kTileIcon) + t.scaled(4) +
                     QFontMetricsF(t.font(kTileValue, 800)).height() +
                     QFontMetricsF(t.font(kTileLabel)).height() +
                     QFontMetricsF(t.font(kTileCaption, 600)).height();
    return QSize(t.scaledInt(100), qCeil(h));
}

QSize OverviewStatCard::minimumSizeHint() const
{
    return QSize(currentTheme().scaledInt(60), sizeHint().height());
}

void OverviewStatCard::paintEvent(QPaintEvent *)
{
    const Theme &t = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Leaves 1 pixel at each side and 2 at the bottom for the shadow that paintElevatedCard draws
    // outside the card.
    const QRectF card = QRectF(rect()).adjusted(1, 0, -1, -2);
    paintElevatedCard(p, card, t.scaled(kTileRadius));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // A tile without a colour of its own takes the theme's primary colour, for the icon and the
    // caption alike.
    const QColor color = m_tile.color.value_or(t.primary());
    const double pad = t.scaled(kTilePadding);
    const QRectF inner = card.adjusted(pad, pad, -pad, -pad);
    double y = inner.top();
    const double icon = t.scaled(kTileIcon);
    drawIcon(p, QRectF(rtl ? inner.right() - icon : inner.left(), y, icon, icon), m_tile.icon, color, icon);
    y += icon + t.scaled(4);

    // The value shrinks to fit the tile's width.
    QFont valueFont = t.font(kTileValue, 800);
    const double valueWidth = text_cache::advance(m_tile.value, valueFont);
    // Measured before the font is shrunk and used for the row in any case, so the labels of
    // neighbouring tiles stay on one level even when one value is smaller.
    const double valueHeight = QFontMetricsF(valueFont).height();
    // The point size is reduced by the ratio of the widths: a value 120 wide in a space of 90 goes
    // from size 16 to 12. The label and the caption are cut with an ellipsis instead, since a
    // shortened number would mislead.
    if (valueWidth > inner.width() && valueWidth > 0)
        valueFont.setPointSizeF(valueFont.pointSizeF() * inner.width() / valueWidth);
    paintTextLine(p, QRectF(inner.left(), y, inner.width(), valueHeight), m_tile.value, valueFont,
                  t.onSurface(), Qt::AlignLeading, rtl);
    y += valueHeight;

    const QFont labelFont = t.font(kTileLabel);
    const double labelHeight = QFontMetricsF(labelFont).height();
    paintTextLine(p, QRectF(inner.left(), y, inner.width(), labelHeight),
                  text_cache::elided(m_tile.label, labelFont, inner.width()), labelFont,
                  withOpacity(t.onSurface(), 0.55), Qt::AlignLeading, rtl);
    y += labelHeight;

    const QFont captionFont = t.font(kTileCaption, 600);
    paintTextLine(p, QRectF(inner.left(), y, inner.width(), QFontMetricsF(captionFont).height()),
                  text_cache::elided(m_tile.caption, captionFont, inner.width()), captionFont, color,
                  Qt::AlignLeading, rtl);
}

// ---- OverviewActionCard ----

OverviewActionCard::OverviewActionCard(const OverviewAction &action, bool withButton, QWidget *parent)
    : QWidget(parent), m_action(action)
{
    setObjectName(QStringLiteral("overviewAction"));
    setAccessibleName(action.title);
    // The texts wrap, so the height follows from the width; the layout asks heightForWidth only
    // when the policy says so.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    if (withButton) {
        m_button = new TonalButton(action.buttonLabel, QString(), this);
        m_button->setObjectName(QStringLiteral("actionButton"));
        // The signal carries the card's current action, read at the click, so a card that
        // setAction has changed triggers the new one.
        connect(m_button, &QAbstractButton::clicked, this, [this] { Q_EMIT triggered(m_action); });
    }
    onThemeChanged(this, [this] {
        updateGeometry();
        update();
    });
}

void OverviewActionCard::setAction(const OverviewAction &action)
{
    if (action == m_action)
        return;
    // The old height has to be taken before the action is replaced; -1 means that the card has no
    // width yet and there is nothing to compare.
    const int oldHeight = width() > 0 ? heightForWidth(width()) : -1;
    m_action = action;
    // The cached heights belong to the old texts. Without this the comparison below would find the
    // old height again and the layout would not be told of a change.
    m_heights.forget();
    setAccessibleName(action.title);
    // A title or subtitle of another length may take another number of lines.
    if (oldHeight < 0 || heightForWidth(width()) != oldHeight)
        updateGeometry();
    update();
}

// The one place that knows the card's geometry: heightForWidth takes its height, and paintEvent
// takes its rectangles together with the wrapped lines, so measuring and painting cannot drift
// apart. The line lists are optional outputs that may be null.
OverviewActionCard::Layout OverviewActionCard::layoutFor(double width, QStringList *titleLines,
                                                         QStringList *subtitleLines) const
{
    const Theme &t = currentTheme();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    Layout l;
    const double pad = t.scaled(kActionPadding);
    const double icon = t.scaled(kActionIcon);
    // The button's width includes a gap of 10 towards the text, and is 0 for a card without a
    // button.
    const double buttonWidth = m_button ? m_button->sizeHint().width() + t.scaled(10) : 0;
    // What the paddings, the icon, its gap and the button leave over. At a scale of 1, a card 340
    // wide with a button of 80 has 340 − 24 − 20 − 10 − 90 = 196 for its text. The lower limit of
    // 1 keeps the wrapping width positive on a very narrow card.
    const double textWidth = std::max(1.0, width - 2 * pad - icon - t.scaled(10) - buttonWidth);
    const QFont titleFont = t.font(kActionTitle, 700);
    const QFont subtitleFont = t.font(kActionSubtitle);
    // At most three lines for the title and two for the subtitle; a card without a width yet gets
    // no lines at all.
    const QStringList title = width > 0 ? wrapLines(m_action.title, titleFont, textWidth, 3) : QStringList();
    const QStringList subLines =
        width > 0 ? wrapLines(m_action.subtitle, subtitleFont, textWidth, 2) : QStringList();
    if (titleLines)
        *titleLines = title;
    if (subtitleLines)
        *subtitleLines = subLines;
    const double titleHeight = title.size() * QFontMetricsF(titleFont).height();
    const double subHeight = subLines.size() * QFontMetricsF(subtitleFont).height();
    // The gap of 2 counts only when there is a subtitle, so a title on its own stands exactly in
    // the middle.
    const double textHeight = titleHeight + (subLines.isEmpty() ? 0 : t.scaled(2) + subHeight);
    const double buttonHeight = m_button ? m_button->sizeHint().height() : 0;
    // The tallest of text, icon and button decides the height, and the other two are centred in
    // it.
    l.height = 2 * pad + std::max({textHeight, icon, buttonHeight});
    // The button is at the trailing side, which is the left in a right-to-left layout, so there
    // the text starts after the button; otherwise it starts after the icon.
    const double textLeft = rtl ? pad + buttonWidth : pad + icon + t.scaled(10);
    const double top = (l.height - textHeight) / 2;
    l.icon = QRectF(rtl ? width - pad - icon : pad, (l.height - icon) / 2, icon, icon);
    l.title = QRectF(textLeft, top, textWidth, titleHeight);
    l.subtitle = QRectF(textLeft, top + titleHeight + t.scaled(2), textWidth, subHeight);
    return l;
}

int OverviewActionCard::heightForWidth(int width) const
{
    // Layouts ask for the height at the same width many times, and wrapping text is costly, so the
    // result is kept for the width until setAction forgets it.
    return m_heights.at(width, [this](int w) { return qCeil(layoutFor(w).height); });
}

QSize OverviewActionCard::sizeHint() const
{
    // At the width the layout gave it. Before that no width is known, and a layout of a
    // widget whose height follows its width asks heightForWidth at the width it gives:
    // the height a card has at least, without wrapping its texts at a width of its own.
    const Theme &t = currentTheme();
    if (!testAttribute(Qt::WA_Resized)) {
        const double button = m_button ? m_button->sizeHint().height() : 0;
        return QSize(t.scaledInt(340),
                     qCeil(2 * t.scaled(kActionPadding) + std::max(t.scaled(kActionIcon), button)));
    }
    return QSize(width(), heightForWidth(width()));
}

void OverviewActionCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_button) {
        const Theme &t = currentTheme();
        const QSize size = m_button->sizeHint();
        const double pad = t.scaled(kActionPadding);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // The button is a child widget that no layout manages, so it is placed by hand. The side
        // must match the one that layoutFor keeps free of text.
        const int x = rtl ? int(pad) : width() - int(pad) - size.width();
        m_button->setGeometry(x, (height() - size.height()) / 2, size.width(), size.height());
    }
}

void OverviewActionCard::paintEvent(QPaintEvent *)
{
    const Theme &t = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QPainterPath shape;
    const double radius = t.scaled(kActionRadius);
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.fillPath(shape, withOpacity(m_action.color, 0.10));
    // The tint alone is faint, so high contrast adds an outline of at least 1 pixel in the
    // action's full colour.
    if (t.highContrast) {
        p.setPen(QPen(m_action.color, qMax(1.0, t.cardBorderWidth)));
        p.drawPath(shape);
    }
    QStringList titleLines, subtitleLines;
    // Wraps the texts again at the current width, which gives the same line count that the height
    // was worked out from.
    const Layout l = layoutFor(width(), &titleLines, &subtitleLines);
    drawIcon(p, l.icon, m_action.icon, m_action.color, t.scaled(kActionIcon));
    const QFont titleFont = t.font(kActionTitle, 700);
    const double titleLine = QFontMetricsF(titleFont).height();
    // The card's colour on its own tint; in dark themes a lighter shade of it reads better.
    const QColor titleColor =
        t.dark ? m_action.color.lighter(125) : m_action.color.darker(t.highContrast ? 160 : 110);
    double y = l.title.top();
    for (const QString &line : std::as_const(titleLines)) {
        paintTextLine(p, QRectF(l.title.left(), y, l.title.width(), titleLine), line, titleFont, titleColor,
                      Qt::AlignLeading, rtl);
        y += titleLine;
    }
    const QFont subtitleFont = t.font(kActionSubtitle);
    const double subLine = QFontMetricsF(subtitleFont).height();
    const QColor subtitleColor = withOpacity(t.onSurface(), t.highContrast ? 0.9 : 0.65);
    y = l.subtitle.top();
    for (const QString &line : std::as_const(subtitleLines)) {
        paintTextLine(p, QRectF(l.subtitle.left(), y, l.subtitle.width(), subLine), line, subtitleFont,
                      subtitleColor, Qt::AlignLeading, rtl);
        y += subLine;
    }
}

// ---- DebtorRowWidget ----

DebtorRowWidget::DebtorRowWidget(const DebtorRow &row, bool clickable, QWidget *parent)
    : QWidget(parent), m_row(row), m_clickable(clickable)
{
    setObjectName(QStringLiteral("debtorRow"));
    setAccessibleName(row.label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (clickable) {
        setCursor(Qt::PointingHandCursor);
        // Reached with Tab; Enter or Space opens the unit as a click does.
        setFocusPolicy(Qt::TabFocus);
    }
    onThemeChanged(this, [this] {
        updateGeometry();
        update();
    });
}

void DebtorRowWidget::setRow(const DebtorRow &row)
{
    // An unchanged row returns early, so a refresh does not repaint the whole list.
    if (row == m_row)
        return;
    m_row = row;
    setAccessibleName(row.label);
    update();
}

QSize DebtorRowWidget::sizeHint() const
{
    const Theme &t = currentTheme();
    // The avatar's diameter or the text's line, whichever is taller, plus 10: at a scale of 1 the
    // avatar alone gives 28 + 10 = 38.
    return QSize(t.scaledInt(200),
                 qCeil(std::max(2 * t.scaled(kDebtorAvatar), QFontMetricsF(t.font(kDebtorText)).height()) +
                       t.scaled(10)));
}

QSize DebtorRowWidget::minimumSizeHint() const
{
    return QSize(currentTheme().scaledInt(120), sizeHint().height());
}

void DebtorRowWidget::paintEvent(QPaintEvent *)
{
    const Theme &t = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double radius = t.scaled(kDebtorAvatar);
    const QRectF r = rect();
    const double avatarX = rtl ? r.right() - 2 * radius : r.left();
    paintUnitAvatar(p, QPointF(avatarX, r.center().y() - radius), radius, unitAvatarText(m_row.entry.unit),
                    unitColor(m_row.entry.unit));
    const MoneyStyle money{kDebtorText, status::kDebt, 700};
    // The amount is measured first and keeps its full width; the label gets what is left and is
    // shortened if needed.
    const QSizeF moneySize = moneyTextSize(m_row.entry.debt, money);
    const QRectF moneyRect(rtl ? r.left() : r.right() - moneySize.width(), r.top(), moneySize.width(),
                           r.height());
    paintMoneyText(p, moneyRect, m_row.entry.debt, money, Qt::AlignTrailing, rtl);
    const double gap = t.scaled(8);
    // The space between the avatar and the amount, with a gap of 8 at both ends. At a scale of 1,
    // a row 300 wide with an amount of 80 leaves 176: from 36 to 212 left to right, and from 88 to
    // 264 right to left.
    const QRectF label =
        rtl ? QRectF(moneyRect.right() + gap, r.top(), avatarX - gap - moneyRect.right() - gap, r.height())
            : QRectF(avatarX + 2 * radius + gap, r.top(),
                     moneyRect.left() - gap - (avatarX + 2 * radius + gap), r.height());
    const QFont font = t.font(kDebtorText);
    // The digits are converted before the text is cut, so the width measured is that of the text
    // drawn. On a very narrow row the label's width can fall below zero, hence the limit.
    paintTextLine(p, label,
                  text_cache::elided(toPersianDigits(m_row.label), font, std::max(0.0, label.width())), font,
                  t.onSurface(), Qt::AlignLeading, rtl);
    if (showsFocusRing(this))
        paintFocusRing(p, r, t.scaled(10));
}

void DebtorRowWidget::mouseReleaseEvent(QMouseEvent *event)
{
    // Only a release inside the row counts, so a press can still be called off by dragging away
    // before letting go.
    if (m_clickable && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked(m_row.entry.unit.id);
}

void DebtorRowWidget::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // The keypad flag is ignored because the Enter key of the number pad carries it. With another
    // modifier, such as Ctrl, the key is passed on and stays free for shortcuts.
    if (m_clickable && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) &&
        !(event->modifiers() & ~Qt::KeypadModifier)) {
        event->accept();
        Q_EMIT clicked(m_row.entry.unit.id);
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- HomeOverview ----

HomeOverview::HomeOverview(AppStore &store, QWidget *parent) : QWidget(parent), m_store(store)
{
    setObjectName(QStringLiteral("homeOverview"));
    const Theme &t = currentTheme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(t.scaledInt(kTileGap));
    // Three tiles of equal stretch. setFigures fills them by position, so a fourth figure would
    // need another tile here to be seen.
    for (int i = 0; i < 3; ++i) {
        auto *tile = new OverviewStatCard(this);
        m_tiles.append(tile);
        tiles->addWidget(tile, 1);
    }
    column->addLayout(tiles);

    m_actionsBox = new QWidget(this);
    m_actionsLayout = new QVBoxLayout(m_actionsBox);
    m_actionsLayout->setContentsMargins(0, t.scaledInt(10), 0, 0);
    m_actionsLayout->setSpacing(t.scaledInt(kActionGap));
    // Hidden until there is an action, so that the empty box and its top margin take no room.
    m_actionsBox->hide();
    column->addWidget(m_actionsBox);

    m_debtorsCard = new QWidget(this);
    m_debtorsCard->setObjectName(QStringLiteral("mainDebtors"));
    m_debtorsLayout = new QVBoxLayout(m_debtorsCard);
    m_debtorsLayout->setContentsMargins(t.scaledInt(14), t.scaledInt(12), t.scaledInt(14), t.scaledInt(8));
    m_debtorsLayout->setSpacing(0);
    auto *header = new TextLabel(QStringLiteral("بدهکاران اصلی"), kDebtorsHeader, 700, m_debtorsCard);
    header->setOpacity(0.7);
    m_debtorsLayout->addWidget(header);
    m_debtorsLayout->addSpacing(t.scaledInt(4));
    column->addSpacing(t.scaledInt(4));
    // The debtors card is painted as an elevated card behind its rows.
    struct CardBackground : QObject {
        using QObject::QObject;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            // The filter runs before the card's own paint event, and child widgets are painted
            // after their parent, so the background ends up behind the header and the rows.
            if (event->type() == QEvent::Paint) {
                auto *w = static_cast<QWidget *>(watched);
                QPainter p(w);
                p.setRenderHint(QPainter::Antialiasing);
                paintElevatedCard(p, QRectF(w->rect()).adjusted(1, 0, -1, -2),
                                  currentTheme().scaled(kTileRadius));
            }
            // Returning false lets the event go on to the card as usual.
            return false;
        }
    };
    // The card is the filter's parent, so both are deleted together.
    m_debtorsCard->installEventFilter(new CardBackground(m_debtorsCard));
    m_debtorsCard->hide();
    column->addWidget(m_debtorsCard);
    // Once the focus reaches a card, the remaining ones are made at once; otherwise Tab would
    // leave the list after the last card made so far. The new focus widget is null when the
    // application loses the focus, hence the check.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (!m_waitingActions.isEmpty() && now && m_actionsBox->isAncestorOf(now))
            makeWaitingActions(-1);
    });
}

void HomeOverview::setFigures(const HomeFigures &figures, qint64 now)
{
    const QList<OverviewTile> tiles = figures.tiles(now);
    // Stops at the shorter of the two lists, so a tile without a figure keeps what it showed.
    for (int i = 0; i < m_tiles.size() && i < tiles.size(); ++i)
        m_tiles[i]->setTile(tiles[i]);
    updateActions(figures.actions);
    updateDebtors(figures.mainDebtors);
}

void HomeOverview::updateActions(const QList<OverviewAction> &actions)
{
    // A card kept is given its action's new texts at once, and a card whose action went
    // goes at once: what a button offers is always what the store holds. A new action's
    // card is made now when it stands in or near the viewport (a restore may bring three
    // hundred at once), the others in the turns after this one; until then the list ends
    // at the last card made.
    using Key = std::pair<OverviewAction::Kind, QString>;
    // Cards are matched by kind and building, not by position, so a card stays with its action
    // when others before it come or go.
    QMap<Key, OverviewActionCard *> old;
    for (OverviewActionCard *card : std::as_const(m_actionCards))
        old.insert(Key(card->action().kind, card->action().buildingId), card);
    QList<OverviewActionCard *> next;
    next.reserve(actions.size());
    QList<OverviewAction> waiting;
    m_actionOrder.clear();
    m_actionOrder.reserve(actions.size());
    for (const OverviewAction &action : actions) {
        m_actionOrder.append(Key(action.kind, action.buildingId));
        // Taking the card out of the map marks it as used; what remains in the map after the loop
        // are the cards whose action has gone.
        if (OverviewActionCard *card = old.take(Key(action.kind, action.buildingId))) {
            card->setAction(action);
            next.append(card);
        } else {
            waiting.append(action);
        }
    }
    for (OverviewActionCard *gone : std::as_const(old)) {
        m_actionsLayout->removeWidget(gone);
        // The deletion waits for the event loop, since a card may still be in the middle of its
        // own click; hiding it takes it off the screen until then.
        gone->hide();
        gone->deleteLater();
    }
    // The layout is touched only when the kept cards or their order changed. They are all taken
    // out first and then added in the new sequence, because adding puts a widget at the end.
    if (next != m_actionCards) {
        for (OverviewActionCard *card : std::as_const(next))
            m_actionsLayout->removeWidget(card);
        for (OverviewActionCard *card : std::as_const(next))
            m_actionsLayout->addWidget(card);
        m_actionCards = std::move(next);
    }
    // Replaces what was still waiting from an earlier call, so an action that has gone in the
    // meantime never gets a card.
    m_waitingActions = waiting;
    m_actionsBox->setVisible(!actions.isEmpty());
    // The keyboard among the cards gets every one now, so Tab goes on to the next.
    const bool walking = m_actionsBox->isAncestorOf(QApplication::focusWidget());
    // Two window heights of cards are made now, which covers the visible part and some scrolling.
    // The window's height is used because this widget grows with its content and may be far taller
    // than what is seen.
    const int window = this->window() ? this->window()->height() : height();
    makeWaitingActions(walking ? -1 : actionCardsIn(2 * window));
}

QList<OverviewActionCard *> HomeOverview::actionCards() const
{
    // A caller expects a card for each action, so the waiting ones are made first, although the
    // method is const for its callers.
    if (!m_waitingActions.isEmpty())
        const_cast<HomeOverview *>(this)->makeWaitingActions(-1);
    return m_actionCards;
}

int HomeOverview::actionCardsIn(int height)
{
    // At the height a card has at least: its padding around its button.
    const Theme &t = currentTheme();
    // Dividing by the least height, with the gap, gives rather too many cards than too few. At a
    // scale of 1 that height is 24 + 20 + 8 = 52, so 1600 pixels give 1600 / 52 = 30, plus 1 for a
    // card cut at the edge: 31. The result is at least 1, so a window without a height still gets
    // a card.
    const int least = qCeil(2 * t.scaled(kActionPadding) + t.scaled(kActionIcon)) + t.scaledInt(kActionGap);
    return std::max(1, height / std::max(1, least) + 1);
}

QList<QFont> HomeOverview::paintedFonts()
{
    // The sizes and weights repeat those used by the paint methods and the debtors' header, so a
    // font changed there has to be changed here as well.
    const Theme &t = currentTheme();
    // A debtor's amount and its currency word (moneyTextSize), and the avatar's letters.
    return {t.font(kTileValue, 800),
            t.font(kTileLabel),
            t.font(kTileCaption, 600),
            t.font(kActionTitle, 700),
            t.font(kActionSubtitle),
            t.font(kDebtorsHeader, 700),
            t.font(kDebtorText),
            t.font(kDebtorText, 700),
            t.font(0.72 * kDebtorText, 700),
            t.font(0.72 * t.scaled(kDebtorAvatar), 800),
            drawnIconFont(t.scaled(kTileIcon)),
            drawnIconFont(t.scaled(kActionIcon))};
}

QList<std::pair<QWidget *, int>> HomeOverview::piecesAt(int width) const
{
    // The tiles share a row, the gaps between them taken out; the rest stand the full width.
    QList<std::pair<QWidget *, int>> pieces;
    // With three tiles and a gap of 10, a width of 320 leaves 320 − 20 = 300, so 100 for each
    // tile. The limits of 1 guard against a division by zero and a width of zero or less.
    const int gaps = (int(m_tiles.size()) - 1) * currentTheme().scaledInt(kTileGap);
    for (OverviewStatCard *tile : m_tiles)
        pieces.append({tile, std::max(1, (width - gaps) / int(std::max<qsizetype>(1, m_tiles.size())))});
    // isHidden tells whether the box itself was hidden, and so it also works before the page is on
    // the screen, when isVisible would still be false. Cards still waiting are left out and are
    // not made for this.
    if (!m_actionsBox->isHidden())
        for (OverviewActionCard *card : m_actionCards)
            pieces.append({card, width});
    if (!m_debtorsCard->isHidden())
        pieces.append({m_debtorsCard, width});
    return pieces;
}

void HomeOverview::makeWaitingActions(int upTo)
{
    // A negative upTo means no limit. Otherwise it limits the cards in the list altogether, not
    // the new ones: with 31 allowed and 28 kept, three more are made.
    qsizetype made = 0;
    while (made < m_waitingActions.size() && (upTo < 0 || m_actionCards.size() < upTo))
        makeActionCard(m_waitingActions[made++]);
    // The actions that got a card are cut off in one go after the loop, so the indexes stay valid
    // while it runs.
    m_waitingActions.remove(0, made);
    if (!m_waitingActions.isEmpty())
        m_moreActionsLater.ask();
}

void HomeOverview::makeMoreActions()
{
    // A turn asked for earlier may find nothing to do, because the focus or actionCards had the
    // rest made in between.
    if (m_waitingActions.isEmpty())
        return;
    // As many as a few milliseconds allow, well inside one frame; the page they stand on
    // is laid out once for them.
    constexpr qint64 kTurnNs = 4'000'000;
    // Climbs to the enclosing page, or to the topmost widget when this one stands in no page.
    QWidget *page = this;
    while (page->parentWidget() && !qobject_cast<Page *>(page))
        page = page->parentWidget();
    {
        // The hold ends with this block, before another turn is asked for, so the page is laid out
        // with the new cards in between.
        const LayoutHold hold(page);
        makeForAWhile(m_waitingActions, kTurnNs, [this](const OverviewAction &a) { makeActionCard(a); });
    }
    if (!m_waitingActions.isEmpty())
        m_moreActionsLater.ask();
}

void HomeOverview::makeActionCard(const OverviewAction &action)
{
    auto *card = new OverviewActionCard(action, true, m_actionsBox);
    connect(card, &OverviewActionCard::triggered, this,
            guarded([this](const OverviewAction &a) { runAction(a); }));
    // Into the column and the keyboard's order at its place in the list: after the card
    // before it (a widget made later would otherwise come last in the window's order).
    using Key = std::pair<OverviewAction::Kind, QString>;
    // Counts the existing cards that come earlier in the full order. With the order A, B, C, D and
    // cards for A and D, the card of C goes to index 1, between them. This relies on m_actionCards
    // already being in that order.
    const qsizetype at = m_actionOrder.indexOf(Key(action.kind, action.buildingId));
    qsizetype index = 0;
    while (index < m_actionCards.size() &&
           m_actionOrder.indexOf(
               Key(m_actionCards[index]->action().kind, m_actionCards[index]->action().buildingId)) < at)
        ++index;
    // The box holds nothing but these cards, so an index in the list is also the index in the
    // layout; both inserts must use the same one.
    m_actionsLayout->insertWidget(int(index), card);
    m_actionCards.insert(index, card);
    if (index > 0)
        placeTabStopsAfter(m_actionCards[index - 1], card);
}

void HomeOverview::updateDebtors(const QList<DebtorRow> &rows)
{
    // Surplus rows are dropped from the end, as the rows are reused by position and not by unit.
    while (m_debtorRows.size() > rows.size()) {
        DebtorRowWidget *gone = m_debtorRows.takeLast();
        m_debtorsLayout->removeWidget(gone);
        gone->hide();
        gone->deleteLater();
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i < m_debtorRows.size()) {
            // The connection made with the widget stays right for its new content, because a click
            // sends the id of the unit the row shows at that moment.
            m_debtorRows[i]->setRow(rows[i]);
            continue;
        }
        auto *row = new DebtorRowWidget(rows[i], true, m_debtorsCard);
        connect(row, &DebtorRowWidget::clicked, this,
                guarded([this](const QString &unitId) { openUnitPage(m_store, unitId); }));
        // Added after the header, its spacing and the earlier rows, so the order in the layout is
        // that of the list.
        m_debtorsLayout->addWidget(row);
        m_debtorRows.append(row);
    }
    m_debtorsCard->setVisible(!rows.isEmpty());
}

void HomeOverview::runAction(const OverviewAction &action)
{
    // The card may be older than the store's present state; when the building has gone, the click
    // does nothing.
    const Building *b = m_store.building(action.buildingId);
    if (!b)
        return;
    // A copy, so that the steps below, which can change the store, do not lean on a pointer into
    // it.
    const Building building = *b;
    switch (action.kind) {
    case OverviewAction::Kind::monthlyCharge:
        // The callback opens the detail page of the invoice whose id it is given.
        issueMonthlyCharge(this, m_store, building,
                           [this](const QString &invoiceId) { pushInvoiceDetailPage(m_store, invoiceId); });
        break;
    case OverviewAction::Kind::overdueDebtors:
        showDebtReminderSheet(this, m_store, building.id);
        break;
    case OverviewAction::Kind::readyToSettle:
        settleAllReady(this, m_store, action.readyInvoiceIds);
        break;
    }
}

void settleAllReady(QWidget *context, AppStore &store, const QStringList &invoiceIds)
{
    // Each change of status can refresh the screens and delete the widget that asked for it, so
    // the pointer is checked again before the message is shown on it.
    QPointer<QWidget> alive(context);
    // One after the other; a failure ends the loop there (those before stay settled)
    // and reaches the error guard.
    for (const QString &id : invoiceIds)
        store.setInvoiceStatus(id, InvoiceStatus::settled);
    if (alive)
        showSnack(QStringLiteral("فاکتورهای آماده تسویه، تسویه شدند."), kSuccessColor);
}

} // namespace ravelto::ui
