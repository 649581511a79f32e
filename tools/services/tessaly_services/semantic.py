"""The semantic-understanding service (/v2/aiui) and the small look-ups voice control uses: the
website address look-up (/mac/data/website/url), the public-address echo (/dyndns/getip) and the
IP location (/location/ip).

The semantic service checks the request the way the real one does: a known X-Appid, an X-CurTime
close to our clock, X-CheckSum = md5(api key + X-CurTime + X-Param), and an X-Param that is the
Base64 of a JSON object with exactly "scene", "auth_id" (32 lower-case hex digits), "client_ip"
and "data_type" = "text". It understands a sentence with the ordered rule table RULES: the first
rule whose pattern matches the whole sentence (final punctuation aside) answers, in the real
answer's shape; anything else answers rc 4 ("not understood"). Relative dates ("明天") are worked
out from our own clock.

Fault knobs (faults.py), per route "semantic", "website", "ip_echo", "ip_location".
"""

import base64
import binascii
import datetime
import hashlib
import json
import re
import time
import uuid

from aiohttp import web

from . import faults

APP_KEYS = {"4e3d2c1b": "3f2e1d0c9b8a7f6e5d4c3b2a19080706"}
LOCATION_KEYS = {"Qm3kT8vLp2XwZr9Hs4NcYd7Fb6Jg5Ke1"}
MAX_CLOCK_SKEW_S = 300
MAX_TEXT_BYTES = 2048
PARAM_MEMBERS = ["scene", "auth_id", "client_ip", "data_type"]

# Error codes of the semantic service's answer.
OK = "0"
BAD_APPID = "10105"
BAD_CHECKSUM = "10106"
BAD_TIME = "10107"
BAD_PARAM = "10108"
BAD_TEXT = "10109"

# The website look-up's table. One entry is hostile on purpose: a client must not open it.
WEBSITES = {
    "百度": "https://www.baidu.com/",
    "京东": "https://www.jd.com/",
    "哔哩哔哩": "https://www.bilibili.com/",
    "科大讯飞": "https://www.iflytek.com/",
    "本地文件": "file:///etc/passwd",
}
STOCKS = {"科大讯飞": ("002230", "sz"), "贵州茅台": ("600519", "sh"), "中国平安": ("601318", "sh")}
DAY_WORDS = {"今天": 0, "明天": 1, "后天": 2, "大后天": 3}
HERE_WORDS = {"", "今天", "明天", "后天", "现在", "这里", "本地", "当地"}
FINAL_PUNCTUATION = "。.！!？?，,"


def slot(name, value, norm=None):
    return {"name": name, "value": value, "normValue": value if norm is None else norm}


def place_slots(prefix, name):
    """A spoken place as the service's location slots: here, a province, or a city."""
    if name in ("这里", "本地", "我这"):
        return [slot(prefix + ".cityAddr", "CURRENT_CITY")]
    if name.endswith("省"):
        return [slot(prefix + ".provinceAddr", name)]
    if name.endswith("区") or name.endswith("县"):
        return [slot(prefix + ".areaAddr", name)]
    return [slot(prefix + ".cityAddr", name)]


def date_slot(word, today):
    day = today + datetime.timedelta(days=DAY_WORDS.get(word or "今天", 0))
    text = day.isoformat()
    return slot("startDate", word or "今天",
                json.dumps({"datetime": text, "suggestDatetime": text}, ensure_ascii=False))


def travel(service):
    def build(m, today):
        slots = place_slots("startLoc", m["start"]) + place_slots("endLoc", m["end"])
        slots.append(date_slot(m["day"], today))
        return service, "QUERY", slots
    return build


def weather(m, today):
    city = m["city"] or ""
    if city in HERE_WORDS:
        city = "CURRENT_CITY"
    return "weather", "QUERY", [slot("location.city", city, city), slot("queryType", "内容")]


def stock(m, today):
    name = m["name"]
    slots = [slot("name", name)]
    if name in STOCKS:
        code, market = STOCKS[name]
        slots += [slot("code", code), slot("market", market)]
    return "stock", "QUERY", slots


def music(m, today):
    slots = []
    if m.groupdict().get("artist"):
        slots.append(slot("artist", m["artist"]))
    if m.groupdict().get("song"):
        slots.append(slot("song", m["song"]))
    return "musicX", "PLAY", slots


def fixed(service, intent, *pairs):
    return lambda m, today: (service, intent,
                             [slot(name, m[group] if group in m.groupdict() else group)
                              for name, group in pairs])


# Ordered: the first pattern that matches the whole sentence wins.
RULES = [
    (r"(打开)?秘书", fixed("QUORVEL.life", "application", ("application", "秘书"))),
    (r"我想在(?P<website>.+?)上买(?P<commodity>.+)",
     fixed("QUORVEL.shopping", "shopping", ("website", "website"), ("commodity", "commodity"))),
    (r"我想买(?P<commodity>.+)", fixed("QUORVEL.shopping", "shopping", ("commodity", "commodity"))),
    (r"我想在(?P<platform>.+?)上看(?P<video>.+)",
     fixed("video", "QUERY", ("platform", "platform"), ("video", "video"))),
    (r"我想看(?P<media>.*?)新闻", lambda m, today: (
        "news", "PLAY", [slot("media", m["media"])] if m["media"] else [])),
    (r"今天(星期|礼拜)几|今天几号|打开日历",
     fixed("datetimeX", "WHATDATE", ("app", "日历"))),
    (r"查看(?P<name>.+?)的股票|(?P<name2>.+?)的股价",
     lambda m, today: stock({"name": m["name"] or m["name2"]}, today)),
    (r"(?P<day>今天|明天|后天|大后天)?买一张(?P<day2>今天|明天|后天|大后天)?从(?P<start>.+?)到"
     r"(?P<end>.+?)的火车票",
     lambda m, today: travel("train")(
         {"start": m["start"], "end": m["end"], "day": m["day"] or m["day2"]}, today)),
    (r"(?P<day>今天|明天|后天|大后天)?买一张(?P<day2>今天|明天|后天|大后天)?从(?P<start>.+?)到"
     r"(?P<end>.+?)的机票",
     lambda m, today: travel("flight")(
         {"start": m["start"], "end": m["end"], "day": m["day"] or m["day2"]}, today)),
    (r"(?P<city>.*?)的?天气怎么样", weather),
    (r"我想听(?P<artist>.+?)的(歌|歌曲)", music),
    (r"我想听(?P<artist>.+?)的(?P<song>.+)", music),
    (r"(播放|我想听)(?P<song>.+)", music),
    (r"在(?P<channel>.+?)上搜索(?P<keyword>.+)",
     fixed("websearch", "QUERY", ("channel", "channel"), ("keyword", "keyword"))),
    (r"搜索(?P<keyword>.+)", fixed("websearch", "QUERY", ("keyword", "keyword"))),
    (r"打开(?P<website>.+?)(网站|官网)", fixed("QUORVEL.website", "website", ("website", "website"))),
    (r"打开(?P<app>.+)", fixed("QUORVEL.application", "application", ("application", "app"))),
]
COMPILED = [(re.compile(pattern), build) for pattern, build in RULES]


def understand(text, today):
    """The answer's "data" element for a sentence: the first matching rule, or rc 4."""
    sentence = text.strip().rstrip(FINAL_PUNCTUATION)
    for pattern, build in COMPILED:
        m = pattern.fullmatch(sentence)
        if not m:
            continue
        service, intent, slots = build(m, today)
        return {"intent": {"rc": 0, "text": text, "service": service,
                           "semantic": [{"intent": intent, "slots": slots}]}}
    return {"intent": {"rc": 4, "text": text}}


def failure(code, desc):
    return web.json_response({"code": code, "desc": desc, "data": [], "sid": ""})


def check_param(param_text):
    """The decoded X-Param, or None when it is not what the client must send."""
    try:
        raw = base64.b64decode(param_text, validate=True)
        param = json.loads(raw.decode("utf-8"), object_pairs_hook=list)
    except (binascii.Error, ValueError, UnicodeDecodeError):
        return None
    if not isinstance(param, list) or [k for k, _ in param] != PARAM_MEMBERS:
        return None
    param = dict(param)
    if not all(isinstance(v, str) for v in param.values()):
        return None
    if param["scene"] != "main_box" or param["data_type"] != "text":
        return None
    if not re.fullmatch(r"[0-9a-f]{32}", param["auth_id"]):
        return None
    return param


async def aiui(request):
    fault = await faults.apply(request, "semantic")
    if fault is not None:
        return fault
    headers = request.headers
    key = APP_KEYS.get(headers.get("X-Appid", ""))
    if key is None:
        return failure(BAD_APPID, "illegal access: unknown appid")
    cur_time = headers.get("X-CurTime", "")
    if not cur_time.isdigit() or abs(int(cur_time) - time.time()) > MAX_CLOCK_SKEW_S:
        return failure(BAD_TIME, "X-CurTime outside the time window")
    param_text = headers.get("X-Param", "")
    expected = hashlib.md5((key + cur_time + param_text).encode()).hexdigest()
    if headers.get("X-CheckSum", "") != expected:
        return failure(BAD_CHECKSUM, "X-CheckSum mismatch")
    param = check_param(param_text)
    if param is None:
        return failure(BAD_PARAM, "X-Param invalid")
    body = await request.read()
    try:
        text = body.decode("utf-8")
    except UnicodeDecodeError:
        return failure(BAD_TEXT, "text is not UTF-8")
    if not text or len(body) > MAX_TEXT_BYTES:
        return failure(BAD_TEXT, "text empty or too long")
    request.app["semantic_log"].append({"text": text, "client_ip": param["client_ip"]})
    today = datetime.date.today()
    return web.json_response({"code": OK, "desc": "success", "sid": uuid.uuid4().hex,
                              "data": [understand(text, today)]})


async def website(request):
    fault = await faults.apply(request, "website")
    if fault is not None:
        return fault
    name = request.query.get("websiteName", "")
    if name not in WEBSITES:
        return web.json_response({"code": 404, "msg": "unknown website"})
    return web.json_response({"code": 200, "name": name, "url": WEBSITES[name]})


async def ip_echo(request):
    fault = await faults.apply(request, "ip_echo")
    if fault is not None:
        return fault
    return web.Response(text=(request.remote or "") + "\n")


async def ip_location(request):
    fault = await faults.apply(request, "ip_location")
    if fault is not None:
        return fault
    if request.query.get("ak") not in LOCATION_KEYS:
        return web.json_response({"status": 101, "message": "AK参数不存在"})
    ip = request.query.get("ip", "")
    # Escaped the way the real service writes it, so a client must decode it.
    address = "CN|\\u5b89\\u5fbd|\\u5408\\u80a5|None|CHINANET|0|0"
    body = ('{"address":"%s","content":{"address":"\\u5b89\\u5fbd\\u7701\\u5408\\u80a5\\u5e02",'
            '"ip":%s},"status":0}') % (address, json.dumps(ip))
    return web.Response(text=body, content_type="application/json")


def register(app):
    app.setdefault("semantic_log", [])
    app.router.add_post("/v2/aiui", aiui)
    app.router.add_get("/mac/data/website/url", website)
    app.router.add_get("/dyndns/getip", ip_echo)
    app.router.add_get("/location/ip", ip_location)
