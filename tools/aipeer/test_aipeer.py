"""The AI application's stand-in refuses what a faulty link would send: it would otherwise let
a fault in the program's messages pass the end-to-end tests."""

import base64
import importlib.machinery
import importlib.util
import json
import os
import unittest

_loader = importlib.machinery.SourceFileLoader(
    "aipeer", os.path.join(os.path.dirname(os.path.abspath(__file__)), "tessaly-aipeer"))
_spec = importlib.util.spec_from_loader("aipeer", _loader)
aipeer = importlib.util.module_from_spec(_spec)
_loader.exec_module(aipeer)

GOOD = {"message_type": 7, "version": "1.0", "connectC4AI": 1, "connectQvDevice": 0,
        "context": "你好", "send_time": "2026-12-13 08:00:00", "snList": [],
        "macList": ["02:42:ac:11:00:02"],
        "useInfo": {"isLogin": 0, "userId": "", "userTelephone": "", "userName": ""}}


def frame(message, indent=4, scramble=True):
    text = base64.b64encode(json.dumps(message, indent=indent, ensure_ascii=False)
                            .encode("utf-8")).decode("ascii")
    return aipeer.aidecode(text) if scramble else text


class PeerTest(unittest.TestCase):
    def test_a_sound_message_decodes(self):
        self.assertEqual(aipeer.decode(frame(GOOD)), GOOD)

    def test_the_scrambling_follows_the_rule(self):
        self.assertEqual(aipeer.aidecode("abc+/=0A"), "TZP+/=0x")

    def test_faulty_messages_are_refused(self):
        def changed(**fields):
            message = json.loads(json.dumps(GOOD))
            for name, value in fields.items():
                if value is None:
                    del message[name]
                else:
                    message[name] = value
            return message

        cases = {
            "not scrambled": frame(GOOD, scramble=False),
            "not pretty-printed": frame(GOOD, indent=None),
            "unknown type": frame(changed(message_type=5)),
            "type as text": frame(changed(message_type="7")),
            "missing field": frame(changed(macList=None)),
            "extra field": frame(changed(extra=1)),
            "heartbeat with text": frame(changed(message_type=2)),
            "time format": frame(changed(send_time="2026-12-13T08:00:00")),
            "device flag without devices": frame(changed(connectQvDevice=1)),
            "user name given": frame(changed(useInfo=dict(GOOD["useInfo"], userName="x"))),
            "version": frame(changed(version=1.0)),
            "not Base64": "%%%%",
        }
        for name, text in cases.items():
            with self.subTest(name):
                with self.assertRaises(aipeer.Bad):
                    aipeer.decode(text)


if __name__ == "__main__":
    unittest.main()
