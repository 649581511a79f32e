"""The translation services: the maker's relay (/baidu/translateText) and the general
translation API (/api/trans/vip/translate), each checking its signature the way the real
service does, and both translating with the phrase table of phrasebook.py.

Fault knobs (faults.py), per route ("translate_relay", "translate_api"), in app["faults"]:
{"delay": seconds, "status": HTTP status, "drop": True (close without answering),
"garbage": True (a body that is not JSON)}.
"""

import datetime
import hashlib
import json

from aiohttp import web

from . import faults
from .phrasebook import LANGUAGES, Phrasebook, detect

RELAY_SIGN_KEY = "tdxquwd_xvdx_1587_3_55_94_68"
APP_KEYS = {"A1B2C3D4E5F60718293A4B5C6D7E8F90"}
API_ACCOUNTS = {"61728556185633416": "Ab12Cd34Ef56Gh78Ij90"}
MAX_CLOCK_SKEW_S = 300
MAX_TEXT_BYTES = 6000
FORM_TYPE = "application/x-www-form-urlencoded"

# The relay's answers. Its codes beyond "0000" are ours; the general API's are its own.
RELAY_OK = "0000"
RELAY_MISSING = "1001"
RELAY_BAD_SIGN = "1002"
RELAY_EXPIRED = "1003"
RELAY_BAD_BODY = "1004"
API_TIMEOUT = "52001"
API_UNAUTHORIZED = "52003"
API_MISSING = "54000"
API_BAD_SIGN = "54001"
API_TOO_LONG = "54003"
API_BAD_LANGUAGE = "58001"


class FormError(Exception):
    pass


def _hex(ch):
    return int(ch, 16) if ch in "0123456789abcdefABCDEF" else None


def _unquote(data):
    out = bytearray()
    i = 0
    while i < len(data):
        c = data[i]
        if c == ord("%"):
            if i + 2 >= len(data):
                raise FormError("truncated escape")
            high, low = _hex(chr(data[i + 1])), _hex(chr(data[i + 2]))
            if high is None or low is None:
                raise FormError("bad escape")
            out.append(high * 16 + low)
            i += 3
        elif c == ord("+"):
            out.append(0x20)
            i += 1
        else:
            out.append(c)
            i += 1
    return bytes(out)


def parse_form(body):
    """Strict: every field "name=value", escapes well formed, no name twice. Values stay bytes."""
    fields = {}
    if not body:
        return fields
    for part in body.split(b"&"):
        if b"=" not in part:
            raise FormError("field without '='")
        name, value = part.split(b"=", 1)
        name = _unquote(name).decode("utf-8", "strict")
        if name in fields:
            raise FormError("field '%s' twice" % name)
        fields[name] = _unquote(value)
    return fields


def text_field(fields, name):
    value = fields.get(name)
    if value is None:
        return None
    try:
        return value.decode("utf-8", "strict")
    except UnicodeDecodeError:
        raise FormError("'%s' is not UTF-8" % name)


def unscramble(sign, key):
    """Undoes the client's encode(): XOR with the key, except the bytes it had to keep plain."""
    key = key.encode()
    out = bytearray()
    for i, c in enumerate(sign):
        x = c ^ key[i % len(key)]
        out.append(c if x in (0x00, 0x1A, 0xFF) else x)
    return bytes(out)


def _within_minutes(stamp, now):
    """The identity's time is local, on a 12-hour clock without AM/PM: try both halves."""
    try:
        parsed = datetime.datetime.strptime(stamp, "%Y-%m-%d %H:%M:%S")
    except (TypeError, ValueError):
        return False
    base = parsed.replace(hour=parsed.hour % 12)
    for hours in (0, 12):
        candidate = base + datetime.timedelta(hours=hours)
        if abs((candidate - now).total_seconds()) <= MAX_CLOCK_SKEW_S:
            return True
    return False


def check_relay_sign(sign, now=None):
    """Returns None when the sign is good, else the relay's error code."""
    try:
        identity = json.loads(unscramble(sign, RELAY_SIGN_KEY).decode("utf-8"))
    except (UnicodeDecodeError, ValueError):
        return RELAY_BAD_SIGN
    if not isinstance(identity, dict) or identity.get("appkey") not in APP_KEYS:
        return RELAY_BAD_SIGN
    if not _within_minutes(identity.get("timestamp"), now or datetime.datetime.now()):
        return RELAY_EXPIRED
    return None


def api_sign(appid, q, salt, secret):
    return hashlib.md5((appid + q + salt + secret).encode("utf-8")).hexdigest()


async def _faulty(request, route):
    """Applies the route's fault knob; returns a response to send instead, or None."""
    request.app["translation_log"].append(
        {"route": route, "fault": dict(request.app["faults"].get(route, {}))})
    return await faults.apply(request, route)


async def _form(request):
    if not request.content_type.startswith(FORM_TYPE):
        raise FormError("content type %s" % request.content_type)
    return parse_form(await request.read())


async def relay_handler(request):
    faulty = await _faulty(request, "translate_relay")
    if faulty is not None:
        return faulty
    try:
        fields = await _form(request)
        text, source, target = (text_field(fields, k) for k in ("text", "from", "to"))
    except FormError as e:
        request.app["translation_log"].append({"route": "translate_relay", "form_error": str(e)})
        return web.json_response({"retCode": RELAY_BAD_BODY, "msg": str(e)})
    sign = fields.get("sign")
    if not text or not source or not target or not sign:
        return web.json_response({"retCode": RELAY_MISSING, "msg": "missing parameter"})
    problem = check_relay_sign(sign)
    if problem:
        return web.json_response({"retCode": problem, "msg": "sign check failed"})
    if source != "auto" and source not in LANGUAGES or target not in LANGUAGES:
        return web.json_response({"retCode": RELAY_MISSING, "msg": "unsupported language"})
    request.app["translation_log"].append({"route": "translate_relay", "text": text})
    content = request.app["phrasebook"].translate(text, source, target)
    return web.json_response({"retCode": RELAY_OK, "content": content})


def _api_error(code, message):
    return web.json_response({"error_code": code, "error_msg": message})


async def api_handler(request):
    faulty = await _faulty(request, "translate_api")
    if faulty is not None:
        return faulty
    try:
        fields = await _form(request)
        values = {k: text_field(fields, k) for k in ("q", "from", "to", "appid", "salt", "sign")}
    except FormError as e:
        request.app["translation_log"].append({"route": "translate_api", "form_error": str(e)})
        return _api_error(API_MISSING, "Invalid Parameter: " + str(e))
    if any(not values[k] for k in values):
        return _api_error(API_MISSING, "Invalid Parameter")
    secret = request.app["translation_accounts"].get(values["appid"])
    if secret is None:
        return _api_error(API_UNAUTHORIZED, "UNAUTHORIZED USER")
    expected = api_sign(values["appid"], values["q"], values["salt"], secret)
    if values["sign"] != expected:
        return _api_error(API_BAD_SIGN, "Invalid Sign")
    if len(values["q"].encode("utf-8")) > MAX_TEXT_BYTES:
        return _api_error(API_TOO_LONG, "Access Frequency Limited")
    source, target = values["from"], values["to"]
    if source != "auto" and source not in LANGUAGES or target not in LANGUAGES:
        return _api_error(API_BAD_LANGUAGE, "Invalid To Language")
    request.app["translation_log"].append({"route": "translate_api", "text": values["q"]})
    book = request.app["phrasebook"]
    detected = source
    if source == "auto":
        detected = detect(values["q"])
    results = [{"src": line, "dst": book.translate(line, detected, target)}
               for line in values["q"].split("\n")]
    return web.json_response({"from": detected, "to": target, "trans_result": results})


def register(app):
    app["translation_log"] = []
    faults.register(app)
    app["translation_accounts"] = dict(API_ACCOUNTS)
    app["phrasebook"] = Phrasebook()
    app.router.add_post("/baidu/translateText", relay_handler)
    app.router.add_post("/api/trans/vip/translate", api_handler)
