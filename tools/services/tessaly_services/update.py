"""The maker's software site: "/latest.json" announces the newest Linux package with its size and
SHA-256, and "/software_linux/tessaly_<version>_<arch>.deb" serves it.

The offered version is app["update_version"] (--update-version, default 2.10.0). The package is a
few kilobytes of bytes made from the version, so a test can tell one version's file from
another's.

Fault knobs (faults.py), per route: "update_latest" (the announcement), "update_download" (the
package; "garbage" serves a page of the right status but the wrong bytes, as a broken mirror).
"""

import hashlib
import re

from aiohttp import web

from . import faults

DEFAULT_VERSION = "2.10.0"
PACKAGE_NAME = re.compile(r"^tessaly_([0-9.]+)_([a-z0-9]+)\.deb$")


def package_bytes(version):
    line = ("Tessaly %s package for the update test\n" % version).encode()
    return (line * (4096 // len(line) + 1))[:4096]


def register(app):
    app.setdefault("update_version", DEFAULT_VERSION)
    app.router.add_get("/latest.json", latest)
    # Only the program's own packages: the AI application's files share the folder.
    app.router.add_get(r"/software_linux/{name:tessaly_[0-9.]+_[a-z0-9]+\.deb}", software)


async def latest(request):
    fault = await faults.apply(request, "update_latest")
    if fault is not None:
        return fault
    version = request.app["update_version"]
    data = package_bytes(version)
    return web.json_response({
        "version": version,
        "size": len(data),
        "sha256": hashlib.sha256(data).hexdigest(),
        "notes": "emulated release",
    })


async def software(request):
    fault = await faults.apply(request, "update_download")
    if fault is not None:
        return fault
    match = PACKAGE_NAME.match(request.match_info["name"])
    if not match or match.group(1) != request.app["update_version"]:
        return web.Response(status=404, text="no such package")
    return web.Response(body=package_bytes(match.group(1)),
                        content_type="application/vnd.debian.binary-package")
