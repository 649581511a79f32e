"""The dictation endpoint against a client written here from the service's public protocol."""

import base64
import email.utils
import hashlib
import hmac
import json
import time
import unittest
import urllib.parse


from aiohttp import WSServerHandshakeError  # noqa: E402

from emulator_case import EmulatorCase
from tessaly_services import dictation, tonecode  # noqa: E402

KEY = "9f8e7d6c5b4a39281706f5e4d3c2b1a0"
SECRET = "0a1b2c3d4e5f60718293a4b5c6d7e8f9"


def signed_query(host, date=None, secret=SECRET, key=KEY):
    date = date or email.utils.formatdate(usegmt=True)
    origin = "host: %s\ndate: %s\nGET /v2/iat HTTP/1.1" % (host, date)
    sig = base64.b64encode(hmac.new(secret.encode(), origin.encode(), hashlib.sha256).digest())
    auth = 'api_key="%s",algorithm="hmac-sha256",headers="host date request-line",signature="%s"' % (
        key, sig.decode())
    return {"authorization": base64.b64encode(auth.encode()).decode(), "date": date, "host": host}


def first_frame(chunk, business):
    return {"common": {"app_id": "1a2b3c4d"}, "business": business,
            "data": {"status": 0, "format": "audio/L16;rate=16000", "encoding": "raw",
                     "audio": chunk}}


def frame(status, chunk):
    return {"data": {"status": status, "format": "audio/L16;rate=16000", "encoding": "raw",
                     "audio": chunk}}


def chunks(text, size=1280):
    pcm = tonecode.encode(text)
    return [base64.b64encode(pcm[i:i + size]).decode() for i in range(0, len(pcm), size)]


def words(message):
    return "".join(cw["w"] for ws in message["data"]["result"]["ws"] for cw in ws["cw"])


class DictationTest(EmulatorCase):
    def prepare(self, app):
        app["dictation_idle_s"] = 0.5

    async def asyncSetUp(self):
        await super().asyncSetUp()
        self.host = "%s:%d" % (self.client.host, self.client.port)

    async def utterance(self, text, business, pieces=None):
        ws = await self.client.ws_connect("/v2/iat", params=signed_query(self.host))
        pieces = pieces if pieces is not None else chunks(text)
        await ws.send_json(first_frame(pieces[0], business))
        for piece in pieces[1:]:
            await ws.send_json(frame(1, piece))
        await ws.send_json(frame(2, ""))
        messages = []
        async for msg in ws:
            messages.append(json.loads(msg.data))
        return messages

    async def test_progressive_results_append_and_replace(self):
        messages = await self.utterance(
            "今天天气很好，谢谢。", {"language": "zh_cn", "domain": "iat", "accent": "mandarin",
                             "vad_eos": 6000, "ptt": 1, "dwa": "wpgs"})
        self.assertTrue(all(m["code"] == 0 for m in messages))
        pgs = [m["data"]["result"].get("pgs") for m in messages[:-1]]
        self.assertIn("apd", pgs)
        self.assertIn("rpl", pgs)
        # Apply the service's own rules: apd opens a sentence, rpl replaces the open one.
        settled, open_text = "", ""
        for m in messages:
            if m["data"]["result"].get("pgs") == "apd":
                settled += open_text
            open_text = words(m) if m["data"]["status"] != 2 else open_text + words(m)
        self.assertEqual(settled + open_text, "今天天气很好，谢谢。")
        self.assertEqual(messages[-1]["data"]["status"], 2)
        self.assertEqual(words(messages[-1]), "")

    async def test_whole_sentences_without_punctuation(self):
        messages = await self.utterance(
            "你好，世界。OK", {"language": "zh_cn", "domain": "iat", "accent": "mandarin",
                          "vad_eos": 6000, "ptt": 0})
        texts = [words(m) for m in messages]
        self.assertEqual(texts, ["你好", "世界", "OK"])
        self.assertEqual([m["data"]["status"] for m in messages], [1, 1, 2])
        self.assertNotIn("pgs", messages[0]["data"]["result"])

    async def test_damaged_audio_changes_the_text(self):
        pieces = chunks("你好世界")
        pieces[4:30] = reversed(pieces[4:30])  # audio out of order
        messages = await self.utterance("", {"language": "zh_cn", "accent": "mandarin",
                                             "ptt": 1}, pieces)
        self.assertNotEqual("".join(words(m) for m in messages), "你好世界")

    async def test_bad_signature_stale_date_and_missing_authorization(self):
        cases = [
            (signed_query(self.host, secret="0" * 32), 401, "HMAC signature does not match"),
            (signed_query(self.host, date=email.utils.formatdate(time.time() - 301, usegmt=True)),
             403, None),
            ({k: v for k, v in signed_query(self.host).items() if k != "authorization"}, 401,
             "Unauthorized"),
            (signed_query("example.test:1"), 401, "HMAC signature does not match"),
        ]
        for query, status, message in cases:
            response = await self.client.get("/v2/iat", params=query)
            self.assertEqual(response.status, status, query)
            body = await response.json()
            if message:
                self.assertEqual(body["message"], message)
            with self.assertRaises(WSServerHandshakeError):
                await self.client.ws_connect("/v2/iat", params=query)

    async def test_frame_sequence_errors(self):
        pieces = chunks("好")
        cases = [
            (frame(1, pieces[0]), 10165),  # no common/business
            ({**first_frame(pieces[0], {"language": "zh_cn"}), "common": {"app_id": "x"}}, 10165),
            ({**first_frame(pieces[0], {}), "data": {"status": 1, "audio": pieces[0]}}, 10165),
            (first_frame("A" * 13004, {"language": "zh_cn"}), 10163),
        ]
        for first, code in cases:
            ws = await self.client.ws_connect("/v2/iat", params=signed_query(self.host))
            await ws.send_json(first)
            reply = json.loads((await ws.receive()).data)
            self.assertEqual(reply["code"], code)
            await ws.close()

    async def test_frame_after_the_end_fails_the_utterance(self):
        business = {"language": "zh_cn", "accent": "mandarin", "ptt": 1}
        for extra, code in [(None, 0), (frame(2, ""), 10165), (frame(1, chunks("好")[0]), 10165)]:
            ws = await self.client.ws_connect("/v2/iat", params=signed_query(self.host))
            pieces = chunks("好")
            await ws.send_json(first_frame(pieces[0], business))
            for piece in pieces[1:]:
                await ws.send_json(frame(1, piece))
            await ws.send_json(frame(2, ""))
            if extra:
                await ws.send_json(extra)
            messages = [json.loads(msg.data) async for msg in ws]
            self.assertEqual(messages[-1]["code"], code, extra)
            if code == 0:
                self.assertEqual("".join(words(m) for m in messages), "好")
            else:
                self.assertEqual(len(messages), 1)
        extras = [e for e in self.app["dictation_log"] if e["event"] == "frame_after_end"]
        self.assertEqual([e["status"] for e in extras], [2, 1])

    async def test_silence_ends_the_session(self):
        ws = await self.client.ws_connect("/v2/iat", params=signed_query(self.host))
        await ws.send_json(first_frame(chunks("好")[0], {"language": "zh_cn"}))
        reply = json.loads((await ws.receive(timeout=5)).data)
        self.assertEqual(reply["code"], 10200)
        await ws.close()

    async def test_too_much_audio(self):
        self.app["dictation_max_audio_s"] = 1.0
        silence = base64.b64encode(bytes(9600)).decode()  # 0.3 s each, 12800 characters
        ws = await self.client.ws_connect("/v2/iat", params=signed_query(self.host))
        await ws.send_json(first_frame(silence, {"language": "zh_cn"}))
        for _ in range(3):
            await ws.send_json(frame(1, silence))
        reply = json.loads((await ws.receive(timeout=5)).data)
        self.assertEqual(reply["code"], 10114)
        await ws.close()


class ToneCodeTest(unittest.TestCase):
    def test_round_trip_in_any_chunking(self):
        text = "bookkeeper 今天天气很好，谢谢。😀"
        pcm = tonecode.encode(text)
        for size in (7, 1280, 1440, len(pcm)):
            decoder = tonecode.Decoder()
            for i in range(0, len(pcm), size):
                decoder.feed(pcm[i:i + size])
            self.assertEqual(decoder.finish(), text, size)

    def test_partial_character_is_held_back(self):
        pcm = tonecode.encode("中", tail_ms=0)
        decoder = tonecode.Decoder()
        # Up to the middle of the third byte's tones: nothing decoded yet.
        self.assertEqual(decoder.feed(pcm[: len(pcm) * 2 // 3]), "")
        decoder.feed(pcm[len(pcm) * 2 // 3:])
        self.assertEqual(decoder.finish(), "中")


if __name__ == "__main__":
    unittest.main()
