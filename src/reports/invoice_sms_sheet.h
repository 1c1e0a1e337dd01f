#pragma once

// The sheet from which the manager sends an invoice's share message unit by
// unit: one row per unit still owing (and per owing party of a unit with a
// separate owner), each with a send button that opens the SMS application. A
// row is marked sent, for as long as the sheet stays open, once the message
// was handed to the application or its text copied from the failure snackbar.

#include "core/records.h"

#include <QSet>
#include <QString>
#include <QWidget>

class QPushButton;
class QVBoxLayout;

namespace ravelto {
class AppStore;
}

namespace ravelto::ui {

class Overlay;

// The content of the sheet (tests and pictures use it directly).
class InvoiceSmsSheet : public QWidget {
    Q_OBJECT
public:
    InvoiceSmsSheet(const AppStore &store, const Invoice &invoice, QWidget *parent = nullptr);
    const QSet<QString> &sentKeys() const { return m_sent; }
    // The send buttons, in row order (object name "send:<sent key>").
    QList<QPushButton *> sendButtons() const { return m_buttons; }
    void markSent(const QString &key);

private:
    void rebuild();

    const AppStore &m_store;
    Invoice m_invoice;
    QSet<QString> m_sent;
    QVBoxLayout *m_rows;
    QList<QPushButton *> m_buttons;
};

// Opens the sheet over the context's window and returns at once.
Overlay *showInvoiceSmsSheet(QWidget *context, const AppStore &store, const Invoice &invoice);

} // namespace ravelto::ui
