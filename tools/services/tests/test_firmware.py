"""The firmware service: the version query's checks and answers, and the image download."""

import struct
import unittest

from emulator_case import EmulatorCase
from tessaly_services import firmware  # noqa: E402

VERSION = "/dfs/hardware/judge/latest/version"
DOWNLOAD = "/dfs/hardware/install/download"
JSON = {"Accept": "application/json"}


def query(device_type="TessalyA5AI", system="linux", phone="00000000000"):
    return [("type", "mouse"), ("system", system), ("userPhone", phone),
            ("deviceType", device_type)]


class FirmwareImageTest(unittest.TestCase):
    def test_crc_check_value(self):
        self.assertEqual(firmware.crc16(b"123456789"), 0x4B37)

    def test_header_and_checksum(self):
        image = firmware.make_image([1, 2, 1, 0], 100)
        self.assertEqual(len(image), 100)
        self.assertEqual(image[:8], b"QVFW\x01\x02\x01\x00")
        length, crc = struct.unpack("<IH", image[8:14])
        self.assertEqual(length, 100)
        self.assertEqual(crc, firmware.crc16(image[16:]))
        self.assertEqual(image, firmware.make_image([1, 2, 1, 0], 100))
        self.assertNotEqual(image[16:], firmware.make_image([1, 2, 1, 1], 100)[16:])


class FirmwareServiceTest(EmulatorCase):
    async def version(self, params, headers=JSON):
        response = await self.client.get(VERSION, params=params, headers=headers)
        self.assertEqual(response.status, 200)
        return await response.json()

    async def test_latest_version_for_a_known_device(self):
        answer = await self.version(query())
        self.assertEqual(answer["code"], "0000")
        self.assertEqual(answer["data"]["versionNum"], "1.2.1.0")
        self.assertEqual(answer["data"]["bin"]["installName"], "TessalyA5AI-1.2.1.0.bin")
        self.assertEqual((await self.version(query(system="mac")))["code"], "0000")

    async def test_device_without_firmware_answers_2222(self):
        self.assertEqual((await self.version(query("QuorvelC5")))["code"], "2222")

    async def test_parameter_checks(self):
        cases = {
            "missing": query()[:3],
            "out of order": list(reversed(query())),
            "wrong type": [("type", "pad")] + query()[1:],
            "unknown system": query(system="beos"),
            "no phone": query(phone=""),
        }
        for name, params in cases.items():
            with self.subTest(name):
                self.assertEqual((await self.version(params))["code"], "1001")
        self.assertEqual((await self.version(query(), headers={"Accept": "text/html"}))["code"],
                         "1001")

    async def test_download_serves_the_named_image(self):
        response = await self.client.get(DOWNLOAD, params={"fileName": "TessalyA5AI-1.2.1.0.bin"})
        self.assertEqual(response.status, 200)
        body = await response.read()
        self.assertEqual(body, firmware.make_image([1, 2, 1, 0], firmware.IMAGE_BYTES))
        self.assertEqual(self.app["firmware_downloads"], ["TessalyA5AI-1.2.1.0.bin"])

    async def test_unknown_names_are_not_found(self):
        for name in ["", "TessalyA5AI-1.2.1.bin", "Other-1.2.1.0.bin", "TessalyA5AI-1.2.16.0.bin",
                     "../TessalyA5AI-1.2.1.0.bin", "TessalyA5AI-1.2.1.0.bin.exe"]:
            with self.subTest(name):
                response = await self.client.get(DOWNLOAD, params={"fileName": name})
                self.assertEqual(response.status, 404)

    async def test_fault_knobs(self):
        self.app["faults"]["firmware_download"] = {"status": 503}
        response = await self.client.get(DOWNLOAD, params={"fileName": "TessalyA5AI-1.2.1.0.bin"})
        self.assertEqual(response.status, 503)


if __name__ == "__main__":
    unittest.main()
