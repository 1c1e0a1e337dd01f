/*
 * Builds a bottom sheet that lists invoice templates, each with its title, a summary line and a
 * delete button. A tapped row finishes the overlay with its index, and the callback given to open
 * turns that index back into a template from its own copy of the list. Deleting asks first, then
 * removes the template from the store and finishes the overlay without an index, so onPicked is
 * not called. The delete handlers hold the store by reference, so it has to outlive the sheet.
 */
#include "invoices/template_sheet.h"

#include "core/format.h"
#include "core/money.h"
#include "core/store.h"
#include "core/texts.h"
#include "kit/components.h"
#include "kit/dialog_builder.h"
#include "kit/dialogs.h"
#include "kit/error_guard.h"
#include "kit/icons.h"
#include "kit/layout.h"
#include "kit/overlay.h"
#include "kit/tappable_row.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace ravelto::ui {

namespace {

constexpr double kRowTitleSize = 14;
constexpr double kRowSummarySize = 11.5;
constexpr double kSheetHeightShare = 0.5625;

} // namespace

QString templateSummaryText(const InvoiceTemplate &tpl)
{
    // Added with saturatingAdd because overflow of a plain + on qint64 is undefined. A template
    // without items gives a sum of 0.
    qint64 sum = 0;
    for (const InvoiceItem &item : tpl.items)
        sum = saturatingAdd(sum, item.amount);
    return toPersianDigits(QString::number(tpl.items.size())) + QStringLiteral(" قلم — ") +
           formatAmount(sum) + texts::kToman;
}

Overlay *pickInvoiceTemplate(QObject *context, AppStore &store, const QList<InvoiceTemplate> &templates,
                             std::function<void(const InvoiceTemplate &)> onPicked)
{
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("templateList"));
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    for (int i = 0; i < templates.size(); ++i) {
        const InvoiceTemplate &tpl = templates[i];
        auto *row = new TappableRow(
            [list, i] {
                // Looked up at the tap, since the list is not inside an overlay yet while the rows
                // are built.
                if (Overlay *overlay = Overlay::of(list))
                    overlay->finish(i);
            },
            0.05, list);
        row->setObjectName(QStringLiteral("templateRow"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(8, 8, 4, 8);
        line->setSpacing(12);
        line->addWidget(new IconLabel(QStringLiteral("bookmark"), 22, TextTone::primary, row));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *title = new TextLabel(tpl.title, kRowTitleSize, 600, row);
        title->setWordWrap(true);
        // An explicit minimum replaces the label's own minimum size hint, so a long word can't
        // force the row wider than the sheet, which has no horizontal scroll bar.
        title->setMinimumWidth(1);
        texts->addWidget(title);
        auto *summary = new TextLabel(templateSummaryText(tpl), kRowSummarySize, 400, row);
        summary->setTone(TextTone::muted);
        texts->addWidget(summary);
        line->addLayout(texts, 1);
        auto *remove = new QToolButton(row);
        remove->setObjectName(QStringLiteral("deleteTemplateButton"));
        remove->setAutoRaise(true);
        remove->setToolTip(QStringLiteral("حذف قالب"));
        remove->setCursor(Qt::PointingHandCursor);
        remove->setFixedSize(40, 40);
        setThemedIcon(remove, QStringLiteral("delete_outline"), TextTone::error, 22);
        // Copied, because tpl refers into the caller's list, which may be gone when the button is
        // clicked.
        const QString id = tpl.id;
        const QString name = tpl.title;
        QObject::connect(remove, &QToolButton::clicked, row, [&store, row, id, name] {
            // The row may be destroyed while the question is open; the QPointer then turns null
            // where a plain pointer would dangle.
            QPointer<QWidget> sheet(row);
            confirmDialog(
                QStringLiteral("قالب «") + name + QStringLiteral("» حذف شود؟"), QStringLiteral("حذف قالب"),
                [&store, sheet, id](bool yes) {
                    if (!yes)
                        return;
                    // A failing delete is not caught here: the guard shows it
                    // and the sheet stays open.
                    store.deleteInvoiceTemplate(id);
                    // Reached only when the delete did not throw. The rows are built once and
                    // would go on showing the deleted template, so the whole sheet closes.
                    if (sheet)
                        if (Overlay *overlay = Overlay::of(sheet))
                            overlay->finish();
                },
                kDangerColor, texts::kDelete, row);
        });
        column->addWidget(row);
    }
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("templateScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    keepScrollBarRoom(scroll);
    scroll->viewport()->setAutoFillBackground(false);
    list->setAutoFillBackground(false);
    scroll->setWidget(list);
    const QWidget *host = Overlay::defaultHost();
    const int most = host ? int(host->height() * kSheetHeightShare) - 90 : 360;
    // For a host 800 high, most is 450 - 90 = 360: a list of 200 gets 204, and one of 500 is held
    // to 360 and scrolls. The floor of 80 keeps the list usable on a very low host.
    scroll->setFixedHeight(std::max(80, std::min(list->sizeHint().height() + 4, most)));

    // The callback runs after this function has returned, so it owns a copy. The row indexes count
    // in this order, whatever happens to the caller's list meanwhile.
    const QList<InvoiceTemplate> shown = templates;
    return DialogBuilder(OverlayKind::sheet)
        .objectName(QStringLiteral("templateSheet"))
        .title(QStringLiteral("قالب‌های فاکتور"))
        .body(scroll)
        .open(context, [shown, onPicked = std::move(onPicked)](const QVariant &answer) {
            // A sheet closed without a pick has no valid answer. Without this check toInt() would
            // give 0 and the first template would be picked.
            if (!answer.isValid())
                return;
            const int index = answer.toInt();
            if (index >= 0 && index < shown.size() && onPicked)
                onPicked(shown[index]);
        });
}

} // namespace ravelto::ui
