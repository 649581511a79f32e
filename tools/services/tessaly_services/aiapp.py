"""The software site's side of the AI application: its version file and its installer.

    GET /software_linux/latest-linux.yml   the version file (route "zentik_version")
    GET /software_linux/<file name>        the installer (route "zentik_file")

The installer is a fixed pseudo-random file; the version file gives its name, size and SHA-256.
Fault knobs (faults.py) per route, and for "zentik_file" also:
    corrupt       serve the file with one byte changed (same size, other checksum)
    throttle=S    spread the file over about S seconds, so progress can be watched
"""

import asyncio
import hashlib
import random

from aiohttp import web

from . import faults

VERSION = "1.2.3"
FILE_NAME = "Zentik-%s-x86_64.AppImage" % VERSION
FILE_SIZE = 3 * 1024 * 1024 + 517
CHUNK = 64 * 1024


def installer_bytes():
    return random.Random(20261213).randbytes(FILE_SIZE)


def version_file(data):
    digest = hashlib.sha256(data).hexdigest()
    return ("version: %s\n"
            "files:\n"
            "  - url: %s\n"
            "    sha256: %s\n"
            "    size: %d\n"
            "path: %s\n"
            "sha256: %s\n"
            "releaseDate: '2026-12-01T08:00:00.000Z'\n") % (VERSION, FILE_NAME, digest, len(data),
                                                             FILE_NAME, digest)


def register(app):
    app.setdefault("faults", {})
    app["zentik_installer"] = installer_bytes()
    app.router.add_get("/software_linux/latest-linux.yml", _version)
    app.router.add_get("/software_linux/{name}", _file)


async def _version(request):
    failure = await faults.apply(request, "zentik_version")
    if failure is not None:
        return failure
    return web.Response(text=version_file(request.app["zentik_installer"]),
                        content_type="text/yaml")


async def _file(request):
    if request.match_info["name"] != FILE_NAME:
        return web.Response(status=404, text="no such file")
    failure = await faults.apply(request, "zentik_file")
    if failure is not None:
        return failure
    knobs = request.app["faults"].get("zentik_file", {})
    data = bytearray(request.app["zentik_installer"])
    if knobs.get("corrupt"):
        data[len(data) // 2] ^= 0x5A
    response = web.StreamResponse(headers={"Content-Type": "application/octet-stream"})
    response.content_length = len(data)
    await response.prepare(request)
    chunks = (len(data) + CHUNK - 1) // CHUNK
    pause = float(knobs.get("throttle") or 0) / chunks
    for start in range(0, len(data), CHUNK):
        await response.write(bytes(data[start:start + CHUNK]))
        if pause:
            await asyncio.sleep(pause)
    await response.write_eof()
    return response
