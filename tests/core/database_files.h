#pragma once

// Database files as a careless or hostile hand leaves them, made in the test
// itself: damaged pages, read-only files and folders, newer versions.

#include <QByteArray>
#include <QFile>
#include <QFileDevice>
#include <QString>
#include <QtEndian>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace dbfiles {

inline QByteArray bytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline int pageSize(const QByteArray &file)
{
    const int size = qFromBigEndian<quint16>(file.constData() + 16);
    return size == 1 ? 65536 : size;
}

// Appends a page that no table, index or free list refers to, and counts it in
// the header: every read still works, SQLite's quick_check reports the page.
inline void appendUnusedPage(const QString &path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const QByteArray header = f.read(100);
    ASSERT_EQ(header.size(), 100);
    const quint32 pages = qFromBigEndian<quint32>(header.constData() + 28);
    ASSERT_TRUE(f.seek(f.size()));
    f.write(QByteArray(pageSize(header), '\0'));
    uchar count[4];
    qToBigEndian<quint32>(pages + 1, count);
    ASSERT_TRUE(f.seek(28));
    f.write(reinterpret_cast<const char *>(count), 4);
}

// Overwrites the root page of a table or index with noise: reading it fails.
inline void damageRootPage(const QString &path, const char *name)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE name = ?", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, name, -1, SQLITE_STATIC);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    const qint64 root = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const int size = pageSize(f.read(100));
    ASSERT_TRUE(f.seek((root - 1) * size));
    f.write(QByteArray(size, '\x55'));
}

// Sets the user version of a closed file, as a newer build would leave it.
inline void setUserVersion(const QString &path, int version)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    const QByteArray sql = "PRAGMA user_version = " + QByteArray::number(version);
    ASSERT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// Takes every write permission from a file or folder while it lives. The
// application honours that even for root, who could write anyway.
class ReadOnly {
public:
    explicit ReadOnly(const QString &path) : m_path(path), m_before(QFile::permissions(path))
    {
        QFile::setPermissions(path, m_before & ~(QFileDevice::WriteOwner | QFileDevice::WriteUser |
                                                 QFileDevice::WriteGroup | QFileDevice::WriteOther));
    }
    ~ReadOnly() { QFile::setPermissions(m_path, m_before); }
    ReadOnly(const ReadOnly &) = delete;
    ReadOnly &operator=(const ReadOnly &) = delete;

private:
    QString m_path;
    QFileDevice::Permissions m_before;
};

} // namespace dbfiles
