/*
 * Passes animation lengths through unchanged, or as 0 while one shared flag is set.
 */
#include "kit/motion.h"

namespace ravelto::ui {

namespace {
bool g_instant = false;
} // namespace

int animationMs(int ms)
{
    return g_instant ? 0 : ms;
}

void setAnimationsInstantForTesting(bool instant)
{
    g_instant = instant;
}

} // namespace ravelto::ui
