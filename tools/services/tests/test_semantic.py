"""The semantic service and the voice-control look-ups, against a client written here from the
service's public protocol."""

import base64
import datetime
import hashlib
import json
import time
import unittest

from emulator_case import EmulatorCase
from tessaly_services import semantic  # noqa: E402

APPID = "4e3d2c1b"
API_KEY = "3f2e1d0c9b8a7f6e5d4c3b2a19080706"
AUTH_ID = "0123456789abcdef0123456789abcdef"


def param(**changes):
    members = {"scene": "main_box", "auth_id": AUTH_ID, "client_ip": "203.0.113.7",
               "data_type": "text"}
    members.update(changes)
    text = json.dumps(members, separators=(",", ":"), ensure_ascii=False)
    return base64.b64encode(text.encode()).decode()


def headers(x_param=None, cur_time=None, appid=APPID, key=API_KEY, checksum=None):
    x_param = param() if x_param is None else x_param
    cur_time = str(int(time.time())) if cur_time is None else cur_time
    checksum = checksum or hashlib.md5((key + cur_time + x_param).encode()).hexdigest()
    return {"Content-Type": "application/json", "X-Appid": appid, "X-CurTime": cur_time,
            "X-Param": x_param, "X-CheckSum": checksum}


def slots_of(answer):
    intent = answer["data"][0]["intent"]
    return intent.get("service"), {s["name"]: s["normValue"]
                                   for s in intent.get("semantic", [{}])[0].get("slots", [])}


class UnderstandTest(unittest.TestCase):
    """The rule table, one case per scene and slot the client reads."""

    def test_every_sample_command_and_scene(self):
        today = datetime.date(2024, 3, 5)
        cases = [
            ("我想在京东上买手机", "QUORVEL.shopping", {"website": "京东", "commodity": "手机"}),
            ("我想在淘宝上买衣服。", "QUORVEL.shopping", {"website": "淘宝", "commodity": "衣服"}),
            ("我想看新闻", "news", {}),
            ("我想看网易新闻", "news", {"media": "网易"}),
            ("今天星期几", "datetimeX", {"app": "日历"}),
            ("查看科大讯飞的股票", "stock", {"name": "科大讯飞", "code": "002230", "market": "sz"}),
            ("买一张从北京到上海的火车票", "train",
             {"startLoc.cityAddr": "北京", "endLoc.cityAddr": "上海",
              "startDate": '{"datetime": "2024-03-05", "suggestDatetime": "2024-03-05"}'}),
            ("明天买一张从这里到广东省的机票", "flight",
             {"startLoc.cityAddr": "CURRENT_CITY", "endLoc.provinceAddr": "广东省",
              "startDate": '{"datetime": "2024-03-06", "suggestDatetime": "2024-03-06"}'}),
            ("上海的天气怎么样", "weather", {"location.city": "上海", "queryType": "内容"}),
            ("今天的天气怎么样", "weather", {"location.city": "CURRENT_CITY", "queryType": "内容"}),
            ("我想在爱奇艺上看西游记", "video", {"platform": "爱奇艺", "video": "西游记"}),
            ("我想听周杰伦的歌", "musicX", {"artist": "周杰伦"}),
            ("我想听周杰伦的晴天", "musicX", {"artist": "周杰伦", "song": "晴天"}),
            ("播放晴天", "musicX", {"song": "晴天"}),
            ("在百度上搜索诺贝尔奖", "websearch", {"channel": "百度", "keyword": "诺贝尔奖"}),
            ("打开百度", "QUORVEL.application", {"application": "百度"}),
            ("打开计算器", "QUORVEL.application", {"application": "计算器"}),
            ("打开哔哩哔哩网站", "QUORVEL.website", {"website": "哔哩哔哩"}),
        ]
        for text, service, slots in cases:
            with self.subTest(text=text):
                answer = {"data": [semantic.understand(text, today)]}
                self.assertEqual(answer["data"][0]["intent"]["rc"], 0)
                self.assertEqual(answer["data"][0]["intent"]["text"], text)
                self.assertEqual(slots_of(answer), (service, slots))

    def test_anything_else_is_not_understood(self):
        for text in ("红烧肉怎么做", "", "打开"):
            with self.subTest(text=text):
                self.assertEqual(semantic.understand(text, datetime.date.today()),
                                 {"intent": {"rc": 4, "text": text}})


class SemanticServiceTest(EmulatorCase):
    async def ask(self, text, hdrs=None):
        response = await self.client.post("/v2/aiui", data=text.encode(),
                                          headers=hdrs or headers())
        self.assertEqual(response.status, 200)
        return await response.json()

    async def test_answers_a_signed_request(self):
        answer = await self.ask("我想在京东上买手机")
        self.assertEqual(answer["code"], "0")
        self.assertEqual(slots_of(answer),
                         ("QUORVEL.shopping", {"website": "京东", "commodity": "手机"}))
        self.assertEqual(self.app["semantic_log"],
                         [{"text": "我想在京东上买手机", "client_ip": "203.0.113.7"}])

    async def test_refuses_what_the_real_service_refuses(self):
        now = int(time.time())
        cases = [
            ("unknown app", headers(appid="00000000"), semantic.BAD_APPID),
            ("wrong key", headers(key="0" * 32), semantic.BAD_CHECKSUM),
            ("stale", headers(cur_time=str(now - 3600)), semantic.BAD_TIME),
            ("not a time", headers(cur_time="soon"), semantic.BAD_TIME),
            ("members out of order", headers(x_param=base64.b64encode(
                b'{"auth_id":"%s","scene":"main_box","client_ip":"","data_type":"text"}'
                % AUTH_ID.encode()).decode()), semantic.BAD_PARAM),
            ("a member too many", headers(x_param=base64.b64encode(
                b'{"scene":"main_box","auth_id":"%s","client_ip":"","data_type":"text","x":"1"}'
                % AUTH_ID.encode()).decode()), semantic.BAD_PARAM),
            ("auth id with dashes", headers(x_param=param(auth_id="0123-4567")),
             semantic.BAD_PARAM),
            ("audio", headers(x_param=param(data_type="audio")), semantic.BAD_PARAM),
            ("not base64", headers(x_param="{}!"), semantic.BAD_PARAM),
        ]
        for what, hdrs, code in cases:
            with self.subTest(what=what):
                answer = await self.ask("打开百度", hdrs)
                self.assertEqual((answer["code"], answer["data"]), (code, []))
        answer = await self.ask("", headers())
        self.assertEqual(answer["code"], semantic.BAD_TEXT)
        self.assertEqual(self.app["semantic_log"], [])

    async def test_fault_knob(self):
        self.app["faults"]["semantic"] = {"status": 503}
        response = await self.client.post("/v2/aiui", data=b"x", headers=headers())
        self.assertEqual(response.status, 503)

    async def test_lookups(self):
        response = await self.client.get("/mac/data/website/url",
                                         params={"websiteName": "哔哩哔哩"})
        self.assertEqual((await response.json())["url"], "https://www.bilibili.com/")
        response = await self.client.get("/mac/data/website/url",
                                         params={"websiteName": "本地文件"})
        self.assertTrue((await response.json())["url"].startswith("file:"))
        response = await self.client.get("/mac/data/website/url", params={"websiteName": "x"})
        self.assertNotIn("url", await response.json())

        response = await self.client.get("/dyndns/getip")
        self.assertEqual(await response.text(), "127.0.0.1\n")

        response = await self.client.get("/location/ip", params={
            "ak": "Qm3kT8vLp2XwZr9Hs4NcYd7Fb6Jg5Ke1", "ip": "127.0.0.1"})
        raw = await response.text()
        self.assertIn("\\u5b89", raw, "escaped, as the real service writes it")
        self.assertEqual(json.loads(raw)["address"].split("|")[1:3], ["安徽", "合肥"])
        response = await self.client.get("/location/ip", params={"ak": "wrong", "ip": "1.2.3.4"})
        self.assertEqual((await response.json())["status"], 101)


if __name__ == "__main__":
    unittest.main()
