#pragma once

// Lists that can grow (invoices over years, units, ledger, search hits) are a
// model over a store query and a delegate that paints the rows, so that a list
// of 600 invoices costs only its visible rows.
//
// RecordListModel<T> holds the rows a query gives. After a store notification
// (coalesced to one per event-loop turn) it runs the query again and tells its
// views exactly what changed: rows removed, inserted, moved (a layout change
// that keeps selection and current row by id) and rows whose record changed.
// A view's scroll position and selection therefore survive a refresh.
//
// One subclass per list (one template, many tables):
//
//     class FundEntryModel : public RecordListModel<FundEntry> {
//     public:
//         FundEntryModel(const AppStore &store, QString buildingId, QObject *parent = nullptr)
//             : RecordListModel(store, [id = std::move(buildingId)](const AppStore &s) {
//                   return s.fundEntriesOfBuilding(id);
//               }, parent) {}
//     protected:
//         QVariant recordData(const FundEntry &entry, int role) const override
//         {
//             return role == Qt::DisplayRole ? QVariant(entry.title) : QVariant();
//         }
//     };
//
// T is a record type, or a row struct of the screen's own (a record with the
// figures the row shows) with a QString `id` and operator==. The delegate reads
// the row through at(index.row()).

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <utility>

namespace ravelto {
class AppStore;
}

namespace ravelto::ui {

class StoreListener;

// The roles every record model answers besides its own.
enum RecordModelRole : int {
    recordIdRole = Qt::UserRole + 1, // the row's id (QString)
    firstCustomRole = Qt::UserRole + 16,
};

// The part that does not depend on the row type: the store, the listener and
// the refresh counter.
class RecordListModelBase : public QAbstractListModel {
    Q_OBJECT
public:
    RecordListModelBase(const AppStore &store, QObject *parent);
    ~RecordListModelBase() override;

    const AppStore &store() const { return m_store; }
    QHash<int, QByteArray> roleNames() const override;

    // Runs the query again now and tells the views what changed (a store
    // notification does this on the next event-loop turn).
    void refresh();
    int refreshCount() const { return m_refreshes; }
    // The row of the record with that id, or -1.
    virtual int rowOfId(const QString &id) const = 0;
    virtual QString idAt(int row) const = 0;
    QModelIndex indexOfId(const QString &id) const;

protected:
    virtual void reload() = 0;

private:
    const AppStore &m_store;
    StoreListener *m_listener;
    int m_refreshes = 0;
};

template <class T> class RecordListModel : public RecordListModelBase {
public:
    using Query = std::function<QList<T>(const AppStore &)>;

    RecordListModel(const AppStore &store, Query query, QObject *parent = nullptr)
        : RecordListModelBase(store, parent), m_query(std::move(query))
    {
        m_rows = m_query ? m_query(this->store()) : QList<T>{};
        m_indexStale = true;
    }

    // Another query (a new filter): runs it now.
    void setQuery(Query query)
    {
        m_query = std::move(query);
        refresh();
    }

    const QList<T> &rows() const { return m_rows; }
    const T &at(int row) const { return m_rows.at(row); }
    const T *byId(const QString &id) const
    {
        const int row = rowOfId(id);
        return row < 0 ? nullptr : &m_rows.at(row);
    }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
            return {};
        const T &row = m_rows.at(index.row());
        if (role == recordIdRole)
            return row.id;
        return recordData(row, role);
    }
    int rowOfId(const QString &id) const override
    {
        if (m_indexStale) {
            m_index.clear();
            m_index.reserve(m_rows.size());
            for (int i = 0; i < m_rows.size(); ++i)
                m_index.insert(m_rows.at(i).id, i);
            m_indexStale = false;
        }
        return m_index.value(id, -1);
    }
    QString idAt(int row) const override
    {
        return row >= 0 && row < m_rows.size() ? m_rows.at(row).id : QString();
    }

protected:
    // What a row answers for a role other than recordIdRole (Qt::DisplayRole for
    // accessibility and tests, the screen's own roles); none by default.
    virtual QVariant recordData(const T &row, int role) const
    {
        Q_UNUSED(row);
        Q_UNUSED(role);
        return {};
    }

    void reload() override { apply(m_query ? m_query(store()) : QList<T>{}); }

private:
    // Brings m_rows to `next` in steps the views follow: removals, then a move
    // of the rows that stay when their order changed, then insertions, then the
    // rows whose record changed.
    void apply(QList<T> next)
    {
        QHash<QString, int> nextRow;
        nextRow.reserve(next.size());
        for (int i = 0; i < next.size(); ++i)
            nextRow.insert(next.at(i).id, i);

        // 1. Rows that went, in runs from the end.
        for (int i = int(m_rows.size()) - 1; i >= 0;) {
            if (nextRow.contains(m_rows.at(i).id)) {
                --i;
                continue;
            }
            int first = i;
            while (first > 0 && !nextRow.contains(m_rows.at(first - 1).id))
                --first;
            beginRemoveRows({}, first, i);
            m_rows.remove(first, i - first + 1);
            m_indexStale = true;
            endRemoveRows();
            i = first - 1;
        }

        // 2. The rows that stay, when they are no longer in the order of `next`.
        bool inOrder = true;
        for (int i = 1; i < m_rows.size() && inOrder; ++i)
            inOrder = nextRow.value(m_rows.at(i - 1).id) < nextRow.value(m_rows.at(i).id);
        if (!inOrder) {
            Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
            const QModelIndexList before = persistentIndexList();
            QStringList ids;
            ids.reserve(before.size());
            for (const QModelIndex &index : before)
                ids.append(m_rows.at(index.row()).id);
            std::stable_sort(m_rows.begin(), m_rows.end(), [&](const T &a, const T &b) {
                return nextRow.value(a.id) < nextRow.value(b.id);
            });
            m_indexStale = true;
            QModelIndexList after;
            after.reserve(ids.size());
            for (int k = 0; k < ids.size(); ++k)
                after.append(index(rowOfId(ids.at(k)), before.at(k).column()));
            changePersistentIndexList(before, after);
            Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
        }

        // 3. New rows, in runs, where `next` has them: the rows that stay are now
        // in the order of `next`, so every row of `next` before the next one that
        // stays is new.
        for (int row = 0; row < next.size();) {
            const bool kept = row < m_rows.size();
            if (kept && m_rows.at(row).id == next.at(row).id) {
                ++row;
                continue;
            }
            int end = row;
            while (end < next.size() && !(kept && next.at(end).id == m_rows.at(row).id))
                ++end;
            beginInsertRows({}, row, end - 1);
            m_rows.insert(row, end - row, T{});
            for (int k = row; k < end; ++k)
                m_rows[k] = next.at(k);
            m_indexStale = true;
            endInsertRows();
            row = end;
        }

        // 4. Rows whose record changed, in runs.
        for (int i = 0; i < next.size();) {
            if (m_rows.at(i) == next.at(i)) {
                ++i;
                continue;
            }
            int end = i;
            while (end < next.size() && !(m_rows.at(end) == next.at(end))) {
                m_rows[end] = next.at(end);
                ++end;
            }
            Q_EMIT dataChanged(index(i), index(end - 1));
            i = end;
        }
        m_rows = std::move(next); // the same rows; shares the new list's data
    }

    Query m_query;
    QList<T> m_rows;
    mutable QHash<QString, int> m_index;
    mutable bool m_indexStale = true;
};

} // namespace ravelto::ui
