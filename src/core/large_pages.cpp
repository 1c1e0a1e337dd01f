#include "core/large_pages.h"

#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace ravelto {

void adviseLargePages(const QByteArray &buffer)
{
#if defined(Q_OS_LINUX) && defined(MADV_HUGEPAGE)
    // Below this the faults saved are too few to matter.
    constexpr qsizetype kLarge = qsizetype(8) << 20;
    if (buffer.capacity() < kLarge)
        return;
    static const quintptr page = quintptr(sysconf(_SC_PAGESIZE));
    // The whole pages the buffer lies on: an allocation this large has its own
    // mapping, whose first page holds the allocator's header and whose end is
    // the buffer's last page, so the advice covers that mapping alone and
    // leaves it one piece (which it must stay for the allocator to grow it in place).
    const quintptr from = quintptr(buffer.constData()) & ~(page - 1);
    const quintptr to = (quintptr(buffer.constData()) + quintptr(buffer.capacity()) + page - 1) & ~(page - 1);
    madvise(reinterpret_cast<void *>(from), size_t(to - from), MADV_HUGEPAGE);
#else
    Q_UNUSED(buffer);
#endif
}

} // namespace ravelto
