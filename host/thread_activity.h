// Whether any thread of this process other than the caller is runnable
// (or in an uninterruptible wait) right now, from /proc/self/task. The end
// of a run uses it to know that no delivery thread is still on its way to
// a sink.
#pragma once

// 1: another thread is running or runnable, 0: none is, -1: cannot tell.
int OtherThreadsBusy();
