"""What the emulator's tests share: the import path of the emulator's package, a test case that
serves a fresh emulator to a test client, and the relay's sign as a client makes it."""

import datetime
import json
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

from aiohttp.test_utils import TestClient, TestServer  # noqa: E402

from tessaly_services import server, translation  # noqa: E402

APP_KEY = "A1B2C3D4E5F60718293A4B5C6D7E8F90"
FORM = {"Content-Type": "application/x-www-form-urlencoded;charset=utf-8"}


class EmulatorCase(unittest.IsolatedAsyncioTestCase):
    """Each test gets its own emulator (self.app) and a client to it (self.client).

    APP_OPTIONS are make_app's arguments; prepare() changes the app before it serves. A case with
    START = False calls start() itself, with the options the test needs."""

    APP_OPTIONS = {}
    START = True

    async def asyncSetUp(self):
        self.client = None
        if self.START:
            await self.start(**self.APP_OPTIONS)

    async def start(self, **options):
        self.app = server.make_app(**options)
        self.prepare(self.app)
        self.client = TestClient(TestServer(self.app))
        await self.client.start_server()

    def prepare(self, app):
        pass

    async def asyncTearDown(self):
        if self.client:
            await self.client.close()


def scramble(text, key):
    """The client's encode(): XOR with the key, keeping bytes that would come out 0, 0x1A, 0xFF."""
    key = key.encode()
    out = bytearray()
    for i, t in enumerate(text.encode()):
        m = t ^ key[i % len(key)]
        out.append(t if m in (0x00, 0x1A, 0xFF) else m)
    return bytes(out)


def relay_sign(when=None, app_key=APP_KEY):
    """The relay's sign before Base64: the scrambled identity with a 12-hour clock stamp."""
    stamp = (when or datetime.datetime.now()).strftime("%Y-%m-%d %I:%M:%S")
    identity = json.dumps({"timestamp": stamp, "userId": "0", "appkey": app_key}, indent=2)
    return scramble(identity, translation.RELAY_SIGN_KEY)
