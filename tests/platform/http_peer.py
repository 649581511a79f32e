"""A local HTTP(S) server with misbehaving routes, for the HTTP client's tests.

Prints "PORT <n>" once listening. With --cert and --key it speaks TLS.
"""
import argparse
import json
import select
import socket
import ssl
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

STALL_SECONDS = 60


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    tunnels = 0

    def log_message(self, *args):
        pass

    def do_GET(self):
        self.route(b"")

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        self.route(self.rfile.read(length))

    def do_PUT(self):
        self.do_POST()

    def do_CONNECT(self):
        # A tunnelling proxy, to this machine only.
        host, _, port = self.path.rpartition(":")
        if host not in ("localhost", "127.0.0.1"):
            self.answer(403, b"loopback only")
            return
        upstream = socket.create_connection(("127.0.0.1", int(port)))
        Handler.tunnels += 1
        self.send_response(200, "Connection established")
        self.end_headers()
        self.wfile.flush()
        sockets = [self.connection, upstream]
        while True:
            readable, _, _ = select.select(sockets, [], [], 30)
            if not readable:
                break
            for s in readable:
                data = s.recv(65536)
                if not data:
                    upstream.close()
                    self.close_connection = True
                    return
                (upstream if s is self.connection else self.connection).sendall(data)

    def route(self, body):
        url = urlsplit(self.path)
        query = {k: v[0] for k, v in parse_qs(url.query).items()}
        n = int(query.get("n", "0"))
        name = url.path
        if name == "/tunnels":
            self.answer(200, str(Handler.tunnels).encode())
        elif name == "/echo":
            self.answer(200, json.dumps({
                "method": self.command,
                "body": body.decode("utf-8", "replace"),
                "headers": {k.lower(): v for k, v in self.headers.items()},
                "absolute": self.path.startswith("http://"),
            }).encode())
        elif name == "/status":
            self.answer(int(query["code"]), b"status page")
        elif name == "/bytes":
            self.answer(200, bytes(i % 251 for i in range(n)))
        elif name == "/unsized":
            # No length announced: the size cap must act on what arrives.
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(b"x" * n)
            self.wfile.flush()
            self.close_connection = True
        elif name == "/redirect":
            self.send_response(302)
            self.send_header("Location", query.get("to", "/echo"))
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif name == "/loop":
            self.send_response(302)
            self.send_header("Location", "/loop")
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif name == "/stall":
            # Head and a little body, then nothing.
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b"x" * 10)
            self.wfile.flush()
            time.sleep(STALL_SECONDS)
        elif name == "/silent":
            time.sleep(STALL_SECONDS)
        elif name == "/trickle":
            # One byte every `ms` milliseconds: slow in total, never idle.
            delay = int(query.get("ms", "300")) / 1000.0
            self.send_response(200)
            self.send_header("Content-Length", str(n))
            self.end_headers()
            for _ in range(n):
                self.wfile.write(b"t")
                self.wfile.flush()
                time.sleep(delay)
        elif name == "/cut":
            # Announces n bytes, sends half, closes.
            self.send_response(200)
            self.send_header("Content-Length", str(n))
            self.end_headers()
            self.wfile.write(b"c" * (n // 2))
            self.wfile.flush()
            self.connection.shutdown(socket.SHUT_RDWR)
            self.close_connection = True
        else:
            self.answer(404, b"no such route")

    def answer(self, code, data):
        self.send_response(code)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print("PORT", server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
