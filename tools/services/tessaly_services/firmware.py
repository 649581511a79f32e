"""The maker's firmware service: the latest-version query and the image download.

GET /dfs/hardware/judge/latest/version?type=mouse&system=S&userPhone=P&deviceType=T
    {"code": "0000", "data": {"versionNum": "A.B.C.D", "bin": {"installName": NAME}}} for a
    device type with firmware, {"code": "2222"} for one without; a missing or wrong parameter
    gives {"code": "1001", "msg": ...}. The answer must be asked for as JSON (Accept).
GET /dfs/hardware/install/download?fileName=NAME
    the image NAME ("<deviceType>-A.B.C.D.bin") as application/octet-stream, 404 for any other
    name. Images are deterministic, in the simulator's layout: "QVFW", the four version parts,
    the length (32-bit little-endian), the CRC-16/MODBUS of the body, two zero bytes, the body.

Fault knobs (faults.py) per route: "firmware_version", "firmware_download".
app["firmware_latest"] maps device types to their newest version; app["firmware_bytes"] is the
image length.
"""

import re
import struct

from aiohttp import web

from . import faults

LATEST = {"TessalyA5AI": "1.2.1.0"}
IMAGE_BYTES = 2048
SYSTEMS = ("mac", "linux")
CODE_OK = "0000"
CODE_NONE = "2222"
CODE_BAD_QUERY = "1001"
NAME = re.compile(r"^([A-Za-z0-9]+)-(\d{1,2})\.(\d{1,2})\.(\d{1,2})\.(\d{1,2})\.bin$")


def crc16(data):
    crc = 0xFFFF
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def make_image(parts, length):
    """The same bytes as the simulator's SimFirmware::makeImage."""
    high, low = parts[0] << 4 | parts[1], parts[2] << 4 | parts[3]
    state = 0x2545F491 ^ (high << 8 | low)
    body = bytearray()
    for _ in range(length - 16):
        state = (state * 1664525 + 1013904223) & 0xFFFFFFFF
        body.append(state >> 24)
    header = b"QVFW" + bytes(parts) + struct.pack("<IH", length, crc16(body)) + b"\0\0"
    return header + bytes(body)


def _bad(message):
    return web.json_response({"code": CODE_BAD_QUERY, "msg": message})


async def version_handler(request):
    fault = await faults.apply(request, "firmware_version")
    if fault is not None:
        return fault
    query = request.query
    if "application/json" not in request.headers.get("Accept", ""):
        return _bad("accept application/json")
    if list(query.keys()) != ["type", "system", "userPhone", "deviceType"]:
        return _bad("parameters type, system, userPhone, deviceType expected in order")
    if query["type"] != "mouse" or query["system"] not in SYSTEMS or not query["userPhone"]:
        return _bad("bad parameter value")
    latest = request.app["firmware_latest"].get(query["deviceType"])
    if latest is None:
        return web.json_response({"code": CODE_NONE, "data": None})
    name = "%s-%s.bin" % (query["deviceType"], latest)
    return web.json_response(
        {"code": CODE_OK, "data": {"versionNum": latest, "bin": {"installName": name}}})


async def download_handler(request):
    fault = await faults.apply(request, "firmware_download")
    if fault is not None:
        return fault
    name = request.query.get("fileName", "")
    match = NAME.match(name)
    if not match or match.group(1) not in request.app["firmware_latest"]:
        return web.Response(status=404, text="no such file")
    parts = [int(p) for p in match.groups()[1:]]
    if any(p > 15 for p in parts):
        return web.Response(status=404, text="no such file")
    request.app["firmware_downloads"].append(name)
    return web.Response(body=make_image(parts, request.app["firmware_bytes"]),
                        content_type="application/octet-stream")


def register(app):
    faults.register(app)
    app["firmware_latest"] = dict(LATEST)
    app["firmware_bytes"] = IMAGE_BYTES
    app["firmware_downloads"] = []
    app.router.add_get("/dfs/hardware/judge/latest/version", version_handler)
    app.router.add_get("/dfs/hardware/install/download", download_handler)
