#pragma once

// The write-ahead log's index on a nearly full disk.
//
// SQLite keeps the index of the log in a file beside the database (<file>-shm)
// that every connection maps into memory. It grows the file by writing one byte
// into each 4 KiB page, which on a file system of smaller blocks (ext4 made with
// 1 KiB blocks, as small volumes are) leaves the other blocks of the page
// unallocated: the first store into them needs a free block, and when there is
// none the kernel answers with SIGBUS, which ends the process. And the index
// grows only after the log's frames, the commit among them, have been written:
// a growth that fails leaves in the log a transaction reported as failed that
// the next start would take as committed.
//
// The guard closes both ways. Every writable mapping of the index is backed
// with fallocate before it is mapped, so a full disk is an error there
// (SQLITE_FULL), never a signal later. And before a frame is written into the
// log, the index region that frame needs is made and mapped: when the disk has
// no room for it, the frame's write fails with SQLITE_FULL and nothing of the
// transaction counts.
//
// It keeps the index where SQLite keeps it (a file shared between processes),
// so another copy of the program, the database's checkpoint thread and the
// merge's worker, each with a connection of its own, go on as before.

namespace ravelto {

// Installs the guard for the process, once: it wraps the SQLite file system
// that is the default at the first call and becomes the default itself. Call
// before any connection is opened (every AppDatabase does); later calls do
// nothing. A test file system stacked on it calls it before it looks up the default.
void installWalIndexGuard();

} // namespace ravelto
