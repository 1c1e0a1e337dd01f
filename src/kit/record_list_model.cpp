/*
 * Keeps what record models share whatever their row type: the store listener leads to refresh(),
 * which counts the run and leaves the work to the subclass's reload(), while ids become indexes
 * through its rowOfId().
 */
#include "kit/record_list_model.h"

#include "core/store.h"
#include "kit/store_listener.h"

namespace ravelto::ui {

RecordListModelBase::RecordListModelBase(const AppStore &store, QObject *parent)
    : QAbstractListModel(parent), m_store(store)
{
    m_listener = new StoreListener(store, this, [this] { refresh(); });
}

RecordListModelBase::~RecordListModelBase() = default;

QHash<int, QByteArray> RecordListModelBase::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(recordIdRole, QByteArrayLiteral("recordId"));
    return names;
}

void RecordListModelBase::refresh()
{
    // Counted before reload(), so a slot answering its row signals already reads the new count.
    ++m_refreshes;
    reload();
}

QModelIndex RecordListModelBase::indexOfId(const QString &id) const
{
    const int row = rowOfId(id);
    return row < 0 ? QModelIndex() : index(row);
}

} // namespace ravelto::ui
