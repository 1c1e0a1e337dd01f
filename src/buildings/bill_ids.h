#pragma once

// The "قبض‌ها" tab of a building page: the saved bill and payment identifiers
// with copy buttons, and the editor that also reads a bill's barcode.

#include "core/records.h"

#include <QFrame>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace ravelto {
class AppStore;
}

namespace ravelto::ui {

class EmptyState;
class Overlay;

class BillIdCard : public QFrame {
    Q_OBJECT
public:
    BillIdCard(AppStore &store, const BillIdEntry &entry, QWidget *parent = nullptr);
    const BillIdEntry &entry() const { return m_entry; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    AppStore &m_store;
    BillIdEntry m_entry;
};

class BillIdsTab : public QWidget {
    Q_OBJECT
public:
    BillIdsTab(AppStore &store, QString buildingId, QWidget *parent = nullptr);
    void refreshNow();
    QList<BillIdCard *> cards() const;
    EmptyState *emptyState() const { return m_empty; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    AppStore &m_store;
    QString m_buildingId;
    EmptyState *m_empty;
    QScrollArea *m_scroll;
    QVBoxLayout *m_column;
};

// Opens the editor of an entry of the building, or of a new one when none is given.
Overlay *showBillIdEditor(AppStore &store, const QString &buildingId,
                          const std::optional<BillIdEntry> &entry = std::nullopt);

// How the editor's scan button reaches the scan page: it is handed a callback
// for the raw text (none when the manager went back). The default pushes
// BillScanPage on the navigator; tests replace it.
using BillScanLauncher = std::function<void(std::function<void(std::optional<QString>)>)>;
void setBillScanLauncher(BillScanLauncher launcher);

} // namespace ravelto::ui
