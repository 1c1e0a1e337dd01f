/*
 * Lays push buttons out in equal parts, tightening the padding and then the text until the labels
 * fit, and stacks them when that fails and stacking is allowed. arrangementAt decides this for a
 * width without touching a button; heightAt measures with it and place applies it, so the two
 * agree. When buttons or labels change, measuredLabels lists what the decision rests on and follow
 * takes it to the base class. Hidden buttons take no room.
 */
#include "kit/button_row.h"

#include "kit/kit_style.h"
#include "kit/text_cache.h"
#include "kit/theme.h"

#include <QPushButton>
#include <QStringList>
#include <climits>
#include <cmath>

namespace ravelto::ui {

namespace {

QList<QPushButton *> shownOf(const QList<QPushButton *> &buttons)
{
    QList<QPushButton *> shown;
    // Not isVisible(): buttons in a row that is not on screen yet are not visible, but still have
    // to be counted.
    for (QPushButton *b : buttons)
        if (!b->isHidden())
            shown << b;
    return shown;
}

// The button's font at the floor: its own when it is designed at the floor or below.
QFont floorFontOf(const QPushButton *button)
{
    const QFont natural = KitStyle::naturalButtonFont(button);
    const int floor = legibleFloorPixels();
    // With a floor of 11, a font of 14 comes down to 11 and one of 10 stays at 10.
    return fontPixels(natural) <= floor ? natural : atPixelSize(natural, floor);
}

// Whether every label fits a part of that width: at the theme's size, then on the
// compact padding, then at one smaller size for all (into `arrangement`).
bool fitSideBySide(const QList<QPushButton *> &shown, double part, ButtonRow::Arrangement &arrangement)
{
    // Reset because arrangementAt may call this twice with one object, and the second try must not
    // start from the first one's compact padding and small size.
    arrangement.compact = false;
    arrangement.pixelSize = 0;
    const auto allWithin = [&](bool compact) {
        for (const QPushButton *b : shown)
            if (KitStyle::pushButtonSize(b, KitStyle::naturalButtonFont(b), compact).width() > part)
                return false;
        return true;
    };
    if (allWithin(false))
        return true;
    arrangement.compact = true;
    if (allWithin(true))
        return true;
    // take() stands before && fits below, so it runs for every button even after one has failed,
    // and each has its say in the shared size.
    bool fits = true;
    for (const QPushButton *b : shown) {
        const QFont natural = KitStyle::naturalButtonFont(b);
        // What the button needs besides its text. In a part of 100 with 24 for this, the text gets
        // 100 - 24 - 1 = 75.
        const int besides = KitStyle::pushButtonSize(b, natural, true).width() -
                            int(std::ceil(text_cache::advance(b->text(), natural)));
        // A pixel for rounding.
        fits = arrangement.take(fitFont(natural, b->text(), part - besides - 1)) && fits;
    }
    return fits;
}

} // namespace

ButtonRow::ButtonRow(QWidget *parent, int spacing)
    : FittedGroup(QSizePolicy::Preferred, parent), m_spacing(spacing)
{
}

void ButtonRow::addButton(QPushButton *button)
{
    // Read before setParent, which hides the widget. A new button that was never shown also
    // answers isHidden() with true, so the attribute tells it from one hidden on purpose, which
    // has to stay hidden.
    const bool hidden = button->testAttribute(Qt::WA_WState_ExplicitShowHide) && button->isHidden();
    button->setParent(this);
    if (!hidden)
        button->show();
    m_buttons.append(button);
    labelsChanged();
}

void ButtonRow::setStacks(bool stacks)
{
    if (m_stacks == stacks)
        return;
    m_stacks = stacks;
    follow(measuredLabels(), true);
}

void ButtonRow::labelsChanged()
{
    follow(measuredLabels());
}

QStringList ButtonRow::measuredLabels() const
{
    // What the arrangement follows besides the width and the theme.
    QStringList measured;
    // A shown "Save" with an icon 18 wide gives "+Save", a line break and "18". Hidden buttons are
    // listed with "-", so hiding one changes the list too.
    for (const QPushButton *b : m_buttons)
        measured << (b->isHidden() ? QStringLiteral("-") : QStringLiteral("+")) + b->text() +
                        QLatin1Char('\n') +
                        (b->icon().isNull() ? QString() : QString::number(b->iconSize().width()));
    return measured;
}

int ButtonRow::buttonHeight() const
{
    int height = 0;
    // Measured at the natural font and full padding, so the row keeps its height when labels
    // shrink.
    for (const QPushButton *b : shownOf(m_buttons))
        height = qMax(height, KitStyle::pushButtonSize(b, KitStyle::naturalButtonFont(b), false).height());
    return height;
}

int ButtonRow::leastButtonWidth() const
{
    int least = 0;
    for (const QPushButton *b : shownOf(m_buttons))
        least = qMax(least, KitStyle::pushButtonSize(b, floorFontOf(b), true).width());
    return least;
}

ButtonRow::Arrangement ButtonRow::arrangementAt(int width) const
{
    const QList<QPushButton *> shown = shownOf(m_buttons);
    Arrangement arrangement;
    arrangement.itemHeight = buttonHeight();
    const int n = int(shown.size());
    if (n == 0)
        return arrangement;
    // Three buttons in 320 with a spacing of 10 get (320 - 20) / 3 = 100 each.
    const double part = double(width - (n - 1) * m_spacing) / n;
    // With stacking off, the tightest arrangement is kept even if a label does not fit. A single
    // button would gain no width from stacking.
    if (fitSideBySide(shown, part, arrangement) || !m_stacks || n == 1)
        return arrangement;
    arrangement.stacked = true;
    // Fitted afresh for the full width, so text shrunk for a part can get its natural size back.
    // The result is not needed, as nothing is left to try.
    fitSideBySide(shown, width, arrangement);
    return arrangement;
}

int ButtonRow::heightAt(int width) const
{
    const QMargins m = contentsMargins();
    const Arrangement a = arrangementAt(width - m.left() - m.right());
    const int n = int(shownOf(m_buttons).size());
    // Three stacked buttons of 40 with a spacing of 10 take 120 + 20 = 140. Without buttons only
    // the margins remain.
    return m.top() + m.bottom() + (a.stacked ? n * a.itemHeight + (n - 1) * m_spacing : a.itemHeight);
}

QSize ButtonRow::sizeHint() const
{
    const QList<QPushButton *> shown = shownOf(m_buttons);
    int width = 0;
    for (const QPushButton *b : shown)
        width += KitStyle::pushButtonSize(b, KitStyle::naturalButtonFont(b), false).width();
    width += qMax(0, int(shown.size()) - 1) * m_spacing;
    return QSize(width, buttonHeight()).grownBy(contentsMargins());
}

QSize ButtonRow::minimumSizeHint() const
{
    const int n = int(shownOf(m_buttons).size());
    const int least = leastButtonWidth();
    // A stacking row can shrink to its widest button. Otherwise all parts must be that wide: three
    // of 60 with a spacing of 10 need 200.
    const int width = m_stacks || n < 2 ? least : n * least + (n - 1) * m_spacing;
    return QSize(width, buttonHeight()).grownBy(contentsMargins());
}

void ButtonRow::place()
{
    const QList<QPushButton *> shown = shownOf(m_buttons);
    if (shown.isEmpty())
        return;
    const QRect room = contentsRect();
    const Arrangement a = arrangementAt(room.width());
    const int n = int(shown.size());
    const double part = double(room.width() - (n - 1) * m_spacing) / n;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < n; ++i) {
        QPushButton *b = shown[i];
        const double natural = fontPixels(KitStyle::naturalButtonFont(b));
        // The shared size only shrinks: at 12, a button of 14 gets 12, while one of 11 gets 0,
        // which clears the property below.
        const int pixels = a.pixelSize > 0 && a.pixelSize < natural ? a.pixelSize : 0;
        if (b->property("fittedPixelSize").toInt() != pixels)
            b->setProperty("fittedPixelSize", pixels > 0 ? QVariant(pixels) : QVariant());
        setButtonCompact(b, a.compact);
        const QFont font = KitStyle::buttonFont(b);
        // Set only on a difference, like the geometry below, since each change sends events that
        // could start another layout.
        if (b->font() != font)
            b->setFont(font);
        QRect r;
        if (a.stacked) {
            r = QRect(room.left(), room.top() + i * (a.itemHeight + m_spacing), room.width(), a.itemHeight);
        } else {
            // Both edges are rounded, not the width, so no pixel is lost: 100 split in three
            // without spacing gives edges 0, 33, 67 and 100. In rtl the same edges are counted
            // from the right.
            const int left = qRound(i * (part + m_spacing));
            const int right = qRound(i * (part + m_spacing) + part);
            r = QRect(room.left() + (rtl ? room.width() - right : left), room.top(), right - left,
                      a.itemHeight);
        }
        if (b->geometry() != r)
            b->setGeometry(r);
    }
}

} // namespace ravelto::ui
