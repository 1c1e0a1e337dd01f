#pragma once

// A disk that can be filled at will: a VFS over the system's own, installed as
// SQLite's default while it lives (open the database after making it). While it
// is full every write of a file fails as the system's does when no space is
// left: a write gives SQLITE_FULL, and the shared-memory index of a WAL file
// cannot be made (an I/O error whose system error is ENOSPC). Reads, locks and
// truncation go on as usual.
//
// With only the index full (setIndexFull), the log's index cannot grow past
// the regions its file has, as on a disk with room for the log's frames but not
// for the index's new blocks; everything else goes on.

#include "core/wal_index_guard.h"

#include <atomic>
#include <cerrno>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace fulldisk {

class FullDisk {
public:
    FullDisk()
    {
        ravelto::installWalIndexGuard(); // the application's guard stays below this disk
        s_real = sqlite3_vfs_find(nullptr);
        m_vfs = *s_real;
        m_vfs.szOsFile = int(sizeof(File)) + s_real->szOsFile;
        m_vfs.zName = "ravelto-full-disk";
        m_vfs.pNext = nullptr;
        m_vfs.pAppData = this;
        m_vfs.xOpen = &FullDisk::open;
        m_vfs.xDelete = [](sqlite3_vfs *, const char *name, int sync) {
            return s_real->xDelete(s_real, name, sync);
        };
        m_vfs.xAccess = [](sqlite3_vfs *, const char *name, int flags, int *out) {
            return s_real->xAccess(s_real, name, flags, out);
        };
        m_vfs.xFullPathname = [](sqlite3_vfs *, const char *name, int size, char *out) {
            return s_real->xFullPathname(s_real, name, size, out);
        };
        m_vfs.xGetLastError = [](sqlite3_vfs *vfs, int size, char *out) {
            if (static_cast<FullDisk *>(vfs->pAppData)->m_full)
                return ENOSPC;
            return s_real->xGetLastError(s_real, size, out);
        };
        EXPECT_EQ(sqlite3_vfs_register(&m_vfs, 1), SQLITE_OK);
    }
    ~FullDisk()
    {
        sqlite3_vfs_unregister(&m_vfs);
        sqlite3_vfs_register(s_real, 1);
    }
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    void setFull(bool full) { m_full = full; }
    bool full() const { return m_full; }
    void setIndexFull(bool full) { m_indexFull = full; }

private:
    struct File {
        sqlite3_file base;
        FullDisk *disk;
        sqlite3_file *real() { return reinterpret_cast<sqlite3_file *>(this + 1); }
    };
    static File *own(sqlite3_file *f) { return reinterpret_cast<File *>(f); }
    static sqlite3_file *real(sqlite3_file *f) { return own(f)->real(); }
    static const sqlite3_io_methods *methods(sqlite3_file *f) { return real(f)->pMethods; }

    static int open(sqlite3_vfs *vfs, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags)
    {
        File *f = own(file);
        f->base.pMethods = nullptr;
        f->disk = static_cast<FullDisk *>(vfs->pAppData);
        const int rc = s_real->xOpen(s_real, name, f->real(), flags, outFlags);
        if (f->real()->pMethods)
            f->base.pMethods = &s_methods;
        return rc;
    }

    static inline sqlite3_vfs *s_real = nullptr;
    static const sqlite3_io_methods s_methods;

    sqlite3_vfs m_vfs{};
    std::atomic<bool> m_full{false};
    std::atomic<bool> m_indexFull{false};
};

inline const sqlite3_io_methods FullDisk::s_methods = {
    3,
    [](sqlite3_file *f) {
        const int rc = methods(f)->xClose(real(f));
        f->pMethods = nullptr;
        return rc;
    },
    [](sqlite3_file *f, void *out, int amount, sqlite3_int64 offset) {
        return methods(f)->xRead(real(f), out, amount, offset);
    },
    [](sqlite3_file *f, const void *data, int amount, sqlite3_int64 offset) {
        if (own(f)->disk->m_full)
            return SQLITE_FULL;
        return methods(f)->xWrite(real(f), data, amount, offset);
    },
    [](sqlite3_file *f, sqlite3_int64 size) { return methods(f)->xTruncate(real(f), size); },
    [](sqlite3_file *f, int flags) { return methods(f)->xSync(real(f), flags); },
    [](sqlite3_file *f, sqlite3_int64 *size) { return methods(f)->xFileSize(real(f), size); },
    [](sqlite3_file *f, int lock) { return methods(f)->xLock(real(f), lock); },
    [](sqlite3_file *f, int lock) { return methods(f)->xUnlock(real(f), lock); },
    [](sqlite3_file *f, int *out) { return methods(f)->xCheckReservedLock(real(f), out); },
    [](sqlite3_file *f, int op, void *arg) { return methods(f)->xFileControl(real(f), op, arg); },
    [](sqlite3_file *f) { return methods(f)->xSectorSize(real(f)); },
    [](sqlite3_file *f) { return methods(f)->xDeviceCharacteristics(real(f)); },
    [](sqlite3_file *f, int region, int size, int extend, void volatile **out) {
        if (own(f)->disk->m_full) {
            errno = ENOSPC;
            return SQLITE_IOERR_SHMSIZE;
        }
        if (own(f)->disk->m_indexFull && extend) {
            // A region the file has already is mapped; a new one finds no room.
            const int rc = methods(f)->xShmMap(real(f), region, size, 0, out);
            if (rc != SQLITE_OK || *out)
                return rc;
            errno = ENOSPC;
            return SQLITE_IOERR_SHMSIZE;
        }
        return methods(f)->xShmMap(real(f), region, size, extend, out);
    },
    [](sqlite3_file *f, int offset, int n, int flags) {
        return methods(f)->xShmLock(real(f), offset, n, flags);
    },
    [](sqlite3_file *f) { methods(f)->xShmBarrier(real(f)); },
    [](sqlite3_file *f, int deleteFlag) { return methods(f)->xShmUnmap(real(f), deleteFlag); },
    [](sqlite3_file *f, sqlite3_int64 offset, int amount, void **out) {
        return methods(f)->xFetch(real(f), offset, amount, out);
    },
    [](sqlite3_file *f, sqlite3_int64 offset, void *page) {
        return methods(f)->xUnfetch(real(f), offset, page);
    },
};

} // namespace fulldisk
