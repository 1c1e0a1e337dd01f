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

#include "core/sqlite_pass_through.h"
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
        m_shim.passThrough(sqlite3_vfs_find(nullptr), "ravelto-full-disk", int(sizeof(File)));
        m_shim.owner = this;
        m_shim.opened = [](ravelto::PassThroughVfs &shim, sqlite3_file *file, sqlite3_filename, int, int) {
            own(file)->disk = static_cast<FullDisk *>(shim.owner);
        };
        m_shim.vfs.xGetLastError = [](sqlite3_vfs *vfs, int size, char *out) {
            const ravelto::PassThroughVfs &shim = ravelto::PassThroughVfs::of(vfs);
            if (static_cast<FullDisk *>(shim.owner)->m_full)
                return ENOSPC;
            return shim.below->xGetLastError(shim.below, size, out);
        };
        m_shim.methods.xWrite = [](sqlite3_file *f, const void *data, int amount, sqlite3_int64 offset) {
            if (own(f)->disk->m_full)
                return SQLITE_FULL;
            return methods(f)->xWrite(real(f), data, amount, offset);
        };
        m_shim.methods.xShmMap = [](sqlite3_file *f, int region, int size, int extend, void volatile **out) {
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
        };
        EXPECT_EQ(sqlite3_vfs_register(&m_shim.vfs, 1), SQLITE_OK);
    }
    ~FullDisk()
    {
        sqlite3_vfs_unregister(&m_shim.vfs);
        sqlite3_vfs_register(m_shim.below, 1);
    }
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    void setFull(bool full) { m_full = full; }
    bool full() const { return m_full; }
    void setIndexFull(bool full) { m_indexFull = full; }

private:
    struct File {
        ravelto::PassThroughFile head;
        FullDisk *disk;
    };
    static File *own(sqlite3_file *f) { return reinterpret_cast<File *>(f); }
    static sqlite3_file *real(sqlite3_file *f) { return ravelto::PassThroughVfs::fileBelow(f); }
    static const sqlite3_io_methods *methods(sqlite3_file *f)
    {
        return ravelto::PassThroughVfs::methodsBelow(f);
    }

    ravelto::PassThroughVfs m_shim;
    std::atomic<bool> m_full{false};
    std::atomic<bool> m_indexFull{false};
};

} // namespace fulldisk
