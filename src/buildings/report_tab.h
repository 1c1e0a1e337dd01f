#pragma once

// The "گزارش" tab of a building page: the period chips, the CSV and fund
// buttons, the fund balance, the units in debt, and for the chosen period the
// totals, the twelve-month trend and the costs by category. Every figure is
// computed again after each (coalesced) store notification; the chosen period
// and the picked month of the trend stay.

#include "core/report_figures.h"

#include <QFrame>
#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

class QPushButton;
class QVBoxLayout;
class QScrollArea;

namespace ravelto {
class AppStore;
}

namespace ravelto::ui {

class ButtonRow;
class ChoiceChip;
class EmptyState;
class MonthlyBarChart;
class MoneyText;
class StoreListener;
class TextLabel;
class IconLabel;

// A card that answers a click (and Enter when focused).
class TapCard : public QFrame {
    Q_OBJECT
public:
    explicit TapCard(QWidget *parent = nullptr);

Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};

class BuildingReportTab : public QWidget {
    Q_OBJECT
public:
    BuildingReportTab(AppStore &store, QString buildingId, QWidget *parent = nullptr);
    ~BuildingReportTab() override;

    ReportRange range() const { return m_range; }
    void setRange(ReportRange range);
    void setCustomFrom(std::optional<qint64> millis);
    void setCustomTo(std::optional<qint64> millis);
    ReportPeriod periodBounds() const;

    // Runs the refresh now (tests, benchmarks); a notification runs it on the next turn.
    void refreshNow();
    const ReportFigures &figures() const { return m_figures; }
    MonthlyBarChart *chart() const { return m_chart; }
    QList<ChoiceChip *> chips() const { return m_chips; }

Q_SIGNALS:
    // Where the tab leads; the building page opens the pages.
    void unitRequested(const QString &unitId);
    void fundRequested(const QString &buildingId);
    void debtReminderRequested(const QString &buildingId);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void rebuildPeriod();
    void rebuildDebtors();
    void pickDay(bool from);
    QWidget *statTile(const QString &label, qint64 amount, const QString &icon, const QColor &color);

    AppStore &m_store;
    QString m_buildingId;
    ReportRange m_range = ReportRange::all;
    std::optional<qint64> m_customFrom;
    std::optional<qint64> m_customTo;
    ReportFigures m_figures;

    StoreListener *m_listener;
    EmptyState *m_empty;
    QScrollArea *m_scroll;
    QWidget *m_content;
    QVBoxLayout *m_column;
    QList<ChoiceChip *> m_chips;
    ButtonRow *m_customRow;
    QPushButton *m_fromButton;
    QPushButton *m_toButton;
    TapCard *m_fundCard;
    QWidget *m_fundIconBox;
    IconLabel *m_fundIcon;
    MoneyText *m_fundBalance;
    QWidget *m_debtorsHost;
    QVBoxLayout *m_debtorsLayout;
    QWidget *m_periodHost;
    QVBoxLayout *m_periodLayout;
    MonthlyBarChart *m_chart;
};

} // namespace ravelto::ui
