#!/usr/bin/env python3
"""The speech service's recogniser (resources/zq-mcp/recogniser_worker.py, found
through PELMORA_TEST_REAL_SCRIPTS) with a count and holds, for tests: it stands
in place of the real one in a copy of the service's folder
(tests/support/speech_service.hpp, held_recogniser).

Each time more windows are being recognised at once than ever before it says
"windows at once: N" on standard error, which the service passes on. Holds,
chosen by the environment, make an order that timing alone would not:
  PELMORA_TEST_GATHER=N            every window waits until N are being recognised at once
  PELMORA_TEST_LONG_AFTER_SHORT=1  a window of more than 20 s waits until one of less than 10 s was
                                   recognised, and that one until one of more than 20 s has come
A hold that nothing lets go within a minute says "hold timed out" and lets the window go.
"""
import os
import sys
import threading

sys.path.insert(0, os.environ["PELMORA_TEST_REAL_SCRIPTS"])
import recogniser_worker as real  # noqa: E402

GATHER = int(os.environ.get("PELMORA_TEST_GATHER", "0"))
LONG_AFTER_SHORT = os.environ.get("PELMORA_TEST_LONG_AFTER_SHORT") == "1"
HOLD_DEADLINE = 60
BYTES_PER_SECOND = 2 * 16000


def say(line):
    print(line, file=sys.stderr, flush=True)


class HeldRecogniser(real.Recogniser):
    def __init__(self, path):
        super().__init__(path)
        self._state = threading.Condition()
        self._at_once = 0
        self._most = 0
        self._gathered = False
        self._long_came = False
        self._short_done = False

    def _may_go(self, seconds):
        if GATHER and not self._gathered:
            return False
        if LONG_AFTER_SHORT and seconds > 20:
            return self._short_done
        if LONG_AFTER_SHORT and seconds < 10:
            return self._long_came
        return True

    def recognise(self, pcm, use_itn):
        seconds = len(pcm) / BYTES_PER_SECOND
        with self._state:
            self._at_once += 1
            if self._at_once > self._most:
                self._most = self._at_once
                say("windows at once: %d" % self._most)
            self._gathered = self._gathered or self._at_once >= GATHER
            self._long_came = self._long_came or seconds > 20
            self._state.notify_all()
            if not self._state.wait_for(lambda: self._may_go(seconds), HOLD_DEADLINE):
                say("hold timed out")
        try:
            return super().recognise(pcm, use_itn)
        finally:
            with self._state:
                self._at_once -= 1
                self._short_done = self._short_done or seconds < 10
                self._state.notify_all()


if __name__ == "__main__":
    real.Recogniser = HeldRecogniser
    sys.exit(real.main())
