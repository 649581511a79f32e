"""The maker's OCR service (/baidu/baiduOcr): checks the identity signature the way the
translation relay does (here Base64 of the scrambled identity), decodes the Base64 PNG, reads it
with the tesseract command line (Chinese and English) and answers its lines as
{"retCode": "0000", "content": "{\"words_result\": [{\"words\": ...}, ...]}"}.

Fault knobs (faults.py) on the route "ocr", plus one of its own:
    reorder     the first request waits for the second to arrive and the second is answered
                only once the first answer has been sent: an earlier image's answer reaches
                the client while a later one is still waited for, however loaded the machine
"""

import asyncio
import base64
import binascii
import json
import os

from aiohttp import web

from . import faults
from .translation import (FORM_TYPE, RELAY_BAD_BODY, RELAY_MISSING, RELAY_OK, FormError,
                          check_relay_sign, parse_form, text_field)

MAX_IMAGE_BYTES = 8 * 1024 * 1024
PNG_MAGIC = b"\x89PNG\r\n\x1a\n"
OCR_BAD_IMAGE = "1005"
OCR_ENGINE_FAILED = "1006"
TESSERACT = "tesseract"
HOLD_LIMIT_S = 60
# One thread per recognition: OpenMP's spinning threads crawl on a loaded machine.
TESSERACT_ENV = dict(os.environ, OMP_THREAD_LIMIT="1")


async def recognise(png):
    """The lines tesseract reads in the image, or None when it could not run."""
    try:
        process = await asyncio.create_subprocess_exec(
            TESSERACT, "stdin", "stdout", "-l", "chi_sim+eng",
            stdin=asyncio.subprocess.PIPE, stdout=asyncio.subprocess.PIPE,
            stderr=asyncio.subprocess.DEVNULL, env=TESSERACT_ENV)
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
    if not request.app["faults"].get("ocr", {}).get("reorder"):
        return await serve(request)
    order = request.app["ocr_order"]
    nth = sum(1 for entry in log if entry["event"] == "request")
    if nth == 1:
        await asyncio.wait_for(order["second_arrived"].wait(), HOLD_LIMIT_S)
        response = await serve(request)
        await response.prepare(request)
        await response.write_eof()
        order["first_answered"].set()
        return response
    if nth == 2:
        order["second_arrived"].set()
        response = await serve(request)
        await asyncio.wait_for(order["first_answered"].wait(), HOLD_LIMIT_S)
        return response
    return await serve(request)


async def serve(request):
    log = request.app["ocr_log"]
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
    app["ocr_order"] = {"second_arrived": asyncio.Event(), "first_answered": asyncio.Event()}
    app.router.add_post("/baidu/baiduOcr", handler)
