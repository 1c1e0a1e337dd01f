#pragma once

// The page of one building: its name in the app bar, four tabs (invoices,
// units, bill identifiers, report), a floating "new" button and Ctrl+N that
// belong to the selected tab, and the actions that lead to the building's other
// pages (the all-units statement, the editor, the month's charge, the fund, the
// CSV report). It looks the building up on every refresh and closes itself when
// the building has gone.

#include "kit/page.h"

#include <QString>
#include <QWidget>
#include <functional>

class QMenu;
class QStackedWidget;
class QVariantAnimation;

namespace ravelto {
class AppStore;
}

namespace ravelto::ui {

class BuildingPage;
class FloatingButton;

enum class BuildingTab { invoices = 0, units = 1, billIds = 2, report = 3 };

// What makes the widget of one tab. The tab widget refreshes itself from the store;
// the page makes it once, when the tab is first shown. A tab without a factory (or
// whose factory gives nullptr) shows an empty page.
using BuildingTabFactory =
    std::function<QWidget *(AppStore &store, const QString &buildingId, BuildingPage *page)>;
void setBuildingTabFactory(BuildingTab tab, BuildingTabFactory factory);
BuildingTabFactory buildingTabFactory(BuildingTab tab);

// The tab bar: fixed, equal tabs of text, the selected one in primary over a
// sliding indicator.
class BuildingTabBar : public QWidget {
    Q_OBJECT
public:
    explicit BuildingTabBar(const QStringList &labels, QWidget *parent = nullptr);
    int current() const { return m_current; }
    void setCurrent(int index);
    int count() const { return int(m_labels.size()); }
    QString label(int index) const { return m_labels.value(index); }
    QRect tabRect(int index) const;
    QSize sizeHint() const override;

Q_SIGNALS:
    void currentChanged(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QStringList m_labels;
    int m_current = 0;
    double m_indicator = 0; // where the indicator stands, as a tab index
    QVariantAnimation *m_slide;
};

class BuildingPage : public Page {
    Q_OBJECT
public:
    BuildingPage(AppStore &store, QString buildingId, QWidget *parent = nullptr);

    const QString &buildingId() const { return m_buildingId; }
    BuildingTabBar *tabBar() const { return m_tabs; }
    int currentTab() const;
    void setCurrentTab(int index);
    // The widget of a tab, made when the tab was first shown (nullptr before).
    QWidget *tabWidget(int index) const;
    FloatingButton *newButton() const { return m_fab; }

    // What the floating button and Ctrl+N do on the selected tab; false when the tab has
    // no such action.
    bool runNewRecordAction();
    bool hasNewRecordAction() const;
    // The entries of the "بیشتر" menu, and what choosing each does.
    QStringList menuValues() const;
    void handleMenu(const QString &value);

protected:
    void refresh() override;

private:
    void showTab(int index);
    void updateNewButton();
    void openMenu();

    QString m_buildingId;
    BuildingTabBar *m_tabs;
    QStackedWidget *m_stack;
    QList<QWidget *> m_tabWidgets;
    FloatingButton *m_fab;
};

// Pushes the building's page as a full page.
void openBuildingPage(AppStore &store, const QString &buildingId);

// Starts a new invoice of a building from outside its page: the invoice editor when
// the building has units; else the hint "ابتدا واحدهای این آپارتمان را ثبت کنید." and
// the building's page.
void openNewInvoice(QWidget *context, AppStore &store, const QString &buildingId);

} // namespace ravelto::ui
