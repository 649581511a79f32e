"""The account service and the software site against a client written here: a ticket travels
encoded and the QR image names the scan address; a code goes only to the inbox it was asked
for; the announced package is the one served."""

import hashlib
import subprocess
import tempfile
import unittest
import urllib.parse

from emulator_case import EmulatorCase


def path_of(url):
    parts = urllib.parse.urlsplit(url)
    return parts.path + ("?" + parts.query if parts.query else "")


class AccountTest(EmulatorCase):
    async def json(self, method, path, **kwargs):
        response = await self.client.request(method, path, **kwargs)
        self.assertEqual(response.status, 200, path)
        return await response.json()

    async def qr(self):
        answer = await self.json("GET", "/ms/wechat/show/qrCode")
        self.assertEqual(answer["retCode"], "0000")
        address = answer["retValue"]
        ticket = urllib.parse.parse_qs(urllib.parse.urlsplit(address).query)["ticket"][0]
        return address, ticket

    async def test_the_qr_image_names_the_scan_address_and_the_scan_reaches_the_poll(self):
        address, ticket = await self.qr()
        self.assertIn("+", ticket)  # it must be encoded to travel
        image = await self.client.get(path_of(address))
        self.assertEqual(image.content_type, "image/png")
        with tempfile.NamedTemporaryFile(suffix=".png") as f:
            f.write(await image.read())
            f.flush()
            scan = subprocess.run(["zbarimg", "-q", "--raw", f.name], capture_output=True,
                                  text=True).stdout.strip()
        self.assertIn("/_scan?ticket=" + urllib.parse.quote(ticket, safe=""), scan)
        gc = "/ms/wechat/catch/scanEvent?gc=" + urllib.parse.quote(ticket, safe="")
        self.assertEqual((await self.json("GET", gc))["retCode"], "1001")
        await self.client.get(path_of(scan))
        event = await self.json("GET", gc)
        self.assertEqual(event["retCode"], "0000")
        lookup = "/asymmetric/third/check/bind/userinfo/client?openid=%s&type=%s" % (
            event["retData"]["id"], event["retData"]["type"])
        self.assertEqual((await self.json("GET", lookup))["retCode"], "2222")
        # Unencoded, the "+" arrives as a space: the ticket is not found.
        raw = await self.json("GET", "/ms/wechat/catch/scanEvent?gc=" + ticket)
        self.assertNotEqual(raw["retCode"], "0000")

    async def test_binding_needs_the_code_from_the_inbox(self):
        _, ticket = await self.qr()
        await self.client.get("/_scan?ticket=" + urllib.parse.quote(ticket, safe=""))
        openid = (await self.json("GET", "/ms/wechat/catch/scanEvent?gc=" +
                                  urllib.parse.quote(ticket, safe="")))["retData"]["id"]
        sent = await self.json("POST", "/message/bind/send?phoneNo=13800138000")
        self.assertEqual(sent["retCode"], "0000")
        self.assertEqual((await self.json("POST", "/message/bind/send?phoneNo=123"))["retCode"],
                         "1003")
        code = (await self.json("GET", "/_inbox?to=13800138000"))["code"]
        bind = "/ms/cgi/third/bind?userPhone=13800138000&regVCode=%s&openid=%s&type=wechat"
        wrong = "000000" if code != "000000" else "111111"
        self.assertEqual((await self.json("POST", bind % (wrong, openid)))["retCode"], "1002")
        user = await self.json("POST", bind % (code, openid))
        self.assertEqual(user["retCode"], "0000")
        self.assertEqual(user["retData"]["userphone"], "13800138000")
        lookup = "/asymmetric/third/check/bind/userinfo/client?openid=%s&type=wechat" % openid
        self.assertEqual((await self.json("GET", lookup))["retData"], user["retData"])

    async def test_email_codes_come_from_a_form_body(self):
        sent = await self.json("POST", "/message/email/send",
                               data="email=a%2Bb%40x.example&operate=bind",
                               headers={"Content-Type": "application/x-www-form-urlencoded"})
        self.assertEqual(sent["retCode"], "0000")
        self.assertIn("code", await self.json("GET", "/_inbox?to=" +
                                              urllib.parse.quote("a+b@x.example", safe="")))


class UpdateTest(EmulatorCase):
    APP_OPTIONS = {"update_version": "2.10.0"}

    async def test_the_announced_package_is_the_one_served(self):
        latest = await (await self.client.get("/latest.json")).json()
        self.assertEqual(latest["version"], "2.10.0")
        body = await (await self.client.get("/software_linux/tessaly_2.10.0_amd64.deb")).read()
        self.assertEqual(len(body), latest["size"])
        self.assertEqual(hashlib.sha256(body).hexdigest(), latest["sha256"])
        missing = await self.client.get("/software_linux/tessaly_2.9.0_amd64.deb")
        self.assertEqual(missing.status, 404)


if __name__ == "__main__":
    unittest.main()
