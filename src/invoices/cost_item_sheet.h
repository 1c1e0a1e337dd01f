#pragma once

// The sheet in which one cost item of the open invoice is made or changed:
// category, title, amount, description, split method, who bears it, who paid
// it, the units that share it, manual amounts or weights and the apartments of
// a multi-apartment record it covers. Every choice lives in a CostItemState;
// the sheet only shows it and hands the built item back on confirm. Under the
// choices, the invoice's share preview follows every keystroke with the item
// as it stands; closing the sheet without confirming changes nothing.

#include "invoices/cost_item_state.h"

#include <QAbstractButton>
#include <QList>
#include <QMap>
#include <QWidget>
#include <functional>
#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace ravelto::ui {

class FormField;
class Overlay;
class SharesPreview;
class TextLabel;
class UnitSubsetSelector;

// A choice chip with an icon in a colour of its own (a category's), filled with
// the primary colour when chosen.
class IconChip : public QAbstractButton {
    Q_OBJECT
    // What the sheet remembers of it to tell whether it changed.
    Q_PROPERTY(bool selected READ isSelected WRITE setSelected USER true)
public:
    IconChip(const QString &label, const QString &icon, std::function<QColor()> iconColor,
             QWidget *parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;
    void changeEvent(QEvent *event) override;

private:
    QString m_icon;
    std::function<QColor()> m_iconColor;
    bool m_selected = false;
};

class CostItemSheet : public QWidget {
    Q_OBJECT
public:
    using Confirmed = std::function<void(const InvoiceItem &)>;
    // `invoiceItems` are the editor's items as they stand, `existing` among them.
    CostItemSheet(QList<Unit> units, const QString &invoiceId, QList<InvoiceItem> invoiceItems,
                  const std::optional<InvoiceItem> &existing, Confirmed onConfirmed,
                  QWidget *parent = nullptr);

    CostItemState &state() { return m_state; }
    // Puts every choice of the state into the widgets (after a change).
    void sync();
    // Runs the checks and, when they pass, hands the item over and closes.
    void confirm();

    QList<IconChip *> categoryChips() const { return m_categoryChips; }
    QList<IconChip *> methodChips() const { return m_methodChips; }
    QList<IconChip *> responsibleSegments() const { return m_responsible; }
    FormField *titleField() const { return m_title; }
    FormField *amountField() const { return m_amount; }
    FormField *descriptionField() const { return m_description; }
    TextLabel *amountWords() const { return m_words; }
    TextLabel *areaWarning() const { return m_areaWarning; }
    QWidget *responsibleSection() const { return m_responsibleSection; }
    QComboBox *payerBox() const { return m_payer; }
    QPushButton *toggleAllButton() const { return m_toggleAll; }
    QList<QAbstractButton *> unitChips() const { return m_unitChips; }
    QWidget *customSection() const { return m_customSection; }
    TextLabel *weightSum() const { return m_weightSum; }
    QLineEdit *weightField(const QString &unitId) const { return m_weightFields.value(unitId); }
    QPushButton *fillEquallyButton() const { return m_fillEqually; }
    QWidget *subsetSection() const { return m_subsetSection; }
    UnitSubsetSelector *subsetSelector(const QString &unitId) const { return m_selectors.value(unitId); }
    QPushButton *confirmButton() const { return m_confirm; }
    QScrollArea *scrollArea() const { return m_scroll; }
    SharesPreview *sharesPreview() const { return m_preview; }
    // The editor's items with this one as it stands: in place of the item being
    // changed, or after the others for a new one.
    QList<InvoiceItem> previewItems() const;

    QSize sizeHint() const override;

private:
    TextLabel *sectionTitle(const QString &text);
    TextLabel *hint(const QString &text);
    void buildCustomSection(QVBoxLayout *column);
    void buildSubsetSection(QVBoxLayout *column);

    CostItemState m_state;
    QList<InvoiceItem> m_invoiceItems;
    QString m_newItemId;
    Confirmed m_onConfirmed;
    QScrollArea *m_scroll;
    QWidget *m_body;
    QList<IconChip *> m_categoryChips;
    QStringList m_categoryKeys;
    QList<IconChip *> m_methodChips;
    QList<IconChip *> m_responsible;
    FormField *m_title = nullptr;
    FormField *m_amount = nullptr;
    FormField *m_description = nullptr;
    TextLabel *m_words = nullptr;
    QWidget *m_wordsGap = nullptr;
    TextLabel *m_areaWarning = nullptr;
    QWidget *m_responsibleSection = nullptr;
    QComboBox *m_payer = nullptr;
    QPushButton *m_toggleAll = nullptr;
    QList<QAbstractButton *> m_unitChips;
    QWidget *m_customSection = nullptr;
    TextLabel *m_weightSum = nullptr;
    QMap<QString, QWidget *> m_weightRows;
    QMap<QString, QLineEdit *> m_weightFields;
    QPushButton *m_fillEqually = nullptr;
    QWidget *m_subsetSection = nullptr;
    QMap<QString, UnitSubsetSelector *> m_selectors;
    SharesPreview *m_preview = nullptr;
    QPushButton *m_confirm = nullptr;
};

// Opens the sheet over the window, bound to the context (the editor page): a
// confirmed item reaches onConfirmed, and nothing does once the page has gone.
// `invoiceItems` are the editor's items; `existing` is the one to change, none
// for a new one.
Overlay *showCostItemSheet(QObject *context, const QList<Unit> &units, const QString &invoiceId,
                           const QList<InvoiceItem> &invoiceItems, const std::optional<InvoiceItem> &existing,
                           CostItemSheet::Confirmed onConfirmed);

} // namespace ravelto::ui
