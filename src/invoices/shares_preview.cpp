/*
 * Computes and draws a card of unit shares from a list of items and units. setData stores the
 * computed preview and drops the cached layout; layOut then picks each row's label lines and the
 * place of its badge for one width, and paintOrMeasure turns those into a height or a painted
 * card. Painting and measuring share that one function, so the height given to the parent layout
 * matches what is drawn. It reads m_rowTexts by row index, so layOut has to run first for the same
 * width.
 */
#include "invoices/shares_preview.h"

#include "core/format.h"
#include "core/labels.h"
#include "kit/comp_unit.h"
#include "kit/layout.h"
#include "kit/messenger.h"
#include "kit/painters.h"
#include "kit/text_cache.h"
#include "kit/theme.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

namespace ravelto::ui {

namespace {

constexpr double kInset = 16;
constexpr double kAvatar = 15; // radius
constexpr double kGap = 10;
constexpr double kRowPadV = 7;
constexpr double kLabelSize = 12.5;
constexpr double kDueSize = 13;
constexpr double kSumSize = 14;
constexpr double kNoteSize = 11.5;
// Below this room for the label beside a credit badge, the badge goes under the label.
constexpr double kMinLabelBesideBadge = 120;
constexpr double kBadgeGap = 4;

QFont labelFont()
{
    return currentTheme().font(kLabelSize, 400);
}

QFont noteFont()
{
    return currentTheme().font(kNoteSize, 400);
}

// A rectangle of the given width at the start (rtl: right) or the end of the row.
QRectF atStart(const QRectF &row, double offset, double width, bool rtl)
{
    // The offset is counted from the reading start: in a row from 0 to 300, offset 40 and width 50
    // give 40 to 90, or 210 to 260 in rtl.
    return rtl ? QRectF(row.right() - offset - width, row.top(), width, row.height())
               : QRectF(row.left() + offset, row.top(), width, row.height());
}

QRectF atEnd(const QRectF &row, double offset, double width, bool rtl)
{
    // Turns a distance from the end into one from the start: in a row 300 wide, offset 0 and width
    // 80 become a start offset of 220, which atStart mirrors for rtl.
    return atStart(row, row.width() - offset - width, width, rtl);
}

} // namespace

QStringList previewLabelLines(const QString &label, const QFont &font, double width)
{
    // Broken at word boundaries, or anywhere in a word longer than the line; the
    // second line cut with "…" when the label goes on.
    return text_cache::wrapped(label, font, width, 2).lines;
}

SharesPreview::SharesPreview(QWidget *parent) : ThemedWidget(parent)
{
    setObjectName(QStringLiteral("sharesPreview"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The height depends on the width, since narrow room wraps labels and moves badges below them,
    // which makes rows taller.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void SharesPreview::setData(const QList<InvoiceItem> &items, const QList<Unit> &units)
{
    // itemsWithoutShares holds indexes into this very list of items, so the texts are made here
    // while the list is at hand.
    m_preview = computeSharePreview(items, units);
    m_notes.clear();
    for (const qsizetype index : std::as_const(m_preview.itemsWithoutShares))
        m_notes.append(itemWithoutSharesText(items[index]));
    // No real width is negative, so -1 makes the next layOut work again. Until then m_rowTexts
    // still belongs to the old rows.
    m_laidOutWidth = -1;
    updateGeometry();
    update();
}

double SharesPreview::layOut(double width) const
{
    // Only one width is cached. Asking for another one replaces m_rowTexts, and a new theme
    // generation does too, since fonts and scale may differ.
    if (width == m_laidOutWidth && m_laidOutTheme == themeGeneration())
        return m_height;
    m_laidOutWidth = width;
    m_laidOutTheme = themeGeneration();
    m_rowTexts.clear();
    const Theme &t = currentTheme();
    const QFont font = labelFont();
    // Has to equal the dueStyle in paintOrMeasure, or the room kept here for the money would
    // differ from the painted one and the lines would be wrapped for a wrong width.
    const MoneyStyle dueStyle{kDueSize, std::nullopt, 700};
    const double inner = width - 2 * kInset;
    for (const SharePreviewRow &row : m_preview.rows) {
        RowText text;
        if (row.credit > 0)
            text.badge = preview_texts::kCreditPrefix + formatAmount(row.credit);
        const double ends = moneyTextSize(row.due, dueStyle).width() + kGap;
        // The width the painting gives the label: beside the badge while that leaves
        // the label room enough, else the badge goes under the label.
        const double beside = inner - 2 * t.scaled(kAvatar) - kGap - ends;
        double labelWidth = beside;
        if (!text.badge.isEmpty()) {
            // With 228 left beside the money and a threshold of 120, a badge 80 wide leaves 228 -
            // 80 - 10 = 138 and stays beside the label. One 100 wide leaves 118, so it goes below
            // and the label keeps the full 228.
            const double withBadge = beside - statusBadgeSize(text.badge).width() - kGap;
            text.badgeBelow = withBadge < t.scaled(kMinLabelBesideBadge);
            if (!text.badgeBelow)
                labelWidth = withBadge;
        }
        // The digits are converted before wrapping, so the measured text is the drawn one. On a
        // very narrow card the subtraction can fall below zero, hence the least width of 1.
        text.lines = previewLabelLines(toPersianDigits(unitLabel(row.unit)), font, std::max(1.0, labelWidth));
        m_rowTexts.append(text);
    }
    // A null painter only measures. This has to come after the loop, when every row has its entry
    // in m_rowTexts.
    m_height = paintOrMeasure(nullptr, width);
    return m_height;
}

// Walks down the card with y as the running edge. Whatever moves y stays outside the if (p)
// branches; a step added inside one would make the painted card differ from its measured height.
double SharesPreview::paintOrMeasure(QPainter *p, double width) const
{
    const Theme &t = currentTheme();
    const bool rtl = isRightToLeft();
    const QFont font = labelFont();
    const QFontMetricsF fm(font);
    const double avatar = t.scaled(kAvatar);
    const MoneyStyle dueStyle{kDueSize, std::nullopt, 700};
    const MoneyStyle sumStyle{kSumSize, std::nullopt, 700};
    double y = kInset;
    const double left = kInset;
    const double inner = width - 2 * kInset;

    // Without rows the card is this single line, as the footer and the notes below both ask for
    // rows too.
    if (m_preview.rows.isEmpty()) {
        const double h = fm.height() + 2 * kRowPadV;
        if (p)
            paintTextLine(*p, QRectF(left, y, inner, h), preview_texts::kNoShares, font,
                          t.textColor(TextTone::muted), Qt::AlignLeading, rtl);
        y += h;
    }
    for (qsizetype i = 0; i < m_preview.rows.size(); ++i) {
        const SharePreviewRow &row = m_preview.rows[i];
        const RowText &text = m_rowTexts[i];
        const double badgeBelow = text.badgeBelow ? statusBadgeSize(text.badge).height() + kBadgeGap : 0;
        const double labelHeight = text.lines.size() * fm.lineSpacing();
        // The taller of avatar and text block sets the height: two label lines of 18 with a badge
        // of 20 below make 36 + 20 + 4 = 60, more than an avatar of 30, so the row is 74 high with
        // its padding.
        const double h = std::max(2 * avatar, labelHeight + badgeBelow) + 2 * kRowPadV;
        if (p) {
            const QRectF r(left, y, inner, h);
            const QRectF slot = atStart(r, 0, 2 * avatar, rtl);
            paintUnitAvatar(*p, QPointF(slot.left(), slot.center().y() - avatar), avatar,
                            unitAvatarText(row.unit), unitColor(row.unit));
            const QSizeF money = moneyTextSize(row.due, dueStyle);
            const QRectF moneyRect = atEnd(r, 0, money.width(), rtl);
            paintMoneyText(*p, moneyRect, row.due, dueStyle, Qt::AlignTrailing, rtl);
            // Room used up at the end of the row. Money 90 wide gives 100, and a badge of 80
            // beside it makes that 190; in an inner width of 368 with a label offset of 40, the
            // label gets 138, the same width layOut wrapped it for.
            double ends = money.width() + kGap;
            const double labelOffset = 2 * avatar + kGap;
            // Centers the label and a badge below it as one block. The badge has to be placed
            // before the label loop, because the loop moves top down line by line.
            double top = r.center().y() - (labelHeight + badgeBelow) / 2;
            if (!text.badge.isEmpty()) {
                const QSizeF badge = statusBadgeSize(text.badge);
                if (text.badgeBelow) {
                    const QRectF badgeRect = atStart(r, labelOffset, badge.width(), rtl);
                    paintStatusBadge(*p,
                                     QRectF(badgeRect.left(), top + labelHeight + kBadgeGap, badge.width(),
                                            badge.height()),
                                     text.badge, status::kAllPaid, {}, rtl);
                } else {
                    const QRectF badgeRect = atEnd(r, ends, badge.width(), rtl);
                    paintStatusBadge(*p,
                                     QRectF(badgeRect.left(), r.center().y() - badge.height() / 2,
                                            badge.width(), badge.height()),
                                     text.badge, status::kAllPaid, {}, rtl);
                    ends += badge.width() + kGap;
                }
            }
            const QRectF labelRect = atStart(r, labelOffset, std::max(1.0, inner - labelOffset - ends), rtl);
            for (const QString &line : text.lines) {
                paintTextLine(*p, QRectF(labelRect.left(), top, labelRect.width(), fm.lineSpacing()), line,
                              font, t.textColor(TextTone::normal), Qt::AlignLeading, rtl);
                top += fm.lineSpacing();
            }
        }
        y += h;
    }
    // The footer: a divider, then the sum of the dues.
    if (!m_preview.rows.isEmpty()) {
        y += 4;
        if (p) {
            p->fillRect(QRectF(left, y, inner, t.dividerThickness), t.divider);
        }
        y += t.dividerThickness + 4;
        const QSizeF sum = moneyTextSize(m_preview.totalDue, sumStyle);
        // Label and sum stand on one line, so the taller of the two sets its height.
        const double h = std::max(sum.height(), fm.height()) + 2 * kRowPadV;
        if (p) {
            const QRectF r(left, y, inner, h);
            paintTextLine(*p, r, preview_texts::kSumLabel, font, withOpacity(t.onSurface(), 0.6),
                          Qt::AlignLeading, rtl);
            paintMoneyText(*p, atEnd(r, 0, sum.width(), rtl), m_preview.totalDue, sumStyle, Qt::AlignTrailing,
                           rtl);
        }
        y += h;
    }
    // Items that give nobody a share, by name.
    if (!m_notes.isEmpty() && !m_preview.rows.isEmpty()) {
        const QFont note = noteFont();
        for (const QString &line : m_notes) {
            // Wrapped both when measuring and when painting; these lines are not kept in
            // m_rowTexts like the row labels.
            const text_cache::Wrapped lines = text_cache::wrapped(line, note, inner);
            if (p) {
                for (qsizetype i = 0; i < lines.lines.size(); ++i)
                    paintTextLine(*p, QRectF(left, y + 2 + lines.lineTop(i), inner, lines.lineHeight),
                                  lines.lines[i], note, t.textColor(TextTone::muted), Qt::AlignLeading, rtl);
            }
            // The 4 covers the 2 left above the first line and another 2 below the last.
            y += lines.height() + 4;
        }
    }
    return y + kInset;
}

SharesPreview::RowText SharesPreview::rowText(qsizetype row, double width) const
{
    // Replaces the cached layout when the width differs from the last one. A row out of range
    // gives an empty RowText.
    layOut(width);
    return row >= 0 && row < m_rowTexts.size() ? m_rowTexts[row] : RowText{};
}

int SharesPreview::heightForWidth(int width) const
{
    // Rounded up, as a height of 150.2 cut to 150 would lose part of the bottom inset.
    return int(std::ceil(layOut(width)));
}

QSize SharesPreview::sizeHint() const
{
    // Measured at the present width, so the height fits the wrapping there; a widget with no width
    // is measured at 400.
    const int w = width() > 0 ? width() : 400;
    return QSize(w, heightForWidth(w));
}

QSize SharesPreview::minimumSizeHint() const
{
    return QSize(200, 0);
}

void SharesPreview::changeEvent(QEvent *event)
{
    // The cache in layOut is keyed by width and theme only, so a change of direction has to drop
    // it by hand.
    if (event->type() == QEvent::LayoutDirectionChange)
        m_laidOutWidth = -1;
    ThemedWidget::changeEvent(event);
}

void SharesPreview::paintEvent(QPaintEvent *)
{
    // A height may have been asked for another width since the last paint, leaving that width's
    // lines in the cache. When nothing changed, this returns at once.
    layOut(width());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setLayoutDirection(layoutDirection());
    paintCard(p, QRectF(rect()));
    paintOrMeasure(&p, width());
}

} // namespace ravelto::ui
