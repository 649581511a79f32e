"""The maker's account service: the WeChat QR login and the binding of a new identity by phone or
e-mail with a verification code.

A QR code (GET /ms/wechat/show/qrCode) is an image address whose "ticket" query parameter names
it; the image is a real QR code (PNG) of a scan address, /_scan?ticket=..., which a test visits
in place of the phone app ("&who=bound" scans as an identity that already has an account, any
other visit as a new one). Verification codes are not sent anywhere: /_inbox?to=<phone or
address> reads the last one, as the user would on their phone.

Fault knobs (faults.py), per route: "account_qr", "account_scan_event", "account_lookup",
"account_code", "account_bind".
"""

import io
import itertools
import random
import secrets
import urllib.parse

import qrcode
from aiohttp import web

from . import faults

BOUND_OPENID = "o-bound-0001"
BOUND_USER = {"userid": 81000001, "username": "Tessaly 测试用户", "userphone": "13900000001",
              "mpid": "mp-81000001"}
PHONE_DIGITS = 11


def register(app):
    state = {"tickets": {}, "inbox": {}, "bound": {BOUND_OPENID: dict(BOUND_USER)},
             "ids": itertools.count(81000002)}
    app["account"] = state
    app.router.add_get("/ms/wechat/show/qrCode", show_qr)
    app.router.add_get("/ms/wechat/qr/image.png", qr_image)
    app.router.add_get("/_scan", scan)
    app.router.add_get("/ms/wechat/catch/scanEvent", scan_event)
    app.router.add_get("/asymmetric/third/check/bind/userinfo/client", lookup)
    app.router.add_post("/message/bind/send", phone_code)
    app.router.add_post("/message/email/send", email_code)
    app.router.add_get("/_inbox", inbox)
    app.router.add_post("/ms/cgi/third/bind", bind)


def _base(request):
    return "%s://%s" % (request.scheme, request.host)


def _answer(code, **members):
    body = {"retCode": code}
    body.update(members)
    return web.json_response(body)


async def show_qr(request):
    fault = await faults.apply(request, "account_qr")
    if fault is not None:
        return fault
    # Tickets hold characters that must be encoded wherever they travel.
    ticket = "gQ" + secrets.token_urlsafe(12) + "+/=="
    request.app["account"]["tickets"][ticket] = None
    address = "%s/ms/wechat/qr/image.png?v=1&ticket=%s" % (
        _base(request), urllib.parse.quote(ticket, safe=""))
    return _answer("0000", retValue=address)


async def qr_image(request):
    ticket = request.query.get("ticket", "")
    if ticket not in request.app["account"]["tickets"]:
        return web.Response(status=404, text="no such ticket")
    target = "%s/_scan?ticket=%s" % (_base(request), urllib.parse.quote(ticket, safe=""))
    out = io.BytesIO()
    qrcode.make(target, box_size=6, border=4).save(out)
    return web.Response(body=out.getvalue(), content_type="image/png")


async def scan(request):
    tickets = request.app["account"]["tickets"]
    ticket = request.query.get("ticket", "")
    if ticket not in tickets:
        return web.Response(status=404, text="no such ticket")
    if request.query.get("who") == "bound":
        tickets[ticket] = BOUND_OPENID
    else:
        tickets[ticket] = "o-new-%06d" % random.randrange(1000000)
    return web.Response(text="scanned\n")


async def scan_event(request):
    fault = await faults.apply(request, "account_scan_event")
    if fault is not None:
        return fault
    openid = request.app["account"]["tickets"].get(request.query.get("gc", ""))
    if not openid:
        return _answer("1001", retValue="not scanned")
    return _answer("0000", retData={"id": openid, "type": "wechat"})


async def lookup(request):
    fault = await faults.apply(request, "account_lookup")
    if fault is not None:
        return fault
    user = request.app["account"]["bound"].get(request.query.get("openid", ""))
    if user is None:
        return _answer("2222", retValue="not bound")
    return _answer("0000", retData=user)


def _new_code(request, to):
    code = "%06d" % random.randrange(1000000)
    request.app["account"]["inbox"][to] = code
    return code


async def phone_code(request):
    fault = await faults.apply(request, "account_code")
    if fault is not None:
        return fault
    phone = request.query.get("phoneNo", "")
    if len(phone) != PHONE_DIGITS or not phone.isdigit():
        return _answer("1003", retValue="bad phone number")
    _new_code(request, phone)
    return _answer("0000")


async def email_code(request):
    fault = await faults.apply(request, "account_code")
    if fault is not None:
        return fault
    form = await request.post()
    if "@" not in form.get("email", "") or form.get("operate") != "bind":
        return _answer("1003", retValue="bad request")
    _new_code(request, form["email"])
    return _answer("0000")


async def inbox(request):
    code = request.app["account"]["inbox"].get(request.query.get("to", ""))
    if code is None:
        return web.Response(status=404, text="nothing sent there")
    return web.json_response({"code": code})


async def bind(request):
    fault = await faults.apply(request, "account_bind")
    if fault is not None:
        return fault
    state = request.app["account"]
    phone = request.query.get("userPhone", "")
    email = request.query.get("email")
    sent_to = email if email is not None else phone
    if not phone or state["inbox"].get(sent_to) != request.query.get("regVCode"):
        return _answer("1002", retValue="wrong code")
    openid = request.query.get("openid", "")
    if not openid:
        return _answer("1004", retValue="no identity")
    user = {"userid": next(state["ids"]), "username": "用户" + phone[-4:], "userphone": phone,
            "mpid": "mp-" + phone[-4:]}
    state["bound"][openid] = user
    del state["inbox"][sent_to]
    return _answer("0000", retData=user)
