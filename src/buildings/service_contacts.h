#pragma once

// The tradespeople's numbers: the page "شماره سرویس‌کارها" (a list that can
// grow, as a model with a painted delegate), its search field from six
// contacts on, call and SMS buttons on every row, and the editor sheet.

#include "core/records.h"
#include "kit/page.h"
#include "kit/record_list_model.h"
#include "kit/record_list_view.h"

#include <QUrl>
#include <optional>

class QLineEdit;

namespace ravelto {
class AppStore;
}

namespace ravelto::ui {

class EmptyState;
class FloatingButton;
class Overlay;

// "tel:" or "sms:" and the phone's digits (a leading "+" kept); no body.
QUrl contactCallLink(const QString &phone);
QUrl contactSmsLink(const QString &phone);

// The contacts that match a typed text (all of them for an empty one), in the
// store's order; the query follows the store.
class ContactListModel : public RecordListModel<ServiceContact> {
    Q_OBJECT
public:
    explicit ContactListModel(const AppStore &store, QObject *parent = nullptr);
    // Filters by the text (name, job, phone in any digits) and refreshes now.
    void setFilter(const QString &text);

protected:
    QVariant recordData(const ServiceContact &contact, int role) const override;
};

class ContactDelegate : public CardRowDelegate {
    Q_OBJECT
public:
    using CardRowDelegate::CardRowDelegate;
    enum class Part { call, sms };
    // Where the call or the SMS button of a row of that rectangle is.
    static QRect buttonRect(const QRect &row, Part part, bool rtl);

protected:
    double rowHeight() const override;
    double rowGap() const override;
    double contentInset() const override;
    void paintContent(QPainter &painter, const QRectF &card, const QModelIndex &index,
                      const RowState &state) const override;
};

class ServiceContactsPage : public Page {
    Q_OBJECT
public:
    explicit ServiceContactsPage(AppStore &store, QWidget *parent = nullptr);
    QLineEdit *searchField() const { return m_search; }
    ContactListModel *model() const { return m_model; }
    RecordListView *list() const { return m_list; }
    EmptyState *emptyState() const { return m_empty; }
    FloatingButton *newButton() const { return m_new; }

protected:
    void refresh() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyFilter();
    void placeBody();
    QWidget *m_content;
    QLineEdit *m_search;
    RecordListView *m_list;
    ContactListModel *m_model;
    EmptyState *m_empty;
    FloatingButton *m_new;
};

Overlay *showServiceContactEditor(AppStore &store,
                                  const std::optional<ServiceContact> &contact = std::nullopt);

} // namespace ravelto::ui
