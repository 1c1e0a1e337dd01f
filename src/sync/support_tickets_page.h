#pragma once

// Support tickets: the list of the user's tickets (a model painted by a
// delegate), the sheet that opens a new one, and the way into a ticket's
// conversation. Nothing of a ticket is kept here: every screen loads again when
// it opens and when the application is resumed.

#include "kit/page.h"

#include <QAbstractListModel>
#include <QJsonObject>
#include <QList>
#include <optional>

class QPushButton;
class QStackedWidget;

namespace ravelto::ui {

class EmptyState;
class RecordListView;
class SkeletonList;
class TextLabel;

// The ticket summaries in the server's order; recordIdRole is the uuid.
class TicketListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setTickets(const QList<QJsonObject> &tickets);
    const QJsonObject &at(int row) const { return m_tickets.at(row); }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<QJsonObject> m_tickets;
};

class SupportTicketsPage : public Page {
    Q_OBJECT
public:
    explicit SupportTicketsPage(AppStore &store, QWidget *parent = nullptr);

    const std::optional<QList<QJsonObject>> &tickets() const { return m_tickets; }
    const std::optional<QString> &error() const { return m_error; }
    TicketListModel *model() const { return m_model; }
    RecordListView *view() const { return m_view; }
    QPushButton *newTicketButton() const { return m_fab; }
    QWidget *noticeCard() const { return m_notice; }
    EmptyState *emptyState() const { return m_empty; }

    void reloadTicketList();
    void startNewTicket();
    void openTicket(const QString &uuid);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void layoutChanged(bool wide) override;

private:
    void showState();
    void placeFab();
    void sizeEmptyState();

    std::optional<QList<QJsonObject>> m_tickets;
    std::optional<QString> m_error;
    TicketListModel *m_model;
    RecordListView *m_view;
    QStackedWidget *m_stack;
    SkeletonList *m_skeleton;
    QWidget *m_emptyHost;
    EmptyState *m_empty = nullptr;
    QWidget *m_notice;
    TextLabel *m_noticeText;
    QPushButton *m_fab;
};

// Opens the new-ticket sheet over the window; onCreated gets the created ticket
// (never called when the sheet is dismissed). Bound to the context: nothing
// arrives once it has gone.
void showNewTicketSheet(AppStore &store, QObject *context,
                        std::function<void(const QJsonObject &ticket)> onCreated);

// The sheet's content (tests and pictures open it themselves).
class NewTicketSheet : public QWidget {
    Q_OBJECT
public:
    NewTicketSheet(AppStore &store, QWidget *parent = nullptr);
    QString category() const { return m_category; }
    void setCategory(const QString &key);
    class FormField *subjectField() const { return m_subject; }
    class FormField *messageField() const { return m_message; }
    QPushButton *sendButton() const { return m_send; }
    bool isSending() const { return m_sending; }
    void submit();

Q_SIGNALS:
    void created(const QJsonObject &ticket);

private:
    AppStore &m_store;
    QString m_category = QStringLiteral("technical");
    QList<class ChoiceChip *> m_chips;
    class FormField *m_subject;
    class FormField *m_message;
    QPushButton *m_send;
    bool m_sending = false;
};

} // namespace ravelto::ui
