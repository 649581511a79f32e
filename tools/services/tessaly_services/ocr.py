"""The maker's OCR service (/baidu/baiduOcr): checks the identity signature the way the
translation relay does (here Base64 of the scrambled identity), decodes the Base64 PNG, reads it
with the tesseract command line (Chinese and English) and answers its lines as
{"retCode": "0000", "content": "{\"words_result\": [{\"words\": ...}, ...]}"}.

Fault knobs (faults.py) on the route "ocr", plus one of its own:
    stagger=S   answer the n-th request n × S seconds late, so an earlier request is
                answered while a later one still waits
"""

import asyncio
import base64
import binascii
import json

from aiohttp import web

from . import faults
from .translation import (FORM_TYPE, RELAY_BAD_BODY, RELAY_MISSING, RELAY_OK, FormError,
                          check_relay_sign, parse_form, text_field)

MAX_IMAGE_BYTES = 8 * 1024 * 1024
PNG_MAGIC = b"\x89PNG\r\n\x1a\n"
OCR_BAD_IMAGE = "1005"
OCR_ENGINE_FAILED = "1006"
TESSERACT = "tesseract"


async def recognise(png):
    """The lines tesseract reads in the image, or None when it could not run."""
    try:
        process = await asyncio.create_subprocess_exec(
            TESSERACT, "stdin", "stdout", "-l", "chi_sim+eng",
            stdin=asyncio.subprocess.PIPE, stdout=asyncio.subprocess.PIPE,
            stderr=asyncio.subprocess.DEVNULL)
    except OSError:
        return None
    out, _ = await process.communicate(png)
    if process.returncode != 0:
        return None
    lines = (line.strip() for line in out.decode("utf-8", "replace").splitlines())
    return [line for line in lines if line]


def _answer(code, **more):
    return web.json_response(dict(retCode=code, **more))


async def handler(request):
    log = request.app["ocr_log"]
    log.append({"event": "request"})
    stagger = request.app["faults"].get("ocr", {}).get("stagger")
    if stagger:
        nth = sum(1 for entry in log if entry["event"] == "request")
        await asyncio.sleep(stagger * nth)
    faulty = await faults.apply(request, "ocr")
    if faulty is not None:
        return faulty
    try:
        if not request.content_type.startswith(FORM_TYPE):
            raise FormError("content type %s" % request.content_type)
        fields = parse_form(await request.read())
        image, sign, version = (text_field(fields, k) for k in ("image", "sign", "version"))
    except FormError as e:
        log.append({"event": "form_error", "error": str(e)})
        return _answer(RELAY_BAD_BODY, msg=str(e))
    if not image or not sign or not version:
        return _answer(RELAY_MISSING, msg="missing parameter")
    try:
        # A "+" that reached us as a space fails here, as at the real service.
        scrambled = base64.b64decode(sign, validate=True)
    except (binascii.Error, ValueError):
        log.append({"event": "bad_sign"})
        return _answer("1002", msg="sign is not Base64")
    problem = check_relay_sign(scrambled)
    if problem:
        log.append({"event": "bad_sign"})
        return _answer(problem, msg="sign check failed")
    try:
        png = base64.b64decode(image, validate=True)
    except (binascii.Error, ValueError):
        return _answer(OCR_BAD_IMAGE, msg="image is not Base64")
    if len(png) > MAX_IMAGE_BYTES or not png.startswith(PNG_MAGIC):
        return _answer(OCR_BAD_IMAGE, msg="image is not a PNG")
    lines = await recognise(png)
    if lines is None:
        return _answer(OCR_ENGINE_FAILED, msg="recognition failed")
    log.append({"event": "answer", "lines": lines})
    content = json.dumps({"words_result": [{"words": line} for line in lines],
                          "words_result_num": len(lines)}, ensure_ascii=False)
    return _answer(RELAY_OK, content=content)


def register(app):
    faults.register(app)
    app["ocr_log"] = []
    app.router.add_post("/baidu/baiduOcr", handler)
