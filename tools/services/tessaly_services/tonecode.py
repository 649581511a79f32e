"""The tone code: text carried by audio, so that a recogniser can be honest without a model.

Each UTF-8 byte of the text becomes two symbols (high nibble, then low nibble). A symbol is a
48 ms sine tone at 500 + 125 * nibble Hz followed by 16 ms of silence, at 16 kHz. Whatever
damages the audio on its way (a wrong decoder, lost or reordered chunks) changes the text.
"""

import math
import struct

RATE = 16000
TONE_SAMPLES = 768  # 48 ms
GAP_SAMPLES = 256  # 16 ms
AMPLITUDE = 8000
FRAME = 160  # 10 ms analysis frames


def frequency(nibble):
    return 500.0 + 125.0 * nibble


def encode(text, lead_in_ms=100, tail_ms=200):
    """PCM (16-bit little-endian mono bytes) that speaks the text."""
    samples = [0] * (RATE * lead_in_ms // 1000)
    for byte in text.encode("utf-8"):
        for nibble in (byte >> 4, byte & 0x0F):
            step = 2.0 * math.pi * frequency(nibble) / RATE
            for i in range(TONE_SAMPLES):
                # A short fade at both ends keeps the tone's energy inside its band.
                fade = min(1.0, i / 64.0, (TONE_SAMPLES - 1 - i) / 64.0)
                samples.append(int(AMPLITUDE * fade * math.sin(step * i)))
            samples.extend([0] * GAP_SAMPLES)
    samples.extend([0] * (RATE * tail_ms // 1000))
    return struct.pack("<%dh" % len(samples), *samples)


def goertzel_power(samples, freq):
    coeff = 2.0 * math.cos(2.0 * math.pi * freq / RATE)
    s1 = s2 = 0.0
    for x in samples:
        s0 = x + coeff * s1 - s2
        s2, s1 = s1, s0
    return s1 * s1 + s2 * s2 - coeff * s1 * s2


class Decoder:
    """Turns a PCM stream into nibbles, then bytes, then text, as the audio arrives."""

    THRESHOLD = 1500.0  # RMS of a 10 ms frame that counts as tone

    def __init__(self):
        self._pending = b""
        self._segment = []  # samples of the tone being heard
        self._bytes = bytearray()
        self._high = None
        self.text = ""

    def feed(self, pcm):
        """Adds audio; returns the text decoded so far (whole characters only)."""
        data = self._pending + pcm
        usable = len(data) - len(data) % (FRAME * 2)
        self._pending = data[usable:]
        for offset in range(0, usable, FRAME * 2):
            frame = struct.unpack_from("<%dh" % FRAME, data, offset)
            rms = math.sqrt(sum(x * x for x in frame) / FRAME)
            if rms >= self.THRESHOLD:
                self._segment.extend(frame)
            elif self._segment:
                self._close_segment()
        return self.text

    def finish(self):
        if self._segment:
            self._close_segment()
        return self.text

    def _close_segment(self):
        segment, self._segment = self._segment, []
        if len(segment) < 2 * FRAME:
            return  # a click, not a tone
        core = segment[FRAME // 2 : len(segment) - FRAME // 2]
        powers = [goertzel_power(core, frequency(n)) for n in range(16)]
        nibble = max(range(16), key=lambda n: powers[n])
        if self._high is None:
            self._high = nibble
            return
        self._bytes.append((self._high << 4) | nibble)
        self._high = None
        self.text = _whole_characters(self._bytes)


def _whole_characters(data):
    """The text of the complete UTF-8 characters in data; bad bytes become U+FFFD."""
    end = len(data)
    # Leave out a character whose last bytes have not arrived yet.
    for back in range(1, min(4, len(data)) + 1):
        byte = data[-back]
        if byte & 0xC0 == 0x80:
            continue
        needed = 1 if byte < 0x80 else 2 if byte >> 5 == 6 else 3 if byte >> 4 == 14 else 4
        if needed > back:
            end = len(data) - back
        break
    return bytes(data[:end]).decode("utf-8", errors="replace")
