/*
 * Records the parts and buttons of a dialog through chained calls, then turns them into one column
 * of widgets and hands it to an overlay. The setters create no widgets; build() does, taking the
 * parts in the order they were added and putting the buttons below them, whatever the order of
 * calls. A click finds the overlay around the button and finishes it with the stored answer, which
 * open() passes on as it is and ask() narrows to a bool.
 */
#include "kit/dialog_builder.h"

#include "kit/components.h"
#include "kit/error_guard.h"
#include "kit/icons.h"

#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace ravelto::ui {

namespace {

// The padding of a dialog panel's column: 24 at the top and sides, 20 below.
constexpr double kPadding = 24;
constexpr double kPaddingBottom = 20;

// The column of a dialog: as wide as it asks when the window has room, as
// narrow as the window allows otherwise (its texts wrap).
class DialogContent : public QWidget {
public:
    explicit DialogContent(double preferredWidth) : m_preferredWidth(preferredWidth) {}
    QSize sizeHint() const override
    {
        // Scaled at each call, since m_preferredWidth is kept unscaled. The height is the column
        // layout's answer for exactly this width, so wrapped lines and a stacked button row are
        // counted in.
        const int width = currentTheme().scaledInt(m_preferredWidth);
        return QSize(width, heightForWidth(width));
    }

private:
    double m_preferredWidth;
};

} // namespace

// ---- ActionRow ----
// Placed by hand rather than by a layout: a parent layout asks a widget that has
// a layout of its own for that layout's height, not for heightForWidth.

ActionRow::ActionRow(QWidget *parent) : QWidget(parent)
{
    // Not Fixed vertically: that would cap it at the height of one row.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The row becomes the button's parent and so its owner. The button gets no geometry here:
// updateGeometry() reports the changed hints to the parent layout, and arrange() places it on the
// next resize.
void ActionRow::addButton(QPushButton *button)
{
    button->setParent(this);
    m_buttons.append(button);
    updateGeometry();
}

void ActionRow::setCentred(bool centred)
{
    m_centred = centred;
    // Placed again at once: a change of alignment leaves the size as it is, so no resize event
    // would do it.
    arrange(width());
}

int ActionRow::gap() const
{
    return currentTheme().spaceInt(Space::m);
}

int ActionRow::rowWidth() const
{
    int width = 0;
    for (QPushButton *button : m_buttons)
        width += button->sizeHint().width();
    // One gap fewer than buttons; qMax keeps an empty row at 0 instead of minus one gap. Buttons
    // 100 and 120 wide with a gap of 12 need 232.
    return width + qMax(0, int(m_buttons.size()) - 1) * gap();
}

QSize ActionRow::sizeHint() const
{
    int height = 0;
    for (QPushButton *button : m_buttons)
        height = qMax(height, button->sizeHint().height());
    return QSize(rowWidth(), height);
}

QSize ActionRow::minimumSizeHint() const
{
    // Only the widest single button counts, because a stacked row gives each button the full
    // width. Asking for the whole row here would keep the panel from ever getting narrow enough to
    // stack.
    int width = 0;
    for (QPushButton *button : m_buttons)
        width = qMax(width, button->minimumSizeHint().width());
    // The height of one row: a parent layout that has room asks heightForWidth.
    return QSize(width, sizeHint().height());
}

int ActionRow::heightForWidth(int width) const
{
    // Must stay the exact opposite of the test in arrange(), or the layout reserves the height of
    // one form while the other is drawn. Two buttons 40 high that need 232 with a gap of 12 take
    // 40 at width 232, and 40 + 12 + 40 = 92 at width 231.
    if (width >= rowWidth())
        return sizeHint().height();
    int height = 0;
    for (QPushButton *button : m_buttons)
        height += button->sizeHint().height();
    return height + qMax(0, int(m_buttons.size()) - 1) * gap();
}

void ActionRow::arrange(int width)
{
    m_stacked = width < rowWidth();
    const bool rtl = isRightToLeft();
    if (m_stacked) {
        // A column in the row's order, each button as wide as the row.
        int y = 0;
        for (QPushButton *button : m_buttons) {
            const int h = button->sizeHint().height();
            button->setGeometry(0, y, width, h);
            y += h + gap();
        }
        return;
    }
    // In a row at the end (left in right-to-left), or centred; the first button
    // stands nearest the start.
    const int total = rowWidth();
    const int height = sizeHint().height();
    // The left edge of the first button. With 300 available and 232 needed, the row starts at 68,
    // or at 34 when centred.
    int x = m_centred ? (width - total) / 2 : width - total;
    // In right-to-left x is the right edge of the first button and moves left from there. With the
    // same 300 and 232 it starts at 232, so the last button ends at 0; centred it starts at 266
    // and ends at 34.
    if (rtl)
        x = m_centred ? (width + total) / 2 : total;
    for (QPushButton *button : m_buttons) {
        const QSize hint = button->sizeHint();
        const int y = (height - hint.height()) / 2;
        if (rtl) {
            button->setGeometry(x - hint.width(), y, hint.width(), hint.height());
            x -= hint.width() + gap();
        } else {
            button->setGeometry(x, y, hint.width(), hint.height());
            x += hint.width() + gap();
        }
    }
}

void ActionRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange(event->size().width());
}

// ---- DialogBuilder ----

DialogBuilder::DialogBuilder(OverlayKind kind)
{
    m_options.kind = kind;
}

DialogBuilder::~DialogBuilder()
{
    // After build() the body widgets are children of the content, which deletes them; deleting
    // them here as well would free them twice. Parts other than a body hold a null widget, which
    // delete ignores.
    if (m_built)
        return;
    for (const Part &part : std::as_const(m_parts))
        delete part.widget;
}

DialogBuilder &DialogBuilder::objectName(const QString &name)
{
    m_objectName = name;
    return *this;
}

DialogBuilder &DialogBuilder::icon(const QString &name, double size, TextTone tone)
{
    Part part{PartKind::icon, name};
    part.size = size;
    part.tone = tone;
    m_parts.append(part);
    return *this;
}

DialogBuilder &DialogBuilder::title(const QString &text, TextRole role)
{
    Part part{PartKind::title, text};
    part.role = role;
    m_parts.append(part);
    return *this;
}

DialogBuilder &DialogBuilder::message(const QString &text, double size, double lineHeight)
{
    Part part{PartKind::message, text};
    part.size = size;
    part.lineHeight = lineHeight;
    part.tone = TextTone::muted;
    m_parts.append(part);
    return *this;
}

DialogBuilder &DialogBuilder::body(QWidget *widget)
{
    // Only the pointer is kept until build(), so the widget must be non-null and stay alive until
    // then.
    Part part{PartKind::body, {}};
    part.widget = widget;
    m_parts.append(part);
    return *this;
}

DialogBuilder &DialogBuilder::centred(bool on)
{
    m_centred = on;
    return *this;
}

DialogBuilder &DialogBuilder::spacing(Space gap, double extraBeforeButtons)
{
    m_spacing = gap;
    m_extraBeforeButtons = extraBeforeButtons;
    return *this;
}

DialogBuilder &DialogBuilder::preferredWidth(double width)
{
    m_preferredWidth = width;
    return *this;
}

DialogBuilder &DialogBuilder::button(const QString &label, const QVariant &answer, ButtonVariant variant,
                                     std::optional<QColor> color, const QString &objectName,
                                     const QString &icon)
{
    m_buttons.append({label, answer, variant, color, objectName, icon});
    return *this;
}

DialogBuilder &DialogBuilder::cancelButton(const QString &label)
{
    return button(label, false, ButtonVariant::text, std::nullopt, QStringLiteral("cancelButton"));
}

DialogBuilder &DialogBuilder::confirmButton(const QString &label, std::optional<QColor> color,
                                            const QString &icon)
{
    return button(label, true, ButtonVariant::filled, color, QStringLiteral("confirmButton"), icon);
}

DialogBuilder &DialogBuilder::options(const OverlayOptions &options)
{
    // The kind given to the constructor wins: the one inside the passed options is ignored.
    const OverlayKind kind = m_options.kind;
    m_options = options;
    m_options.kind = kind;
    return *this;
}

// The content is returned without a parent. open() passes it to the overlay; whoever calls build()
// directly has to take it over.
QWidget *DialogBuilder::build()
{
    m_built = true;
    const Theme &theme = currentTheme();
    auto *content = new DialogContent(m_preferredWidth);
    content->setObjectName(m_objectName);
    auto *column = new QVBoxLayout(content);
    const int pad = theme.scaledInt(kPadding);
    column->setContentsMargins(pad, m_options.kind == OverlayKind::sheet ? 0 : pad, pad,
                               theme.scaledInt(kPaddingBottom));
    column->setSpacing(theme.spaceInt(m_spacing));
    const Qt::Alignment across = m_centred ? Qt::AlignHCenter : Qt::Alignment();

    for (const Part &part : std::as_const(m_parts)) {
        switch (part.kind) {
        case PartKind::icon: {
            auto *icon = new IconLabel(part.text, theme.scaled(part.size), part.tone, content);
            icon->setObjectName(QStringLiteral("dialogIcon"));
            // Without an alignment the layout would stretch the icon across the column;
            // AlignLeading keeps it at the start, which is the right in right-to-left.
            column->addWidget(icon, 0, m_centred ? Qt::AlignHCenter : Qt::AlignLeading);
            break;
        }
        case PartKind::title: {
            auto *label = new TextLabel(part.text, part.role, content);
            label->setObjectName(QStringLiteral("dialogTitle"));
            label->setWordWrap(true);
            if (m_centred)
                label->setAlignment(Qt::AlignCenter);
            column->addWidget(label, 0, across);
            break;
        }
        case PartKind::message: {
            auto *label = new TextLabel(part.text, part.size, 400, content);
            label->setObjectName(QStringLiteral("dialogMessage"));
            label->setTone(part.tone);
            label->setWordWrap(true);
            if (m_centred)
                label->setAlignment(Qt::AlignCenter);
            label->setLineHeight(part.lineHeight);
            // Added without an alignment even when centred, so the label fills the column and
            // wraps at its full width; setAlignment() above centres the lines inside it.
            column->addWidget(label);
            break;
        }
        case PartKind::body:
            part.widget->setParent(content);
            column->addWidget(part.widget);
            break;
        }
    }

    if (!m_buttons.isEmpty()) {
        // Comes on top of the column's spacing, not in its place: a gap of 16 and 8 extra put the
        // buttons 24 below the last part, before scaling.
        if (m_extraBeforeButtons > 0)
            column->addSpacing(theme.scaledInt(m_extraBeforeButtons));
        auto *actions = new ActionRow(content);
        actions->setObjectName(QStringLiteral("dialogActions"));
        actions->setCentred(m_centred);
        for (const Button &entry : std::as_const(m_buttons)) {
            auto *button = new QPushButton(entry.label);
            if (!entry.objectName.isEmpty())
                button->setObjectName(entry.objectName);
            button->setCursor(Qt::PointingHandCursor);
            button->setAutoDefault(false);
            // With a colour of its own the button skips setButtonVariant(); its variant then
            // decides only the tone of the icon.
            if (entry.color)
                setFilledButtonColor(button, *entry.color);
            else
                setButtonVariant(button, entry.variant);
            if (!entry.icon.isEmpty())
                setThemedIcon(
                    button, entry.icon,
                    entry.variant == ButtonVariant::filled ? TextTone::onPrimary : TextTone::primary, 18);
            // Copied out of the entry because the click comes later, when the builder, often a
            // temporary, is gone along with its m_buttons.
            const QVariant answer = entry.answer;
            // The overlay is looked up at the click, as the content is not in one yet while it is
            // being built. Content used without an overlay finds none, and the click does nothing.
            QObject::connect(button, &QPushButton::clicked, button, guarded([button, answer] {
                                 if (Overlay *overlay = Overlay::of(button))
                                     overlay->finish(answer);
                             }));
            actions->addButton(button);
        }
        column->addWidget(actions);
    }
    m_parts.clear();
    return content;
}

Overlay *DialogBuilder::open(QObject *context, std::function<void(const QVariant &)> onClosed)
{
    QWidget *content = build();
    return Overlay::open(content, context, std::move(onClosed), m_options);
}

Overlay *DialogBuilder::ask(QObject *context, std::function<void(bool)> onAnswer)
{
    return open(context, [onAnswer = std::move(onAnswer)](const QVariant &result) {
        // The type is checked first because toBool() would also turn a number such as 1 into true.
        // A dismissed dialog gives an invalid variant and so counts as no.
        if (onAnswer)
            onAnswer(result.typeId() == QMetaType::Bool && result.toBool());
    });
}

} // namespace ravelto::ui
