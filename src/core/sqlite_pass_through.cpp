/*
 * Builds a SQLite file system that forwards its calls to another one stacked beneath it.
 * passThrough copies the lower sqlite3_vfs and puts forwarding entries in place of the open, path
 * and last-error ones. openFile then divides each file's block in two, opens the lower file in the
 * second part and installs the shim's method table, so later calls on the file arrive through that
 * table. Wrappers change entries of `methods` after passThrough, which overwrites the whole table.
 */
#include "core/sqlite_pass_through.h"

#include <cstring>
#include <type_traits>

namespace ravelto {

// PassThroughVfs::of casts SQLite's sqlite3_vfs pointer straight to the shim. That holds while
// `vfs` stays the first member and the layout stays standard; a virtual function would break it.
static_assert(std::is_standard_layout_v<PassThroughVfs>, "SQLite's pointer to the file system is the shim's");

namespace {

constexpr int kAlign = alignof(sqlite3_int64);

// Rounds up to a multiple of kAlign so that the lower file's object starts aligned: with kAlign 8,
// 20 becomes 24 and 24 stays 24.
int roundedUp(int bytes)
{
    return (bytes + kAlign - 1) / kAlign * kAlign;
}

sqlite3_file *down(sqlite3_file *f)
{
    return PassThroughVfs::fileBelow(f);
}
const sqlite3_io_methods *downMethods(sqlite3_file *f)
{
    return PassThroughVfs::methodsBelow(f);
}

const sqlite3_io_methods kPassThrough = {
    3,
    [](sqlite3_file *f) {
        const int rc = downMethods(f)->xClose(down(f));
        // SQLite takes a file with null methods for one that is not open, so it does not close it
        // again.
        f->pMethods = nullptr;
        return rc;
    },
    [](sqlite3_file *f, void *out, int amount, sqlite3_int64 offset) {
        return downMethods(f)->xRead(down(f), out, amount, offset);
    },
    [](sqlite3_file *f, const void *data, int amount, sqlite3_int64 offset) {
        return downMethods(f)->xWrite(down(f), data, amount, offset);
    },
    [](sqlite3_file *f, sqlite3_int64 size) { return downMethods(f)->xTruncate(down(f), size); },
    [](sqlite3_file *f, int flags) { return downMethods(f)->xSync(down(f), flags); },
    [](sqlite3_file *f, sqlite3_int64 *size) { return downMethods(f)->xFileSize(down(f), size); },
    [](sqlite3_file *f, int lock) { return downMethods(f)->xLock(down(f), lock); },
    [](sqlite3_file *f, int lock) { return downMethods(f)->xUnlock(down(f), lock); },
    [](sqlite3_file *f, int *out) { return downMethods(f)->xCheckReservedLock(down(f), out); },
    [](sqlite3_file *f, int op, void *arg) { return downMethods(f)->xFileControl(down(f), op, arg); },
    [](sqlite3_file *f) { return downMethods(f)->xSectorSize(down(f)); },
    [](sqlite3_file *f) { return downMethods(f)->xDeviceCharacteristics(down(f)); },
    [](sqlite3_file *f, int region, int size, int extend, void volatile **out) {
        return downMethods(f)->xShmMap(down(f), region, size, extend, out);
    },
    [](sqlite3_file *f, int offset, int n, int flags) {
        return downMethods(f)->xShmLock(down(f), offset, n, flags);
    },
    [](sqlite3_file *f) { downMethods(f)->xShmBarrier(down(f)); },
    [](sqlite3_file *f, int deleteFlag) { return downMethods(f)->xShmUnmap(down(f), deleteFlag); },
    [](sqlite3_file *f, sqlite3_int64 offset, int amount, void **out) {
        return downMethods(f)->xFetch(down(f), offset, amount, out);
    },
    [](sqlite3_file *f, sqlite3_int64 offset, void *page) {
        return downMethods(f)->xUnfetch(down(f), offset, page);
    },
};

int openFile(sqlite3_vfs *vfs, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags)
{
    PassThroughVfs &shim = PassThroughVfs::of(vfs);
    // Clears the wrapper's part alone; the lower xOpen fills in its own, including the pMethods
    // tested below.
    std::memset(file, 0, size_t(shim.fileBytes));
    auto *head = reinterpret_cast<PassThroughFile *>(file);
    head->below =
        reinterpret_cast<sqlite3_file *>(reinterpret_cast<char *>(file) + roundedUp(shim.fileBytes));
    // The files of the system's file system offer the whole interface (version 3).
    const int rc = shim.below->xOpen(shim.below, name, head->below, flags, outFlags);
    // Nothing was opened beneath, so there is nothing to forward to; the file's own pMethods stays
    // null from the memset and SQLite will not call xClose.
    if (!head->below->pMethods)
        return rc;
    // Points into the shim itself, which must therefore stay at its address while files are open.
    file->pMethods = &shim.methods;
    if (shim.opened)
        shim.opened(shim, file, name, flags, rc);
    return rc;
}

} // namespace

void PassThroughVfs::passThrough(sqlite3_vfs *beneath, const char *name, int wrapperBytes)
{
    below = beneath;
    fileBytes = wrapperBytes < int(sizeof(PassThroughFile)) ? int(sizeof(PassThroughFile)) : wrapperBytes;
    methods = kPassThrough;
    // What is not a file's (the clock, randomness, sleep, libraries, system calls)
    // is the system's own, called as it is.
    vfs = *beneath;
    // SQLite allocates this many bytes per file. The rounding must match the offset used in
    // openFile: a part of 20 bytes over a lower file of 120 needs 24 + 120 = 144 with kAlign 8.
    vfs.szOsFile = roundedUp(fileBytes) + beneath->szOsFile;
    vfs.zName = name;
    vfs.pNext = nullptr;
    vfs.pAppData = nullptr;
    vfs.xOpen = &openFile;
    vfs.xDelete = [](sqlite3_vfs *v, const char *path, int sync) {
        // The lower file system gets its own sqlite3_vfs, since the shim's copy has lost pAppData.
        sqlite3_vfs *b = of(v).below;
        return b->xDelete(b, path, sync);
    };
    vfs.xAccess = [](sqlite3_vfs *v, const char *path, int flags, int *out) {
        sqlite3_vfs *b = of(v).below;
        return b->xAccess(b, path, flags, out);
    };
    vfs.xFullPathname = [](sqlite3_vfs *v, const char *path, int size, char *out) {
        sqlite3_vfs *b = of(v).below;
        return b->xFullPathname(b, path, size, out);
    };
    vfs.xGetLastError = [](sqlite3_vfs *v, int size, char *out) {
        sqlite3_vfs *b = of(v).below;
        return b->xGetLastError(b, size, out);
    };
}

} // namespace ravelto
