#pragma once

// The whole run of the application: the guarded application object, the update
// check at the gate, the desktop share panel, the root (splash, gate, home) and
// the event loop. main() is this alone; the tests' and benchmarks' start-up
// probe is this with a hook of its own.

#include <functional>

namespace ravelto::ui {

class RootApp;

// Runs until the application leaves; `beforeStart` sees the root before it starts.
int runApplication(int argc, char **argv, const std::function<void(RootApp &)> &beforeStart = {});

} // namespace ravelto::ui
