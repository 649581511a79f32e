"""The AI application's version file and installer on the software site."""

import hashlib
import re
import time
import unittest

from emulator_case import EmulatorCase
from tessaly_services import aiapp, server  # noqa: E402


class AiAppTest(EmulatorCase):
    START = False  # each test starts it with its faults

    async def version_fields(self):
        response = await self.client.get("/software_linux/latest-linux.yml")
        self.assertEqual(response.status, 200)
        text = await response.text()
        return dict(re.findall(r"^(\w+): (.*)$", text, re.M)), text

    async def test_the_version_file_describes_the_file_served(self):
        await self.start()
        fields, text = await self.version_fields()
        self.assertEqual(fields["version"], aiapp.VERSION)
        self.assertIn("  - url: %s\n" % aiapp.FILE_NAME, text)
        response = await self.client.get("/software_linux/" + fields["path"])
        self.assertEqual(response.status, 200)
        self.assertEqual(response.content_length, aiapp.FILE_SIZE)
        data = await response.read()
        self.assertEqual(len(data), aiapp.FILE_SIZE)
        self.assertEqual(hashlib.sha256(data).hexdigest(), fields["sha256"])
        self.assertEqual(
            (await self.client.get("/software_linux/other.AppImage")).status, 404)

    async def test_corrupt_keeps_the_size_and_breaks_the_checksum(self):
        await self.start(faults=[("zentik_file", "corrupt", True)])
        fields, _ = await self.version_fields()
        data = await (await self.client.get("/software_linux/" + aiapp.FILE_NAME)).read()
        self.assertEqual(len(data), aiapp.FILE_SIZE)
        self.assertNotEqual(hashlib.sha256(data).hexdigest(), fields["sha256"])

    async def test_throttle_spreads_the_file_and_faults_apply(self):
        await self.start(faults=[("zentik_file", "throttle", 1.0), ("zentik_version", "status", 503)])
        self.assertEqual((await self.client.get("/software_linux/latest-linux.yml")).status, 503)
        began = time.monotonic()
        data = await (await self.client.get("/software_linux/" + aiapp.FILE_NAME)).read()
        self.assertGreaterEqual(time.monotonic() - began, 0.9)
        self.assertEqual(len(data), aiapp.FILE_SIZE)



class FaultOptionTest(unittest.TestCase):
    def test_the_command_line_takes_the_new_knobs(self):
        self.assertEqual(server.parse_fault("zentik_file:throttle=2.5"),
                         ("zentik_file", "throttle", 2.5))
        self.assertEqual(server.parse_fault("zentik_file:corrupt"), ("zentik_file", "corrupt", True))


if __name__ == "__main__":
    unittest.main()
