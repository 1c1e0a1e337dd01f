#pragma once

// What the manager does with one issued invoice from its card or its page: the
// quick-actions sheet, the delete with undo, the copy to the next month with its
// dialog, and saving it as a template with the name dialog.

#include "core/records.h"

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <functional>
#include <optional>

namespace ravelto {
class AppStore;
}

namespace ravelto::ui {

class Overlay;

// One entry of a bottom sheet: an icon in its colour, a title and an optional subtitle.
class SheetEntry : public QAbstractButton {
    Q_OBJECT
public:
    SheetEntry(const QString &icon, std::optional<QColor> color, const QString &title,
               const QString &subtitle = {}, bool danger = false, QWidget *parent = nullptr);
    QString title() const { return m_title; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }

private:
    QString m_icon;
    std::optional<QColor> m_color;
    QString m_title;
    QString m_subtitle;
    bool m_danger;
};

// The quick actions of an invoice as it is now (the sheet does not follow later
// changes). Every entry closes the sheet first, then acts for `context`.
Overlay *showInvoiceActionsSheet(QWidget *context, AppStore &store, const Invoice &invoice);

// Hides the invoice at once and deletes it when the undo snackbar
// "فاکتور «…» حذف شد." closes without "بازگردانی".
void deleteInvoiceWithUndo(AppStore &store, const Invoice &invoice);

// The "کپی فاکتور" dialog (title moved to the new month, date +30 days or now);
// "ایجاد کپی" makes the copy, says so in green and pushes the copy's page.
Overlay *duplicateInvoiceToNextMonth(QWidget *context, AppStore &store, const Invoice &invoice);

// The "نام قالب" dialog: onName gets the text ("ذخیره" or Enter), or none.
Overlay *askTemplateName(QWidget *context, const QString &initial,
                         std::function<void(std::optional<QString>)> onName);
// Asks the name and saves the invoice's items as a template of its building.
void saveAsTemplateAsked(QWidget *context, AppStore &store, const Invoice &invoice);

} // namespace ravelto::ui
