#pragma once

// The card of one building on the home screen: a coloured band with the name
// and address, the counts of units, invoices and open invoices, what is owed,
// the month's charge and new-invoice buttons, and this month's collection.
// A click opens the building's page; a long press (or the context menu) opens
// its editor. Everything is painted from the current theme but the two buttons.

#include "buildings/overview_figures.h"
#include "core/records.h"
#include "kit/layout.h"

#include <QElapsedTimer>
#include <QWidget>

class QTimer;

namespace ravelto {
class AppStore;
}

namespace ravelto::ui {

class TonalButton;

class BuildingCard : public QWidget {
    Q_OBJECT
public:
    BuildingCard(AppStore &store, const Building &building, const BuildingFigures &figures,
                 QWidget *parent = nullptr);

    // New figures (a refresh of the home); repaints only when something shown changed.
    void setData(const Building &building, const BuildingFigures &figures);
    const Building &building() const { return m_building; }

    // The texts as they are painted (tests).
    QString overdueText() const;
    QString collectionText() const;
    QStringList statTexts() const;

    TonalButton *chargeButton() const { return m_charge; }
    TonalButton *newInvoiceButton() const { return m_newInvoice; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // The buttons stand on a row of their own when the overdue line would not fit beside them.
    bool buttonsStacked(double width) const;
    // The height of a card whose buttons stand beside the overdue line (at the text size).
    static int leastHeight();
    // The fonts its paint draws with, at the current text size: the first use of a font
    // makes its engine (matched, opened and sized), which those that paint the first
    // card can do ahead, a font at a time.
    static QList<QFont> paintedFonts();

Q_SIGNALS:
    void openRequested(const QString &buildingId);
    void editRequested(const QString &buildingId);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool event(QEvent *event) override;

private:
    int measuredHeight(int width) const;
    HeightsByWidth m_heights; // a pass over the home asks a few widths, again and again
    void placeButtons();
    double scaled(double v) const;
    double buttonsWidth() const;

    AppStore &m_store;
    Building m_building;
    BuildingFigures m_figures;
    TonalButton *m_charge;
    TonalButton *m_newInvoice;
    QTimer *m_longPress;
    bool m_pressed = false;
    bool m_longPressed = false;
};

} // namespace ravelto::ui
