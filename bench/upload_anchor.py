#!/usr/bin/env python3
"""The upload benchmark's anchor: the client's block PUTs, signed the same way, sent one after
another over one keep-alive connection with TCP_NODELAY, one block in memory.
Usage: upload_anchor.py <blob endpoint> <account> <base64 key> <container> <file>
Prints anchor_seconds=<s> and anchor_cpu_seconds=<s> (the process's CPU time) for the blocks and
the block list (the container is made first)."""
import base64
import email.utils
import hashlib
import hmac
import http.client
import os
import socket
import sys
import time
import urllib.parse
import uuid

BLOCK = 4 * 1024 * 1024
VERSION = "2011-08-18"


def main():
    endpoint, account, key, container, path = sys.argv[1:6]
    key = base64.b64decode(key)
    url = urllib.parse.urlsplit(endpoint.rstrip("/"))
    prefix = url.path  # the emulator puts the account in the path
    conn = http.client.HTTPConnection(url.hostname, url.port)
    conn.connect()
    conn.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def put(resource, query, body, extra=None, content_type=""):
        date = email.utils.formatdate(usegmt=True)
        headers = dict(extra or {})
        headers.update({"x-ms-date": date, "x-ms-version": VERSION})
        canonical = "\n".join(f"{k}:{v}" for k, v in sorted(headers.items()))
        query_lines = "".join(f"\n{k}:{v}" for k, v in sorted(query.items()))
        to_sign = (f"PUT\n\n\n{len(body)}\n\n{content_type}\n\n\n\n\n\n\n{canonical}\n"
                   f"/{account}{prefix}/{resource}{query_lines}")
        signature = base64.b64encode(hmac.new(key, to_sign.encode(), hashlib.sha256).digest()).decode()
        headers["Authorization"] = f"SharedKey {account}:{signature}"
        headers["Content-Length"] = str(len(body))
        if content_type:
            headers["Content-Type"] = content_type
        target = f"{prefix}/{resource}?" + urllib.parse.urlencode(query)
        conn.request("PUT", target, body=body, headers=headers)
        reply = conn.getresponse()
        reply.read()
        return reply.status

    put(container, {"restype": "container"}, b"")  # 201, or 409 when it is there
    blob = f"{container}/anchor/{os.path.basename(path)}"
    start = time.monotonic()
    cpu_start = time.process_time()
    ids = []
    with open(path, "rb") as f:
        while True:
            block = f.read(BLOCK)
            if not block:
                break
            block_id = base64.b64encode(("blockid" + uuid.uuid4().hex).encode()).decode()
            status = put(blob, {"blockid": block_id, "comp": "block"}, block,
                         {"x-ms-blob-type": "BlockBlob"}, "application/octet-stream")
            if status != 201:
                sys.exit(f"block refused: HTTP {status}")
            ids.append(block_id)
    body = ('<?xml version="1.0" encoding="utf-8"?>\n<BlockList>'
            + "".join(f"<Latest>{i}</Latest>" for i in ids) + "</BlockList>").encode()
    status = put(blob, {"comp": "blocklist"}, body, content_type="application/octet-stream")
    if status != 201:
        sys.exit(f"block list refused: HTTP {status}")
    print(f"anchor_seconds={time.monotonic() - start:.3f}")
    print(f"anchor_cpu_seconds={time.process_time() - cpu_start:.3f}")


if __name__ == "__main__":
    main()
