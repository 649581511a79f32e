"""The streaming dictation endpoint (/v2/iat): signed URL, frame sequence, progressive results.

Recognition is the tone code of tonecode.py: the text returned comes from the audio received.
"""

import asyncio
import base64
import json
import time
import uuid

from aiohttp import WSMsgType, web

from . import signing, tonecode

APP_ID = "1a2b3c4d"
CREDENTIALS = {"9f8e7d6c5b4a39281706f5e4d3c2b1a0": "0a1b2c3d4e5f60718293a4b5c6d7e8f9"}
MAX_AUDIO_CHARS = 13000
IDLE_TIMEOUT_S = 10.0
MAX_AUDIO_S = 60.0
# Time the service takes for the final result; frames that arrive meanwhile break the protocol.
FINAL_DELAY_S = 0.3
PUNCTUATION = set(",，.。!！?？、；;：:")


class Session:
    """One utterance: decodes audio and turns the text into result frames."""

    def __init__(self, business):
        self.sid = "iat" + uuid.uuid4().hex[:16]
        self.progressive = business.get("dwa") == "wpgs"
        self.punctuation = business.get("ptt", 1) != 0
        self.decoder = tonecode.Decoder()
        self.audio_bytes = 0
        self.sentences = [""]  # decoded text split after punctuation; the last one is open
        self.sent_text = []  # what was last sent for each sentence
        self.sn = 0
        self.ended = False  # the end frame (status 2) arrived

    def feed(self, pcm):
        self.audio_bytes += len(pcm)
        self._split(self.decoder.feed(pcm))
        return self._updates()

    def finish(self):
        self._split(self.decoder.finish())
        frames = self._updates() if self.progressive else []
        final_text = ""
        if not self.progressive:
            # Whatever was not sent as a whole sentence goes with the final frame.
            final_text = "".join(self.sentences[len(self.sent_text):])
        frames.append(self._frame(2, final_text, None))
        return frames

    def seconds(self):
        return self.audio_bytes / (2.0 * tonecode.RATE)

    def _split(self, text):
        sentences = [""]
        for ch in text:
            sentences[-1] += ch
            if ch in PUNCTUATION:
                sentences.append("")
        self.sentences = sentences

    def _updates(self):
        frames = []
        if self.progressive:
            for index, sentence in enumerate(self.sentences):
                if not sentence:
                    continue
                if index < len(self.sent_text):
                    if self.sent_text[index] == sentence:
                        continue
                    self.sent_text[index] = sentence
                    frames.append(self._frame(1, sentence, ("rpl", index + 1)))
                else:
                    self.sent_text.append(sentence)
                    frames.append(self._frame(1, sentence, ("apd", index + 1)))
        else:
            complete = self.sentences[:-1]
            while len(self.sent_text) < len(complete):
                sentence = complete[len(self.sent_text)]
                self.sent_text.append(sentence)
                frames.append(self._frame(1, sentence, None))
        return frames

    def _frame(self, status, text, pgs):
        if not self.punctuation:
            text = "".join(ch for ch in text if ch not in PUNCTUATION)
        self.sn += 1
        result = {
            "sn": self.sn,
            "ls": status == 2,
            "bg": 0,
            "ed": 0,
            "ws": [{"bg": 0, "cw": [{"sc": 0, "w": text}]}],
        }
        if pgs:
            result["pgs"] = pgs[0]
            if pgs[0] == "rpl":
                result["rg"] = [self.sn - 1, self.sn - 1]
        return {"code": 0, "message": "success", "sid": self.sid,
                "data": {"status": status, "result": result}}


def error(code, message, sid=""):
    return {"code": code, "message": message, "sid": sid}


async def handler(request):
    request_line = "GET %s HTTP/1.1" % request.path
    try:
        signing.check(request.query, request_line, CREDENTIALS)
    except signing.AuthError as e:
        return web.json_response({"message": e.message}, status=e.status)
    if request.query.get("host") != request.host:
        return web.json_response({"message": "HMAC signature does not match"}, status=401)

    ws = web.WebSocketResponse()
    await ws.prepare(request)
    request.app["dictation_log"].append({"event": "open"})
    session = None
    while True:
        try:
            msg = await ws.receive(timeout=request.app["dictation_idle_s"])
        except asyncio.TimeoutError:
            await ws.send_json(error(10200, "read data timeout", session.sid if session else ""))
            break
        if msg.type != WSMsgType.TEXT:
            break
        reply, done, session = handle_frame(msg.data, session, request.app)
        if done and session is not None and session.ended:
            reply = await after_end(ws, session, reply, request.app)
        for frame in reply:
            await ws.send_json(frame)
        if done:
            break
    await ws.close()
    return ws


async def after_end(ws, session, reply, app):
    """Works on the final result; any frame after the end frame fails the utterance."""
    try:
        msg = await ws.receive(timeout=app["dictation_final_delay_s"])
    except asyncio.TimeoutError:
        return reply
    if msg.type != WSMsgType.TEXT:
        return reply
    try:
        status = json.loads(msg.data)["data"]["status"]
    except (ValueError, KeyError, TypeError):
        status = None
    app["dictation_log"].append({"event": "frame_after_end", "status": status})
    return [error(10165, "frame after the end of the utterance", session.sid)]


def handle_frame(text, session, app):
    """Returns (frames to send, whether the session is over, the session)."""
    log = app["dictation_log"]
    try:
        frame = json.loads(text)
        data = frame["data"]
        status = data["status"]
        audio = data.get("audio", "")
    except (ValueError, KeyError, TypeError):
        return [error(10160, "parse request json error")], True, session
    log.append({"event": "frame", "status": status, "first": session is None,
                "business": frame.get("business"), "audio_chars": len(audio),
                "t": time.monotonic()})
    if session is None:
        common = frame.get("common") or {}
        if status != 0 or "business" not in frame or common.get("app_id") != APP_ID:
            return [error(10165, "invalid handle")], True, None
        session = Session(frame["business"])
    if len(audio) > MAX_AUDIO_CHARS:
        return [error(10163, "param validate error: audio too long", session.sid)], True, session
    try:
        pcm = base64.b64decode(audio, validate=True) if audio else b""
    except ValueError:
        return [error(10161, "base64 decode error", session.sid)], True, session
    frames = session.feed(pcm)
    if session.seconds() > app["dictation_max_audio_s"]:
        return frames + [error(10114, "session timeout", session.sid)], True, session
    if status == 2:
        session.ended = True
        frames += session.finish()
        log.append({"event": "end", "text": session.decoder.text})
        return frames, True, session
    return frames, False, session


def register(app):
    app["dictation_log"] = []
    app["dictation_idle_s"] = IDLE_TIMEOUT_S
    app["dictation_max_audio_s"] = MAX_AUDIO_S
    app["dictation_final_delay_s"] = FINAL_DELAY_S
    app.router.add_get("/v2/iat", handler)
