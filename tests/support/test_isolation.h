#pragma once

// Every test of a window starts from the application's state as a fresh process
// has it (as ctest runs each test), whatever the test before it in the same
// process left behind:
// - the pointer: no button held (by Qt, or in QTest's own record, which its next
//   simulated press or move carries along), no popup open, no widget grabbing the
//   mouse or the keyboard, no override cursor, and the cursor where it stood when
//   the process began. A test that pressed without letting go otherwise has the
//   next test's press taken for a second button, which starts no drag and sends the
//   moves to whatever lies under the pointer;
// - the application's layout direction, which a right-to-left test sets for the
//   whole application (a page's scroll bar then stands on the other side);
// - in the executables of the screens, the kit's animations, which a fixture may
//   have left instant (an opening that a test watches is then over at once).

namespace test_isolation {

// Registers a listener that puts the state back before every test. Call after
// the application is made and gtest is initialised.
void freshStateBeforeEveryTest();

// Puts the state back now (what the listener does before each test).
void freshState();

} // namespace test_isolation
