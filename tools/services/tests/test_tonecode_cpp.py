"""The C++ tone-code encoder speaks the same code as the emulator's own (same samples)."""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))

from tessaly_services import tonecode  # noqa: E402

ENCODER = os.environ.get("TESSALY_TONECODE_TOOL")


@unittest.skipUnless(ENCODER, "TESSALY_TONECODE_TOOL names the C++ encoder tool")
class CppEncoderTest(unittest.TestCase):
    def test_same_audio_as_python(self):
        text = "今天 OK。"
        pcm = subprocess.run([ENCODER, text], check=True, capture_output=True).stdout
        expected = tonecode.encode(text)
        self.assertEqual(len(pcm), len(expected))
        # Rounding of the sine may differ by one step, nothing more.
        import struct
        ours = struct.unpack("<%dh" % (len(pcm) // 2), pcm)
        theirs = struct.unpack("<%dh" % (len(expected) // 2), expected)
        self.assertLessEqual(max(abs(a - b) for a, b in zip(ours, theirs)), 1)
        decoder = tonecode.Decoder()
        decoder.feed(pcm)
        self.assertEqual(decoder.finish(), text)


if __name__ == "__main__":
    unittest.main()
