#pragma once

// A file system for SQLite stacked on another that passes every call down to it:
// what wraps SQLite's files (the disk-full guard, a test's disk) fills one in and
// replaces only the calls it changes.
//
// Each file of it is, in the one block SQLite gives, the wrapper's part (a
// PassThroughFile first, then whatever the wrapper keeps per file) and after it the
// file of the system beneath. Opening a file opens the one beneath, gives the file
// the shim's methods once that has methods of its own (SQLite then closes it, even
// after a failed open), and tells the wrapper through `opened`.

#include <sqlite3.h>

namespace ravelto {

// The head of each file of a pass-through file system.
struct PassThroughFile {
    sqlite3_file base;
    sqlite3_file *below; // the file beneath, in the same block
};

struct PassThroughVfs {
    sqlite3_vfs vfs{}; // what is registered with SQLite (first: SQLite's pointer is this one's)
    sqlite3_vfs *below = nullptr;
    // The files' methods (version 3): each passes the call down until replaced.
    sqlite3_io_methods methods{};
    // After the file beneath opened with methods: the wrapper's part of the file
    // is zero but for its head.
    void (*opened)(PassThroughVfs &shim, sqlite3_file *file, sqlite3_filename name, int flags,
                   int rc) = nullptr;
    void *owner = nullptr; // the wrapper's, for its calls
    int fileBytes = 0;     // the wrapper's part of each file

    // Stacks it on `below` under the name (a string that outlives it), each file
    // beginning with `fileBytes` of the wrapper's (at least a PassThroughFile):
    // every call of the file system and of its files passes down.
    void passThrough(sqlite3_vfs *below, const char *name, int fileBytes);

    static PassThroughVfs &of(sqlite3_vfs *vfs) { return *reinterpret_cast<PassThroughVfs *>(vfs); }
    static sqlite3_file *fileBelow(sqlite3_file *file)
    {
        return reinterpret_cast<PassThroughFile *>(file)->below;
    }
    static const sqlite3_io_methods *methodsBelow(sqlite3_file *file) { return fileBelow(file)->pMethods; }
};

} // namespace ravelto
