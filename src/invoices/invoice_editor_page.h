#pragma once

// The page on which an invoice of one building is issued or changed: title,
// date, note, the cost items, the live share preview and the total, with the
// save at the bottom. Nothing is written before the save: the page works on a
// copy of the stored invoice (InvoiceEditorState).

#include "invoices/invoice_editor_state.h"
#include "kit/page.h"

#include <QList>
#include <functional>
#include <optional>

class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace ravelto::ui {

class FormField;
class MoneyText;
class SectionHeader;
class SharesPreview;
class TextLabel;

class InvoiceEditorPage : public Page {
    Q_OBJECT
public:
    // A new invoice of the building (invoice none), or an edit of `invoice`.
    InvoiceEditorPage(AppStore &store, QString buildingId, std::optional<Invoice> invoice = std::nullopt,
                      QWidget *parent = nullptr);

    InvoiceEditorState &state() { return m_state; }
    const QList<Unit> &units() const { return m_units; }

    // The add button of the items, the item rows, the save button.
    void addItem();
    void editItem(qsizetype index);
    void removeItem(qsizetype index);
    void pickDate();
    void pickTemplate();
    void submitInvoice();

    FormField *titleField() const { return m_title; }
    FormField *noteField() const { return m_note; }
    QPushButton *dateButton() const { return m_dateButton; }
    QPushButton *addItemButton() const { return m_addButton; }
    QToolButton *templateButton() const { return m_templateButton; }
    QWidget *itemsCard() const { return m_itemsCard; }
    // The rows of the items card, one per item, in the page's order.
    QList<QWidget *> itemRows() const { return m_rows; }
    QWidget *emptyItems() const { return m_empty; }
    SectionHeader *previewHeader() const { return m_previewHeader; }
    SharesPreview *sharesPreview() const { return m_preview; }
    MoneyText *totalText() const { return m_total; }
    QPushButton *saveButton() const { return m_save; }

Q_SIGNALS:
    // The invoice was stored; the page closes right after.
    void saved(const QString &invoiceId);

protected:
    void refresh() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuildItems();
    void showDate();
    void placeBottomBar();

    InvoiceEditorState m_state;
    QList<Unit> m_units;
    bool m_saving = false;
    FormField *m_title = nullptr;
    FormField *m_note = nullptr;
    QPushButton *m_dateButton = nullptr;
    QPushButton *m_addButton = nullptr;
    QToolButton *m_templateButton = nullptr;
    QWidget *m_itemsCard = nullptr;
    QVBoxLayout *m_itemsLayout = nullptr;
    QList<QWidget *> m_rows;
    QWidget *m_empty = nullptr;
    SectionHeader *m_previewHeader = nullptr;
    SharesPreview *m_preview = nullptr;
    QWidget *m_bottomBar = nullptr;
    MoneyText *m_total = nullptr;
    QPushButton *m_save = nullptr;
};

// Pushes the editor: for a new invoice of the building (invoice none) or for
// `invoice`. onSaved receives the stored invoice's id once the editor has closed.
// The units check of a new invoice is the caller's (openNewInvoice).
void pushInvoiceEditor(AppStore &store, const QString &buildingId,
                       const std::optional<Invoice> &invoice = std::nullopt,
                       std::function<void(const QString &invoiceId)> onSaved = {});

} // namespace ravelto::ui
