/*
 * Defines the one recursive lock that hand-overs share in thread-checker builds.
 */
#include "core/handoff.h"

namespace ravelto {

#ifdef RAVELTO_THREAD_CHECKER
std::recursive_mutex &handoff_detail::order()
{
    static std::recursive_mutex lock;
    return lock;
}
#endif

} // namespace ravelto
