"""The recogniser's threads, shared by the recognitions under way.

The recogniser runs each window on one thread, so a recognition's threads are
the windows it has in flight. Each request names a thread count; the
recognitions under way split it: each may have its share in flight (the count
over the number of recognitions, at least one), and all together no more than
the count, or one each when there are more recognitions than threads. A
recognition that comes while others use every thread waits for one of their
windows to end.
"""

import contextlib
import threading


class ThreadBudget:
    def __init__(self):
        self._changed = threading.Condition()
        self._recognitions = 0
        self._busy = 0  # windows in flight, of all recognitions

    @contextlib.contextmanager
    def recognition(self):
        """One recognition under way, for the `with` block; yields how many are under way, itself included."""
        with self._changed:
            self._recognitions += 1
            running = self._recognitions
        try:
            yield running
        finally:
            with self._changed:
                self._recognitions -= 1
                self._changed.notify_all()

    def _may_take(self, mine, threads):
        share = max(1, threads // self._recognitions)
        return mine < share and self._busy < max(threads, self._recognitions)

    def take(self, in_flight, threads, wait_for_own):
        """Takes a thread for one more window of a recognition that has `in_flight()`
        windows in flight. While it may not, it waits for its own oldest window
        (`wait_for_own()`, which gives that thread back) or, with none in flight,
        for another recognition's."""
        while True:
            with self._changed:
                while not self._may_take(in_flight(), threads) and not in_flight():
                    self._changed.wait()
                if self._may_take(in_flight(), threads):
                    self._busy += 1
                    return
            wait_for_own()

    def give_back(self):
        with self._changed:
            self._busy -= 1
            self._changed.notify_all()
