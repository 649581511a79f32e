"""The translation endpoints against clients written here from the services' public protocols."""

import datetime
import hashlib
import json
import unittest
import urllib.parse


from aiohttp import ClientError  # noqa: E402

from emulator_case import FORM, EmulatorCase, relay_sign
from tessaly_services import translation  # noqa: E402
from tessaly_services.phrasebook import Phrasebook, detect  # noqa: E402

APPID = "61728556185633416"
SECRET = "Ab12Cd34Ef56Gh78Ij90"
TRICKY = "Tom & Jerry + 50% = 🐱"


def encoded(fields):
    return "&".join("%s=%s" % (k, urllib.parse.quote(v, safe="")) for k, v in fields)


def api_fields(q, source="en", target="zh", salt="8723", secret=SECRET, appid=APPID):
    sign = hashlib.md5((appid + q + salt + secret).encode()).hexdigest()
    return [("q", q), ("from", source), ("to", target), ("appid", appid), ("salt", salt),
            ("sign", sign)]


class PhrasebookTest(unittest.TestCase):
    def test_longest_match_whole_words_and_pass_through(self):
        book = Phrasebook()
        cases = [
            ("我爱你", "zh", "en", "I love you"),
            ("我", "zh", "en", "I"),
            ("hello world", "en", "zh", "你好 世界"),
            ("Hello, catalog cat!", "en", "zh", "你好, catalog 猫!"),
            ("你好", "zh", "jp", "こんにちは"),
            ("你好世界", "zh", "jp", "こんにちは世界"),
            ("merci", "fra", "kor", "감사합니다"),
            (TRICKY, "en", "zh", TRICKY),
            ("你好", "zh", "zh", "你好"),
        ]
        for text, source, target, expected in cases:
            with self.subTest(text=text, target=target):
                self.assertEqual(book.translate(text, source, target), expected)

    def test_auto_detects_by_script(self):
        for text, language in [("你好", "zh"), ("こんにちは", "jp"), ("猫です", "jp"),
                               ("안녕하세요", "kor"), ("hello", "en"), ("déjà", "fra")]:
            self.assertEqual(detect(text), language, text)


class FormTest(unittest.TestCase):
    def test_strict_parser(self):
        self.assertEqual(translation.parse_form(b"a=1%2B1&b=x+y&c="),
                         {"a": b"1+1", "b": b"x y", "c": b""})
        for bad in (b"a=1&b", b"a=%2", b"a=%zz", b"a=1&a=2", b"a=1&&b=2"):
            with self.assertRaises(translation.FormError, msg=bad):
                translation.parse_form(bad)


class TranslationTest(EmulatorCase):
    async def relay(self, body):
        response = await self.client.post("/baidu/translateText", data=body, headers=FORM)
        return response.status, await response.json(content_type=None)

    async def api(self, body):
        response = await self.client.post("/api/trans/vip/translate", data=body, headers=FORM)
        return response.status, await response.json(content_type=None)

    def relay_body(self, text, sign=None, source="zh", target="en"):
        sign = relay_sign() if sign is None else sign
        return ("from=%s&to=%s&text=%s&sign=%s" % (
            source, target, urllib.parse.quote(text, safe=""),
            urllib.parse.quote_from_bytes(sign, safe=""))).encode()

    async def test_relay_translates_signed_requests(self):
        status, answer = await self.relay(self.relay_body("你好世界"))
        self.assertEqual((status, answer), (200, {"retCode": "0000", "content": "hello world"}))
        _, answer = await self.relay(self.relay_body(TRICKY, source="en", target="zh"))
        self.assertEqual(answer["content"], TRICKY)

    async def test_relay_refuses_bad_signs_and_bodies(self):
        stale = datetime.datetime.now() - datetime.timedelta(minutes=30)
        cases = [
            ("wrong key", self.relay_body("你好", sign=relay_sign(app_key="nope")), "1002"),
            ("garbled", self.relay_body("你好", sign=b"\x01\x02"), "1002"),
            ("stale", self.relay_body("你好", sign=relay_sign(stale)), "1003"),
            ("no text", self.relay_body(""), "1001"),
            ("unencoded &", ("from=en&to=zh&text=a & b&sign=" + urllib.parse.quote_from_bytes(
                relay_sign(), safe="")).encode(), "1004"),
        ]
        for name, body, code in cases:
            with self.subTest(name):
                status, answer = await self.relay(body)
                self.assertEqual(status, 200)
                self.assertEqual(answer["retCode"], code)

    async def test_api_checks_the_md5_sign_and_splits_lines(self):
        status, answer = await self.api(encoded(api_fields("hello\ncat", source="auto")))
        self.assertEqual(status, 200)
        self.assertEqual(answer["from"], "en")
        self.assertEqual([r["dst"] for r in answer["trans_result"]], ["你好", "猫"])
        cases = [
            ("sign", api_fields("hello", secret="wrong"), "54001"),
            ("appid", api_fields("hello", appid="123"), "52003"),
            ("language", api_fields("hello", target="xx"), "58001"),
            ("empty", api_fields(""), "54000"),
        ]
        for name, fields, code in cases:
            with self.subTest(name):
                _, answer = await self.api(encoded(fields))
                self.assertEqual(answer["error_code"], code)

    async def test_unencoded_plus_changes_the_text(self):
        fields = dict(api_fields("1+1"))
        body = "&".join("%s=%s" % (k, v if k == "q" else urllib.parse.quote(v, safe=""))
                        for k, v in fields.items())
        _, answer = await self.api(body)
        # The service reads "1 1", so the sign made over "1+1" no longer matches.
        self.assertEqual(answer["error_code"], "54001")

    async def test_fault_knobs(self):
        self.app["faults"]["translate_relay"] = {"status": 500}
        response = await self.client.post("/baidu/translateText", data=self.relay_body("你好"),
                                          headers=FORM)
        self.assertEqual(response.status, 500)
        self.app["faults"]["translate_relay"] = {"garbage": True}
        response = await self.client.post("/baidu/translateText", data=self.relay_body("你好"),
                                          headers=FORM)
        with self.assertRaises(ValueError):
            json.loads(await response.text())
        self.app["faults"]["translate_api"] = {"drop": True}
        with self.assertRaises(ClientError):
            await self.client.post("/api/trans/vip/translate", data=encoded(api_fields("cat")),
                                   headers=FORM)
        self.app["faults"]["translate_api"] = {"delay": 0.2}
        _, answer = await self.api(encoded(api_fields("cat")))
        self.assertEqual(answer["trans_result"][0]["dst"], "猫")


if __name__ == "__main__":
    unittest.main()
