"""The OCR endpoint against a client written here from the service's public protocol."""

import asyncio
import base64
import datetime
import json
import os
import time
import unittest
import urllib.parse

from emulator_case import APP_KEY, FORM, EmulatorCase, relay_sign
from tessaly_services import server  # noqa: E402

FIXTURES = os.path.join(os.path.dirname(__file__), "..", "..", "..", "tests", "data", "ocr")


def ocr_sign(when=None, app_key=APP_KEY):
    return base64.b64encode(relay_sign(when, app_key)).decode()


def fixture(name):
    with open(os.path.join(FIXTURES, name), "rb") as f:
        return f.read()


def body(image_bytes, sign, quote_sign=True):
    image = urllib.parse.quote(base64.b64encode(image_bytes).decode(), safe="")
    return "image=%s&sign=%s&version=2" % (image, urllib.parse.quote(sign, safe="") if quote_sign
                                           else sign)


class OcrTest(EmulatorCase):
    async def ocr(self, data):
        response = await self.client.post("/baidu/baiduOcr", data=data, headers=FORM)
        return response.status, await response.json(content_type=None)

    async def test_reads_the_lines_of_the_image(self):
        status, answer = await self.ocr(body(fixture("hello.png"), ocr_sign()))
        self.assertEqual(status, 200)
        self.assertEqual(answer["retCode"], "0000", answer)
        words = [w["words"].replace(" ", "") for w in json.loads(answer["content"])["words_result"]]
        self.assertEqual(words, ["HelloOCR你好世界", "4096271831415"])

    async def test_checks_the_signing(self):
        # Find a sign whose Base64 has a "+": sent raw, it reaches the service as a space.
        sign = ocr_sign()
        for seconds in range(1, 600):
            if "+" in sign:
                break
            sign = ocr_sign(datetime.datetime.now() - datetime.timedelta(seconds=seconds))
        self.assertIn("+", sign)
        cases = [
            ("raw plus signs", body(fixture("hello.png"), sign, quote_sign=False), "1002"),
            ("unknown app key", body(fixture("hello.png"), ocr_sign(app_key="X")), "1002"),
            ("an hour old", body(fixture("hello.png"), ocr_sign(
                datetime.datetime.now() - datetime.timedelta(hours=1, minutes=10))), "1003"),
            ("sign not Base64", body(fixture("hello.png"), "%%%"), "1002"),
            ("malformed form", "image=%zz&sign=a&version=2", "1004"),
            ("no sign", "image=aGk%3D&version=2", "1001"),
            ("not a PNG", body(b"GIF89a....", ocr_sign()), "1005"),
        ]
        for name, data, code in cases:
            with self.subTest(name):
                status, answer = await self.ocr(data)
                self.assertEqual(status, 200)
                self.assertEqual(answer["retCode"], code, answer)
        self.assertEqual((await self.ocr(body(fixture("hello.png"), sign)))[1]["retCode"], "0000")

    async def test_reorder_answers_the_first_request_before_the_second(self):
        self.app["faults"]["ocr"] = {"reorder": True}
        done = []

        async def send(name, image):
            status, answer = await self.ocr(body(fixture(image), ocr_sign()))
            done.append((name, answer["retCode"]))

        first = asyncio.ensure_future(send("first", "hello.png"))
        for _ in range(3000):  # until the first has arrived
            if self.app["ocr_log"]:
                break
            await asyncio.sleep(0.01)
        self.assertFalse(first.done(), "the first waits for the second")
        await asyncio.gather(first, send("second", "second.png"))
        self.assertEqual(done, [("first", "0000"), ("second", "0000")])
        self.assertEqual(server.parse_fault("ocr:reorder"), ("ocr", "reorder", True))

    async def test_fault_knobs_apply(self):
        self.app["faults"]["ocr"] = {"status": 503}
        response = await self.client.post("/baidu/baiduOcr", data="x", headers=FORM)
        self.assertEqual(response.status, 503)


if __name__ == "__main__":
    unittest.main()
