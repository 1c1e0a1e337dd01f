/*
 * Builds the bottom sheet that adds, edits or deletes a custom category. One CategoryEditorState,
 * shared by the sheet's handlers, holds the name, icon key and colour; the two grids write a
 * picked icon or colour straight into it and then call back for a repaint, so that the preview and
 * both grids show the new choice. Saving asks the state for a valid category, hands it to the
 * store and closes the overlay; deleting asks for confirmation first. The widgets keep plain
 * references to the state and the handlers one to the store, so both must live as long as the
 * sheet.
 */
#include "invoices/category_editor.h"

#include "core/clock.h"
#include "core/store.h"
#include "invoices/invoice_paint.h"
#include "kit/category_style.h"
#include "kit/components.h"
#include "kit/dialogs.h"
#include "kit/error_guard.h"
#include "kit/form_sheet.h"
#include "kit/icons.h"
#include "kit/overlay.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <memory>

namespace ravelto::ui {

namespace {
constexpr double kTile = 42;
constexpr double kSwatch = 34;
// Used unscaled between cells, while the cell sides go through the theme's scale.
constexpr double kGap = 8;
constexpr double kPreview = 44;
constexpr double kHeadingSize = 13;
constexpr double kTitleSize = 17;

// The chosen icon in the chosen colour.
class CategoryPreview : public QWidget {
public:
    // The side is taken from the theme once, here, whereas paintEvent asks the theme for the
    // icon's size at every paint.
    CategoryPreview(const CategoryEditorState &state, QWidget *parent) : QWidget(parent), m_state(state)
    {
        setObjectName(QStringLiteral("categoryPreview"));
        setFixedSize(currentTheme().scaledInt(kPreview), currentTheme().scaledInt(kPreview));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor color = colorFromArgb(m_state.color);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(color, 0.14));
        p.drawRoundedRect(rect(), 14, 14);
        drawIcon(p, rect(), iconForKey(m_state.iconKey), color, currentTheme().scaled(23));
    }

private:
    const CategoryEditorState &m_state;
};
} // namespace

// ---- ChoiceGrid ----

ChoiceGrid::ChoiceGrid(Kind kind, CategoryEditorState &state, std::function<void()> onChosen, QWidget *parent)
    : QWidget(parent), m_kind(kind), m_state(state), m_onChosen(std::move(onChosen))
{
    setObjectName(kind == Kind::icons ? QStringLiteral("iconGrid") : QStringLiteral("swatchGrid"));
    // Fewer columns mean more rows, so the height depends on the width and the policy tells the
    // layout so.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setCursor(Qt::PointingHandCursor);
}

int ChoiceGrid::count() const
{
    return int(m_kind == Kind::icons ? categoryIconKeys().size() : categorySwatches().size());
}

double ChoiceGrid::side() const
{
    return currentTheme().scaled(m_kind == Kind::icons ? kTile : kSwatch);
}

// As many cells as fit with a gap between them; the gap added to the width makes up for the last
// cell, which has none after it. With unscaled tiles of 42 in a width of 320: 328 / 50 gives 6
// columns. At least 1, so that a very narrow grid never makes the callers divide by zero.
int ChoiceGrid::columns(int width) const
{
    return qMax(1, int((width + kGap) / (side() + kGap)));
}

// The count is divided by the columns rounding up, and the last row has no gap below it. With 12
// unscaled swatches of 34 in a width of 320: 328 / 42 gives 7 columns, (12 + 6) / 7 gives 2 rows,
// and the height is 2 * 34 + 8 = 76.
int ChoiceGrid::heightForWidth(int width) const
{
    const int n = columns(width);
    const int rows = (count() + n - 1) / n;
    return qCeil(rows * side() + (rows - 1) * kGap);
}

QSize ChoiceGrid::sizeHint() const
{
    // Without a width of its own yet, the grid answers for one of 320.
    const int w = width() > 0 ? width() : 320;
    return {w, heightForWidth(w)};
}

// Painting and hit testing both go through this rectangle, so they cannot disagree. The row is
// index / n and the place in it index % n, counted from the right edge in a right-to-left layout.
// With 7 columns of unscaled swatches, index 8 is row 1, place 1: 42 down and 42 from the start
// edge.
QRect ChoiceGrid::cellRect(int index) const
{
    const int n = columns(width());
    const QRectF line(0, (index / n) * (side() + kGap), width(), side());
    return fromStart(line, (index % n) * (side() + kGap), side(), layoutDirection() == Qt::RightToLeft)
        .toRect();
}

void ChoiceGrid::paintEvent(QPaintEvent *)
{
    const Theme &t = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor chosenColor = colorFromArgb(m_state.color);
    if (m_kind == Kind::icons) {
        // -1 when the key is none of the offered ones; no tile is then marked.
        const qsizetype chosen = m_state.chosenIconIndex();
        for (int i = 0; i < count(); ++i) {
            // Half of the 1.5 outline, so that the stroke stays inside the cell.
            const QRectF cell = QRectF(cellRect(i)).adjusted(0.75, 0.75, -0.75, -0.75);
            const bool on = i == chosen;
            p.setPen(on ? QPen(chosenColor, 1.5) : Qt::NoPen);
            p.setBrush(on ? withOpacity(chosenColor, 0.18) : withOpacity(t.onSurface(), 0.06));
            p.drawRoundedRect(cell, 12, 12);
            drawIcon(p, cell, iconForKey(categoryIconKeys()[i]), on ? chosenColor : t.onSurface(),
                     t.scaled(21));
        }
        return;
    }
    const qsizetype chosen = m_state.chosenSwatchIndex();
    for (int i = 0; i < count(); ++i) {
        // A little more than half of the 2.5 ring, which keeps it inside the cell; unchosen
        // swatches get the same inset and so the same size.
        const QRectF cell = QRectF(cellRect(i)).adjusted(1.5, 1.5, -1.5, -1.5);
        p.setPen(i == chosen ? QPen(t.onSurface(), 2.5) : Qt::NoPen);
        p.setBrush(colorFromArgb(categorySwatches()[i]));
        p.drawEllipse(cell);
        if (i == chosen)
            drawIcon(p, cell, QStringLiteral("check"), Qt::white, t.scaled(18));
    }
}

// The cell under the release point is the one picked. A release in a gap, or outside the grid
// after a drag, hits no cell and changes nothing. The state is written before the callback runs,
// because the callback's repaint reads it.
void ChoiceGrid::mouseReleaseEvent(QMouseEvent *event)
{
    for (int i = 0; i < count(); ++i) {
        if (!cellRect(i).contains(event->position().toPoint()))
            continue;
        if (m_kind == Kind::icons)
            m_state.iconKey = categoryIconKeys()[i];
        else
            m_state.color = categorySwatches()[i];
        if (m_onChosen)
            m_onChosen();
        return;
    }
}

// ---- the sheet ----

Overlay *showCategoryEditor(AppStore &store, const CustomCategory *existing)
{
    // Copies the record, so the caller's pointer needs to be valid only during this call. The
    // handlers below hold the shared pointer and keep the state alive for the preview and the
    // grids, which only refer to it.
    auto state = std::make_shared<CategoryEditorState>(existing ? std::optional<CustomCategory>(*existing)
                                                                : std::nullopt);
    const bool isNew = state->isNew();
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("categoryEditor"));
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(20, 8, 20, 20);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    auto *preview = new CategoryPreview(*state, sheet);
    header->addWidget(preview);
    header->addWidget(new TextLabel(isNew ? QStringLiteral("دسته جدید") : QStringLiteral("ویرایش دسته"),
                                    kTitleSize, 700, sheet),
                      1);
    column->addLayout(header);
    column->addSpacing(16);

    auto *name = new FormField(QStringLiteral("نام دسته *"), QStringLiteral("sell"), 1, sheet);
    name->setObjectName(QStringLiteral("categoryNameField"));
    // Filled before the connection is made, so the state is written only by later changes.
    name->setText(state->name);
    QObject::connect(name->lineEdit(), &QLineEdit::textChanged, sheet,
                     [state](const QString &t) { state->name = t; });
    column->addWidget(name);
    column->addSpacing(14);

    column->addWidget(new TextLabel(QStringLiteral("آیکون"), kHeadingSize, 700, sheet));
    column->addSpacing(8);
    // Finds the widgets when it runs rather than capturing them, so it can be made before the
    // grids exist. It looks at direct children only, so the preview and the grids must stay
    // children of the sheet itself. The preview has no Q_OBJECT of its own for qobject_cast to
    // tell it by and is found by its object name.
    auto repaint = [sheet] {
        for (QWidget *w : sheet->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            if (qobject_cast<ChoiceGrid *>(w) || w->objectName() == QStringLiteral("categoryPreview"))
                w->update();
    };
    auto *icons = new ChoiceGrid(ChoiceGrid::Kind::icons, *state, repaint, sheet);
    auto *swatches = new ChoiceGrid(ChoiceGrid::Kind::swatches, *state, repaint, sheet);
    column->addWidget(icons);
    column->addSpacing(14);
    column->addWidget(new TextLabel(QStringLiteral("رنگ"), kHeadingSize, 700, sheet));
    column->addSpacing(8);
    column->addWidget(swatches);
    column->addSpacing(18);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    QPushButton *remove = nullptr;
    // Only a stored category can be deleted; the handler further down relies on this when it
    // dereferences existing().
    if (!isNew) {
        remove = new QPushButton(texts::kDelete, sheet);
        remove->setObjectName(QStringLiteral("deleteCategoryButton"));
        remove->setProperty("tone", QStringLiteral("error"));
        setButtonVariant(remove, ButtonVariant::outlined);
        setThemedIcon(remove, QStringLiteral("delete_outline"), TextTone::error, 18);
        buttons->addWidget(remove);
    }
    auto *save = new QPushButton(isNew ? QStringLiteral("ایجاد دسته") : texts::kSave, sheet);
    save->setObjectName(QStringLiteral("saveCategoryButton"));
    setButtonVariant(save, ButtonVariant::filled);
    buttons->addWidget(save, 1);
    column->addLayout(buttons);

    OverlayOptions options;
    options.kind = OverlayKind::sheet;
    options.enterButton = save;
    // The icon and colour grids paint their choice: the state says what changed.
    options.asksBeforeDiscard = true;
    // Compares with a copy of the state taken here, after the prefill. Going back to the first
    // icon, colour and name therefore counts as unchanged, while a space added to the name counts
    // as a change.
    options.hasUnsavedChanges = [state, start = *state] {
        return state->name != start.name || state->iconKey != start.iconKey || state->color != start.color;
    };
    Overlay *overlay = Overlay::open(sheet, {}, options);
    // The overlay may be gone by the time a handler wants to close it; the guarded pointer is then
    // null.
    QPointer<Overlay> open(overlay);

    QObject::connect(save, &QPushButton::clicked, sheet, guarded([&store, state, name, save, open] {
                         if (const std::optional<QString> error = state->nameError()) {
                             name->setError(*error);
                             return;
                         }
                         name->setError(QString());
                         // build() refuses only what nameError() refuses, so a category is
                         // expected here. For a new one each call makes a new id, so a second try
                         // after a failed save uses another id than the first.
                         const std::optional<CustomCategory> category = state->build(nowMillis());
                         if (!category)
                             return;
                         // Disabled while the store works so that a second click cannot save
                         // twice. When the store throws, the sheet stays open with its button
                         // enabled again, and the exception goes on to the guarded wrapper.
                         save->setEnabled(false);
                         try {
                             store.saveCategory(*category, state->isNew());
                         } catch (...) {
                             save->setEnabled(true);
                             throw;
                         }
                         if (open)
                             open->finish();
                     }));
    if (remove) {
        QObject::connect(
            remove, &QPushButton::clicked, sheet, guarded([&store, state, open, sheet] {
                // The record as it was opened, so the question names the stored label and not one
                // typed since.
                const CustomCategory category = *state->existing();
                confirmDialog(
                    QStringLiteral("دسته «") + category.label +
                        QStringLiteral(
                            "» حذف شود؟ اقلام قبلی با این دسته، «متفرقه» نمایش داده می‌شوند."),
                    QStringLiteral("حذف دسته"),
                    [&store, id = category.id, open](bool yes) {
                        if (!yes)
                            return;
                        // Works from an id captured by value, since the handler that asked the
                        // question has returned by now.
                        store.deleteCategory(id);
                        if (open)
                            open->finish();
                    },
                    kDangerColor, texts::kDelete, sheet);
            }));
    }
    // Only a new category starts in the name field; an existing one opens without the focus being
    // moved there.
    if (isNew)
        name->lineEdit()->setFocus();
    return overlay;
}

} // namespace ravelto::ui
