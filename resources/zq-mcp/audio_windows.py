"""A WAV file read as windows of at most 30 s, each cut at the quietest 100 ms
near its end, so that a recogniser never needs memory in proportion to the
recording and no word is split at a window's edge.
"""

import os
import stat
import wave

import numpy as np

SAMPLE_RATE = 16000
WINDOW_SAMPLES = 30 * SAMPLE_RATE
# The cut is looked for in the last seconds before a window's limit...
SEARCH_SAMPLES = 5 * SAMPLE_RATE
# ...as the quietest stretch of this length, measured in steps of 10 ms.
QUIET_SAMPLES = SAMPLE_RATE // 10
STEP_SAMPLES = SAMPLE_RATE // 100


class AudioError(Exception):
    """An audio file that cannot be read; the text says why, for the user."""


def quiet_cut(samples):
    """Where to end a window over `samples` (more than a window long): the middle of
    the stretch with the least energy among the last SEARCH_SAMPLES before the limit
    (of equally quiet ones the latest, so windows stay long)."""
    start = WINDOW_SAMPLES - SEARCH_SAMPLES
    region = samples[start:WINDOW_SAMPLES].astype(np.float64)
    steps = (region.reshape(-1, STEP_SAMPLES) ** 2).sum(axis=1)
    per_stretch = np.convolve(steps, np.ones(QUIET_SAMPLES // STEP_SAMPLES), mode="valid")
    quietest = len(per_stretch) - 1 - int(np.argmin(per_stretch[::-1]))
    return start + quietest * STEP_SAMPLES + QUIET_SAMPLES // 2


class WavWindows:
    """Opens a 16 kHz mono 16-bit PCM WAV file; iterating yields (samples, end, last):
    the window's samples as int16, how many samples of the file lie before its end,
    and whether it is the last one."""

    def __init__(self, path):
        self.path = path
        source = _open_regular_file(path)
        try:
            self._audio = wave.open(source, "rb")
        except (OSError, EOFError, wave.Error) as error:
            source.close()
            raise AudioError("无法读取音频文件 %s: %s" % (path, _reason(error)))
        self._source = source
        shape = (self._audio.getframerate(), self._audio.getnchannels(), self._audio.getsampwidth())
        if shape != (SAMPLE_RATE, 1, 2) or self._audio.getcomptype() != "NONE":
            self.close()
            raise AudioError("音频格式不受支持: 需要 16 kHz 单声道 16 位 PCM WAV，收到 %d Hz %d 声道 %d 字节" % shape)
        self.total_samples = self._audio.getnframes()

    def close(self):
        self._audio.close()  # wave leaves a file object it was given open
        self._source.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _read(self, count):
        try:
            data = self._audio.readframes(count)
        except (OSError, EOFError, wave.Error) as error:
            raise AudioError("无法读取音频文件 %s: %s" % (self.path, _reason(error)))
        return np.frombuffer(data[:len(data) - len(data) % 2], dtype="<i2")

    def __iter__(self):
        pending = np.zeros(0, dtype="<i2")
        consumed = 0
        while True:
            more = self._read(WINDOW_SAMPLES + 1 - len(pending))
            pending = np.concatenate((pending, more))
            if len(pending) <= WINDOW_SAMPLES:
                if len(pending):
                    yield pending, consumed + len(pending), True
                return
            cut = quiet_cut(pending)
            consumed += cut
            yield pending[:cut], consumed, False
            pending = pending[cut:]


def _open_regular_file(path):
    """The file at `path` for reading. Only a regular file is read: it is opened
    without waiting, so a FIFO or a device is refused at once instead of holding
    the request (and its slot) until someone writes to it."""
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC | os.O_NOCTTY)
    except OSError as error:
        raise AudioError("无法读取音频文件 %s: %s" % (path, _reason(error)))
    try:
        if not stat.S_ISREG(os.fstat(fd).st_mode):
            raise AudioError("无法读取音频文件 %s: 不是普通文件" % path)
        os.set_blocking(fd, True)
        return os.fdopen(fd, "rb")
    except BaseException:
        os.close(fd)
        raise


def _reason(error):
    return getattr(error, "strerror", None) or str(error) or type(error).__name__
