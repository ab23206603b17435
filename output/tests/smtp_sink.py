#!/usr/bin/env python3
"""SMTP server for the mail tests, listening on 127.0.0.1.

Every message received is stored as <n>.eml (the DATA bytes exactly) and
<n>.json (envelope) in --store. The bound port is written to --port-file once
the server listens. Modes:
  normal      a real SMTP server (aiosmtpd), optional STARTTLS, implicit TLS and AUTH;
              recipients "rechazado@..." are refused with 550
  drop-data   answers up to DATA, reads part of the message and drops the connection
  silent      accepts connections and never answers
"""
import argparse
import asyncio
import json
import os
import ssl
import sys
import warnings

# AUTH without TLS is what some tests want on purpose.
warnings.filterwarnings("ignore")


def write_atomic(path, data):
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def write_port(port_file, port):
    write_atomic(port_file, str(port).encode())


class Store:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.startswith("rechazado@"):
            return "550 5.1.1 Usuario desconocido"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.folder, "%d" % self.count)
        write_atomic(base + ".json", json.dumps({
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "tls": session.ssl is not None
                   or server.transport.get_extra_info("ssl_object") is not None,
            "authenticated": bool(session.authenticated),
        }).encode())
        write_atomic(base + ".eml", envelope.original_content)
        return "250 OK stored"


async def run_normal(args):
    from aiosmtpd.smtp import SMTP, AuthResult

    tls_context = None
    if args.cert:
        tls_context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        tls_context.load_cert_chain(args.cert, args.key)

    def authenticator(server, session, envelope, mechanism, auth_data):
        user, password = args.auth.split(":", 1)
        ok = (auth_data.login.decode() == user and auth_data.password.decode() == password)
        return AuthResult(success=ok)

    handler = Store(args.store)

    def factory():
        kwargs = dict(hostname="sink.test", decode_data=False, enable_SMTPUTF8=True)
        if args.auth:
            kwargs.update(authenticator=authenticator, auth_required=True,
                          auth_require_tls=False)
        if tls_context is not None and not args.implicit_tls:
            kwargs.update(tls_context=tls_context, require_starttls=True)
        return SMTP(handler, **kwargs)

    loop = asyncio.get_running_loop()
    server = await loop.create_server(
        factory, host="127.0.0.1", port=0,
        ssl=tls_context if args.implicit_tls else None)
    write_port(args.port_file, server.sockets[0].getsockname()[1])
    async with server:
        await server.serve_forever()


async def run_drop_data(args):
    async def client(reader, writer):
        writer.write(b"220 sink.test ESMTP\r\n")
        await writer.drain()
        while True:
            line = await reader.readline()
            if not line:
                break
            verb = line.split(b" ", 1)[0].strip().upper()
            if verb in (b"EHLO", b"HELO"):
                writer.write(b"250-sink.test\r\n250 8BITMIME\r\n")
            elif verb == b"DATA":
                writer.write(b"354 go ahead\r\n")
                await writer.drain()
                await reader.read(64)
                writer.transport.abort()
                return
            elif verb == b"QUIT":
                writer.write(b"221 bye\r\n")
                await writer.drain()
                break
            else:
                writer.write(b"250 OK\r\n")
            await writer.drain()
        writer.close()

    server = await asyncio.start_server(client, "127.0.0.1", 0)
    write_port(args.port_file, server.sockets[0].getsockname()[1])
    async with server:
        await server.serve_forever()


async def run_silent(args):
    held = []

    async def client(reader, writer):
        held.append(writer)
        await reader.read()

    server = await asyncio.start_server(client, "127.0.0.1", 0)
    write_port(args.port_file, server.sockets[0].getsockname()[1])
    async with server:
        await server.serve_forever()


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--store", required=True)
    p.add_argument("--port-file", required=True)
    p.add_argument("--mode", default="normal", choices=["normal", "drop-data", "silent"])
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--implicit-tls", action="store_true")
    p.add_argument("--auth", help="user:password required to send")
    args = p.parse_args()
    run = {"normal": run_normal, "drop-data": run_drop_data, "silent": run_silent}[args.mode]
    try:
        asyncio.run(run(args))
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
