"""tonecode-hear prints the text that tone-coded audio on its standard input speaks."""

import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))

from tessaly_services import tonecode  # noqa: E402

TOOL = os.path.join(HERE, "..", "tonecode-hear")


def hear(pcm):
    done = subprocess.run(
        [sys.executable, TOOL], input=pcm, check=True, capture_output=True, timeout=60
    )
    return done.stdout.decode("utf-8")


class ToneCodeHearTest(unittest.TestCase):
    def test_prints_the_spoken_text(self):
        for text in ["今天天气很好", "Hello, world 0-9 ~", ""]:
            with self.subTest(text=text):
                self.assertEqual(hear(tonecode.encode(text)), text + "\n")

    def test_audio_in_odd_pieces_and_a_cut_character(self):
        # Two whole characters and the first byte of a third: the cut one is left out.
        pcm = tonecode.encode("好的", tail_ms=0) + tonecode.encode("吗", lead_in_ms=0)[: 2 * 3000]
        self.assertEqual(hear(pcm + b"\x01"), "好的\n")


if __name__ == "__main__":
    unittest.main()
