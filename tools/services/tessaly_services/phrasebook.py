"""The emulator's translator: a small phrase table, longest match first, unknown text kept.

Latin-script phrases match whole words only, without regard to case; the others match anywhere.
"""

import json
import os
import re
import unicodedata

LANGUAGES = ("zh", "en", "jp", "kor", "fra")
TABLE_PATH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "phrases.json")


def load(path=TABLE_PATH):
    with open(path, encoding="utf-8") as f:
        return json.load(f)["phrases"]


def _is_latin(text):
    return all(ord(ch) < 0x250 for ch in text)


def _word_char(ch):
    return ch.isalnum() or ch == "'"


def _latin_word(ch):
    return bool(ch) and ch.isalnum() and ord(ch) < 0x250


def detect(text):
    """'auto': the language by script."""
    kana = hangul = han = latin = 0
    for ch in text:
        o = ord(ch)
        if 0x3040 <= o <= 0x30FF:
            kana += 1
        elif 0xAC00 <= o <= 0xD7AF or 0x1100 <= o <= 0x11FF:
            hangul += 1
        elif 0x4E00 <= o <= 0x9FFF:
            han += 1
        elif ch.isalpha():
            latin += 1
    if kana:
        return "jp"
    if hangul:
        return "kor"
    if han:
        return "zh"
    if any(unicodedata.decomposition(ch) for ch in text if ch.isalpha()):
        return "fra"  # accented Latin letters
    return "en"


class Phrasebook:
    def __init__(self, phrases=None):
        self.phrases = load() if phrases is None else phrases

    def translate(self, text, source, target):
        if source == "auto":
            source = detect(text)
        if source == target:
            return text
        pairs = [(p[source], p[target]) for p in self.phrases if source in p and target in p]
        pairs.sort(key=lambda pair: len(pair[0]), reverse=True)
        out = []
        i = 0
        while i < len(text):
            match = self._match(text, i, pairs)
            if match is None:
                out.append(text[i])
                i += 1
            else:
                length, replacement = match
                # Words from a script without spaces still need them in a Latin target.
                if out and _latin_word(out[-1][-1:]) and _latin_word(replacement[:1]):
                    out.append(" ")
                out.append(replacement)
                i += length
        return "".join(out)

    @staticmethod
    def _match(text, i, pairs):
        for phrase, replacement in pairs:
            end = i + len(phrase)
            if _is_latin(phrase):
                if text[i:end].lower() != phrase.lower():
                    continue
                if i > 0 and _word_char(text[i - 1]):
                    continue
                if end < len(text) and _word_char(text[end]):
                    continue
            elif text[i:end] != phrase:
                continue
            return len(phrase), replacement
        return None


_SPLIT = re.compile(r"\n")


def lines(text):
    """The general API translates each line on its own."""
    return _SPLIT.split(text)
