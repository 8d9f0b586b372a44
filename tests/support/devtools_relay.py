#!/usr/bin/python3
"""Carries DevTools protocol messages between a test and Chromium's debugging socket.

    devtools_relay.py ws://127.0.0.1:PORT/devtools/browser/ID

Each line on standard input is sent as one message; each message received is written as one
line on standard output. It ends when standard input ends or the browser closes the socket.
"""
import json
import os
import sys
import threading

import websocket


def main():
    # Chromium refuses a connection that names an origin it was not told to allow.
    socket = websocket.create_connection(sys.argv[1], suppress_origin=True,
                                         enable_multithread=True)

    def receive():
        try:
            while True:
                message = socket.recv()
                # The protocol's JSON has no line end between its tokens; made sure of here.
                if "\n" in message:
                    message = json.dumps(json.loads(message), separators=(",", ":"))
                sys.stdout.write(message + "\n")
                sys.stdout.flush()
        except (websocket.WebSocketException, OSError):
            pass
        os._exit(0)

    threading.Thread(target=receive, daemon=True).start()
    for line in sys.stdin:
        socket.send(line.rstrip("\n"))
    socket.close()


if __name__ == "__main__":
    main()
