#pragma once
// The child half of SavedAtOnceTest: when the environment names an edit,
// the test binary opens a window, makes that edit, says "edited" and waits
// to be killed. Returns -1 (nothing run) otherwise.
int runSavedAtOnceChild();
