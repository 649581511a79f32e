"""Fault knobs shared by every service: per route name, in app["faults"].

    delay=S    answer S seconds late
    status=N   answer HTTP status N with a short text body
    drop       close the connection without an answer
    garbage    answer 200 with an HTML page instead of the service's format
"""

import asyncio

from aiohttp import web


def register(app):
    app.setdefault("faults", {})


async def apply(request, route):
    """Applies the route's fault knob; returns a response to send instead, or None."""
    fault = request.app["faults"].get(route, {})
    if fault.get("delay"):
        await asyncio.sleep(fault["delay"])
    if fault.get("drop"):
        request.transport.close()
        raise asyncio.CancelledError()
    if fault.get("status"):
        return web.Response(status=fault["status"], text="emulated failure")
    if fault.get("garbage"):
        return web.Response(text="<html><body>gateway busy</body></html>", content_type="text/html")
    return None
