#!/usr/bin/env python3
"""A WebSocket server for the client's tests, on the python3-websockets library.

Prints "PORT <n>" once it listens on 127.0.0.1. Echoes every message, except these texts:
  fragments      answers with one text message sent as three frames ("ab", "cd", "ef")
  ping:<data>    pings with <data>, waits for the matching pong, then sends "pong:<data>"
  close:<code>   closes with that code
  big:<n>        sends n binary bytes (i % 251)
  abort          drops the TCP connection without a close frame
  count          sends the number of messages received so far on this connection
"""
import argparse
import asyncio
import ssl
import sys

import websockets


async def handle(ws, path=None):
    received = 0
    async for message in ws:
        received += 1
        if isinstance(message, str):
            if message == "fragments":
                await ws.send(iter(["ab", "cd", "ef"]))
                continue
            if message.startswith("ping:"):
                data = message[5:]
                waiter = await ws.ping(data)
                await asyncio.wait_for(waiter, 10)
                await ws.send("pong:" + data)
                continue
            if message.startswith("close:"):
                await ws.close(code=int(message[6:]), reason="bye")
                return
            if message.startswith("big:"):
                n = int(message[4:])
                await ws.send(bytes(i % 251 for i in range(n)))
                continue
            if message == "abort":
                ws.transport.abort()
                return
            if message == "count":
                await ws.send(str(received))
                continue
        await ws.send(message)


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()
    context = None
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
    async with websockets.serve(handle, "127.0.0.1", 0, ssl=context,
                                max_size=32 * 1024 * 1024, compression=None) as server:
        port = server.sockets[0].getsockname()[1]
        print("PORT", port, flush=True)
        # Ends with the test: stdin closes when the test process drops its end.
        loop = asyncio.get_running_loop()
        await loop.run_in_executor(None, sys.stdin.read)


if __name__ == "__main__":
    asyncio.run(main())
