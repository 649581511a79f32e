"""Starts the emulator: every service module registers its routes on one aiohttp application."""

import argparse
import asyncio
import os
import ssl
import sys

from aiohttp import web

from . import account, aiapp, dictation, faults, firmware, translation, update
from . import semantic
from . import ocr

# update before aiapp: both serve files under /software_linux/.
MODULES = [faults, dictation, translation, firmware, update, aiapp, account]
MODULES.append(semantic)
MODULES.append(ocr)


def parse_fault(text):
    """ROUTE:KNOB[=VALUE], e.g. translate_relay:status=500, translate_api:drop."""
    route, _, knob = text.partition(":")
    name, _, value = knob.partition("=")
    if not route or name not in ("delay", "status", "drop", "garbage", "corrupt", "throttle",
                                 "reorder"):
        raise argparse.ArgumentTypeError("bad fault %r" % text)
    if name in ("delay", "throttle"):
        return route, name, float(value)
    if name == "status":
        return route, name, int(value)
    return route, name, True


def make_app(final_delay_s=None, faults=(), update_version=None):
    app = web.Application()
    for module in MODULES:
        module.register(app)
    if update_version is not None:
        app["update_version"] = update_version
    if final_delay_s is not None:
        app["dictation_final_delay_s"] = final_delay_s
    for route, name, value in faults:
        app["faults"].setdefault(route, {})[name] = value
    return app


async def serve(host, port, ready_file, context=None, final_delay_s=None, faults=(),
                update_version=None):
    runner = web.AppRunner(make_app(final_delay_s, faults, update_version))
    await runner.setup()
    site = web.TCPSite(runner, host, port, ssl_context=context)
    await site.start()
    bound = site._server.sockets[0].getsockname()[1]
    if ready_file:
        # Whole before anyone reads it: write aside, then rename.
        with open(ready_file + ".tmp", "w") as f:
            f.write("%d\n" % bound)
        os.replace(ready_file + ".tmp", ready_file)
    print("tessaly-services listening on %s:%d" % (host, bound), flush=True)
    await asyncio.Event().wait()


def main(argv=None):
    parser = argparse.ArgumentParser(description="Local emulator of Tessaly's cloud services")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0, help="0 picks a free port")
    parser.add_argument("--ready-file", help="write the bound port here once listening")
    parser.add_argument("--cert", help="PEM certificate: serve TLS (wss, https)")
    parser.add_argument("--key", help="PEM private key of --cert")
    parser.add_argument("--dictation-final-delay", type=float,
                        help="seconds the dictation service takes for a final result")
    parser.add_argument("--fault", action="append", default=[], type=parse_fault,
                        help="ROUTE:KNOB[=VALUE] (delay, status, drop, garbage, reorder); repeatable")
    parser.add_argument("--update-version", help="the version the software site offers")
    args = parser.parse_args(argv)
    context = None
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
    try:
        asyncio.run(serve(args.host, args.port, args.ready_file, context,
                          args.dictation_final_delay, args.fault, args.update_version))
    except KeyboardInterrupt:
        return 0
    return 0


if __name__ == "__main__":
    sys.exit(main())
