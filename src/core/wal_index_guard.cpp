#include "core/wal_index_guard.h"

#include "core/sqlite_pass_through.h"

#include <cerrno>
#include <mutex>
#include <sqlite3.h>

#ifdef __linux__
#include <fcntl.h>
#include <sys/mman.h>
#endif

namespace ravelto {

namespace {

// The shape of SQLite's log and index (wal.c): a 32-byte header, then frames of
// a 24-byte header and a page; the index in regions of 32 KiB, the first of
// which holds 4062 frames (the index's own header takes the rest), every later
// one 4096.
constexpr int kLogHeaderBytes = 32;
constexpr int kFrameHeaderBytes = 24;
constexpr int kRegionBytes = 32768;
constexpr sqlite3_int64 kFramesPerRegion = 4096;
constexpr sqlite3_int64 kFramesInFirstRegion = 4062;

// The index region that holds frame `frame` (counted from 1).
int regionOfFrame(sqlite3_int64 frame)
{
    return int((frame + kFramesPerRegion - kFramesInFirstRegion - 1) / kFramesPerRegion);
}

// Set on this thread when a mapping of the index found no room on the disk.
thread_local bool t_indexWithoutRoom = false;

#ifdef __linux__
using MmapCall = void *(*)(void *, size_t, int, int, int, off_t);
MmapCall s_systemMmap = nullptr;

// SQLite's own call to map a file, in place of mmap: a shared writable mapping
// (only the index is mapped so; the database file is mapped for reading) gets
// its blocks first, so that no store into it can find the disk full.
void *backedMmap(void *address, size_t length, int protection, int flags, int fd, off_t offset)
{
    if ((protection & PROT_WRITE) && (flags & MAP_SHARED) && fd >= 0) {
        int rc = 0;
        do {
            rc = ::fallocate(fd, 0, offset, off_t(length));
        } while (rc != 0 && errno == EINTR);
        // A file system without fallocate keeps SQLite's own way.
        if (rc != 0 && (errno == ENOSPC || errno == EDQUOT)) {
            t_indexWithoutRoom = true;
            return MAP_FAILED;
        }
    }
    return s_systemMmap(address, length, protection, flags, fd, offset);
}
#endif

PassThroughVfs s_shim; // over the file system that was the default

struct GuardFile {
    PassThroughFile head;
    sqlite3_file *database; // a log: the database file it belongs to (its connection's)
    int pageSize;           // a log: its page size, 0 until known
    int regionsMapped;      // a log: the index regions known to be mapped for it
};

GuardFile *own(sqlite3_file *f)
{
    return reinterpret_cast<GuardFile *>(f);
}
sqlite3_file *real(sqlite3_file *f)
{
    return PassThroughVfs::fileBelow(f);
}
const sqlite3_io_methods *methods(sqlite3_file *f)
{
    return PassThroughVfs::methodsBelow(f);
}

int pageSizeOfHeader(const unsigned char *header)
{
    const int size = int((unsigned(header[8]) << 24) | (unsigned(header[9]) << 16) |
                         (unsigned(header[10]) << 8) | unsigned(header[11]));
    // A power of two from 512 to 65536, as SQLite writes it.
    return size >= 512 && size <= 65536 && (size & (size - 1)) == 0 ? size : 0;
}

// Before a write at `offset` into a log: maps the index region of the frame
// written there (growing the index when it is new), through the database
// file's connection. SQLITE_FULL when the disk has no room for it.
int mapRegionFor(GuardFile *f, sqlite3_int64 offset)
{
    if (!f->pageSize) {
        unsigned char header[kLogHeaderBytes];
        if (methods(&f->head.base)->xRead(real(&f->head.base), header, kLogHeaderBytes, 0) != SQLITE_OK)
            return SQLITE_OK; // no header yet: SQLite writes it before the first frame
        f->pageSize = pageSizeOfHeader(header);
        if (!f->pageSize)
            return SQLITE_OK;
    }
    const sqlite3_int64 frame = (offset - kLogHeaderBytes) / (f->pageSize + kFrameHeaderBytes) + 1;
    const int region = regionOfFrame(frame);
    if (region < f->regionsMapped)
        return SQLITE_OK;
    // (The program never takes the exclusive locking mode, whose index lives
    // in memory and which this map would give a file.)
    sqlite3_file *db = f->database;
    if (!db->pMethods || db->pMethods->iVersion < 2 || !db->pMethods->xShmMap)
        return SQLITE_OK;
    t_indexWithoutRoom = false;
    void volatile *mapped = nullptr;
    const int rc = db->pMethods->xShmMap(db, region, kRegionBytes, 1, &mapped);
    const int error = errno;
    if (rc == SQLITE_OK) {
        if (mapped)
            f->regionsMapped = region + 1;
        return SQLITE_OK;
    }
    const bool noRoom =
        t_indexWithoutRoom || (rc & 0xff) == SQLITE_FULL || error == ENOSPC || error == EDQUOT;
    t_indexWithoutRoom = false;
    // Any failure stops the frame: written, a commit would stand in the log
    // without the index that makes it visible.
    errno = error;
    return noRoom ? SQLITE_FULL : SQLITE_IOERR_WRITE;
}

int guardWrite(sqlite3_file *file, const void *data, int amount, sqlite3_int64 offset)
{
    GuardFile *f = own(file);
    if (f->database) {
        if (offset == 0 && amount >= kLogHeaderBytes) {
            // A new log, perhaps of another page size.
            f->pageSize = pageSizeOfHeader(static_cast<const unsigned char *>(data));
        } else if (offset >= kLogHeaderBytes) {
            const int rc = mapRegionFor(f, offset);
            if (rc != SQLITE_OK)
                return rc;
        }
    }
    return methods(file)->xWrite(real(file), data, amount, offset);
}

int guardShmMap(sqlite3_file *file, int region, int size, int extend, void volatile **out)
{
    t_indexWithoutRoom = false;
    const int rc = methods(file)->xShmMap(real(file), region, size, extend, out);
    if (rc != SQLITE_OK && t_indexWithoutRoom) {
        t_indexWithoutRoom = false;
        return SQLITE_FULL;
    }
    return rc;
}

// A log opened for a database: its writes map the index first.
void guardOpened(PassThroughVfs &, sqlite3_file *file, sqlite3_filename name, int flags, int rc)
{
    if ((flags & SQLITE_OPEN_WAL) && name && rc == SQLITE_OK)
        own(file)->database = sqlite3_database_file_object(name);
}

} // namespace

void installWalIndexGuard()
{
    static std::once_flag once;
    std::call_once(once, [] {
        sqlite3_initialize();
        sqlite3_vfs *base = sqlite3_vfs_find(nullptr);
        if (!base)
            return;
#ifdef __linux__
        if (sqlite3_vfs *system = sqlite3_vfs_find("unix")) {
            s_systemMmap = reinterpret_cast<MmapCall>(system->xGetSystemCall(system, "mmap"));
            if (s_systemMmap)
                system->xSetSystemCall(system, "mmap", reinterpret_cast<sqlite3_syscall_ptr>(&backedMmap));
        }
#endif
        s_shim.passThrough(base, "ravelto", int(sizeof(GuardFile)));
        s_shim.methods.xWrite = &guardWrite;
        s_shim.methods.xShmMap = &guardShmMap;
        s_shim.opened = &guardOpened;
        sqlite3_vfs_register(&s_shim.vfs, 1);
    });
}

} // namespace ravelto
