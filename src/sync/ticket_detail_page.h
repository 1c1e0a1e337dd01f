#pragma once

// One support ticket as a conversation: the messages as bubbles, a reply field
// (Ctrl+Enter sends), closing the ticket, and a silent reload every 45 seconds
// and on resume while the page is open.

#include "kit/page.h"

#include <QJsonObject>
#include <QTimer>
#include <optional>

class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace ravelto::ui {

class EmptyState;
class SkeletonList;
class StatusBadge;
class TextLabel;

constexpr int kTicketReloadMs = 45000;

class TicketDetailPage : public Page {
    Q_OBJECT
public:
    TicketDetailPage(AppStore &store, QString uuid, QWidget *parent = nullptr);

    const QString &uuid() const { return m_uuid; }
    const std::optional<QJsonObject> &ticket() const { return m_ticket; }
    const std::optional<QString> &error() const { return m_error; }
    bool isSending() const { return m_sending; }
    QPlainTextEdit *replyField() const { return m_reply; }
    QPushButton *sendButton() const { return m_send; }
    QToolButton *closeAction() const { return m_closeAction; }
    QWidget *replyBar() const { return m_replyBar; }
    QPushButton *newTicketButton() const { return m_newTicket; }
    QScrollArea *messageScroll() const { return m_scroll; }
    const QTimer &refreshTimer() const { return m_timer; }
    // The texts of the messages as shown, in order (the closed line last for a closed ticket).
    QStringList shownTexts() const;

    void reloadTicketDetail(bool silent = false);
    void sendReply();
    void confirmClose();
    void startNewTicket();

private:
    void showTicket(bool scrollToEnd);
    bool isClosed() const;

    QString m_uuid;
    std::optional<QJsonObject> m_ticket;
    std::optional<QString> m_error;
    bool m_sending = false;
    QTimer m_timer;
    QToolButton *m_closeAction;
    QWidget *m_strip;
    StatusBadge *m_stripBadge;
    TextLabel *m_stripText;
    SkeletonList *m_skeleton;
    QWidget *m_errorHost;
    QScrollArea *m_scroll;
    QVBoxLayout *m_messages;
    QWidget *m_replyBar;
    QPlainTextEdit *m_reply;
    QPushButton *m_send;
    QPushButton *m_newTicket;
};

} // namespace ravelto::ui
