#pragma once

// The debt reminder sheet of a building: the units that owe (the manager's unit
// left out), optionally only those whose oldest open debt is at least 7, 15 or
// 30 days old, each with a button that opens the SMS application with the
// unit's statement. The sheet remembers, while it stays open, which units'
// messages reached the manager's hands (handed to an application, or copied
// from the failure snackbar); changing the day choice keeps those marks. It does not follow
// the store: the list is computed again when a chip is chosen or a send ends.

#include <QSet>
#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace ravelto {
class AppStore;
}

namespace ravelto::ui {

class ChoiceChip;
class Overlay;

class DebtReminderSheet : public QWidget {
    Q_OBJECT
public:
    DebtReminderSheet(const AppStore &store, QString buildingId, QWidget *parent = nullptr);

    int minDays() const { return m_minDays; }
    void setMinDays(int days);
    const QSet<QString> &sentUnitIds() const { return m_sent; }
    // Sends the unit's statement by SMS. The unit is marked sent once the SMS
    // application took the message, or once the manager copied its text from
    // the failure snackbar; a refusal alone marks nothing.
    void send(const QString &unitId);
    void markSent(const QString &unitId);
    QList<ChoiceChip *> chips() const { return m_chips; }
    // The unit ids of the rows shown, in order.
    QStringList shownUnitIds() const { return m_shown; }
    QSize sizeHint() const override;

private:
    void rebuild();
    const AppStore &m_store;
    QString m_buildingId;
    int m_minDays = 0;
    QSet<QString> m_sent;
    QStringList m_shown;
    QList<ChoiceChip *> m_chips;
    QVBoxLayout *m_rows;
};

// Opens the sheet over the window of the calling view and returns at once.
Overlay *showDebtReminderSheet(QWidget *context, const AppStore &store, const QString &buildingId);

} // namespace ravelto::ui
