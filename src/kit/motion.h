#pragma once

namespace ravelto::ui {

// The length of an interface animation: the given milliseconds, or 0 while
// animations are instant (tests that compare pixels or positions at once).
int animationMs(int ms);

void setAnimationsInstantForTesting(bool instant);

} // namespace ravelto::ui
