#!/usr/bin/env python3
"""Runs a program that serves one request on its standard input (q9web -i)
over a real loopback TCP connection, so that it sees a local browser, for
the pages benchmark.

    loopback_request.py REQUEST_FILE ANSWER_FILE PROGRAM [ARGUMENT...]

The program's standard input and output are the server end of a
connection from 127.0.0.1; the request is sent from the other end and
everything the program answers is written to ANSWER_FILE. Exits with the
program's status.
"""
import socket
import subprocess
import sys
import threading


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__.split("\n\n")[1])
    request_file, answer_file, command = sys.argv[1], sys.argv[2], sys.argv[3:]
    with open(request_file, "rb") as f:
        request = f.read()
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    browser = socket.create_connection(listener.getsockname())
    server_end, _ = listener.accept()
    listener.close()
    program = subprocess.Popen(command, stdin=server_end.fileno(), stdout=server_end.fileno())
    server_end.close()
    answer = []

    def read():
        while True:
            data = browser.recv(65536)
            if not data:
                return
            answer.append(data)

    reader = threading.Thread(target=read)
    reader.start()
    browser.sendall(request)
    status = program.wait()
    reader.join()
    browser.close()
    with open(answer_file, "wb") as f:
        f.write(b"".join(answer))
    sys.exit(status)


if __name__ == "__main__":
    main()
