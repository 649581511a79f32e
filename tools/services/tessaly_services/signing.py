"""Checks the dictation service's signed URL the way the real service does."""

import base64
import email.utils
import hashlib
import hmac
import re
import time

MAX_CLOCK_SKEW_S = 300


class AuthError(Exception):
    def __init__(self, status, message):
        super().__init__(message)
        self.status = status
        self.message = message


def signature(secret, host, date, request_line):
    origin = "host: %s\ndate: %s\n%s" % (host, date, request_line)
    digest = hmac.new(secret.encode(), origin.encode(), hashlib.sha256).digest()
    return base64.b64encode(digest).decode()


_FIELD = re.compile(r'(\w+)="([^"]*)"')


def check(query, request_line, credentials, now=None):
    """credentials: {api_key: api_secret}. Raises AuthError; returns the api key on success."""
    authorization = query.get("authorization")
    date = query.get("date")
    host = query.get("host")
    if not authorization:
        raise AuthError(401, "Unauthorized")
    try:
        origin = base64.b64decode(authorization, validate=True).decode()
    except Exception:
        raise AuthError(401, "HMAC signature does not match")
    fields = dict(_FIELD.findall(origin))
    if fields.get("algorithm") != "hmac-sha256" or fields.get("headers") != "host date request-line":
        raise AuthError(401, "HMAC signature does not match")
    api_key = fields.get("api_key")
    if api_key not in credentials:
        raise AuthError(401, "HMAC signature does not match")
    if not date or not host:
        raise AuthError(403, "HMAC signature cannot be verified, a valid date or x-date header is required for HMAC Authentication")
    try:
        sent = email.utils.parsedate_to_datetime(date).timestamp()
    except Exception:
        raise AuthError(403, "HMAC signature cannot be verified, a valid date or x-date header is required for HMAC Authentication")
    now = time.time() if now is None else now
    if abs(now - sent) > MAX_CLOCK_SKEW_S:
        raise AuthError(403, "HMAC signature cannot be verified, a valid date or x-date header is required for HMAC Authentication")
    expected = signature(credentials[api_key], host, date, request_line)
    if not hmac.compare_digest(expected, fields.get("signature", "")):
        raise AuthError(401, "HMAC signature does not match")
    return api_key
