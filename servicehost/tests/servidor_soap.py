"""What the tests' local SOAP services share, on 127.0.0.1.

A service reads its behaviour from a JSON file on every request, so a test may change it
between cycles: for each operation a list of steps, replied in turn, the last one repeated.
Shared steps: {"drop": true} | {"fault": "text"} | {"http": 500}; the rest is the service's.
Any step may also carry "delay" (seconds to wait before answering) and "rate" (the answer is
sent at that many bytes a second). Every request is appended to requests.jsonl beside the
configuration as it arrives, before the answer. `serve` prints the port it listens on, then
serves until killed; requests are served in threads of their own.
"""
import argparse
import json
import os
import select
import ssl
import threading
import xml.etree.ElementTree as ET
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

LOCK = threading.Lock()


def pausa(segundos):
    # select rather than a sleep: the tests also run under faketime, where Python's sleeps on
    # the monotonic clock fail.
    select.select([], [], [], segundos)


class SoapHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    ENV = ""            # the envelope's namespace
    CONTENT_TYPE = ""   # of the answers

    def log_message(self, *args):
        pass

    def send_xml(self, status, body, rate=None):
        data = body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", self.CONTENT_TYPE)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if not rate:
            self.wfile.write(data)
            return
        try:
            for i in range(0, len(data), int(rate)):
                self.wfile.write(data[i:i + int(rate)])
                self.wfile.flush()
                pausa(1)
        except OSError:
            pass

    # A request the service refuses before reading it: (status, body), or None.
    def refuse(self):
        return None

    # What a service adds to a request's record (and to its state, kept between requests).
    def record(self, record, root, op, params, state):
        pass

    # The state key and the steps of a request.
    def steps(self, config, op, params, state):
        return op, config.get(op, [])

    # What the service keeps of a request it takes (in its state), before it answers.
    def accepted(self, op, params, state, step):
        pass

    def fault_body(self, text):
        raise NotImplementedError

    def reply_body(self, op, ns, step):
        raise NotImplementedError

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        raw = self.rfile.read(length)
        refused = self.refuse()
        if refused:
            self.send_xml(*refused)
            return
        root = ET.fromstring(raw)
        body = root.find("{%s}Body" % self.ENV)
        call = list(body)[0]
        ns, op = call.tag[1:].split("}")
        self.call_ns = ns
        params = [[child.tag.split("}")[-1], child.text or ""] for child in call]
        config_path = self.server.config
        with LOCK:
            with open(config_path, encoding="utf-8") as f:
                config = json.load(f)
            state_path = config_path + ".state"
            state = {}
            if os.path.exists(state_path):
                with open(state_path, encoding="utf-8") as f:
                    state = json.load(f)
            record = {"op": op, "ns": ns, "params": params, "path": self.path}
            self.record(record, root, op, params, state)
            record["content_type"] = self.headers.get("Content-Type")
            with open(os.path.join(os.path.dirname(config_path), "requests.jsonl"), "a", encoding="utf-8") as f:
                f.write(json.dumps(record) + "\n")

            key, steps = self.steps(config, op, params, state)
            n = state.get(key, 0)
            state[key] = n + 1
            step = steps[min(n, len(steps) - 1)] if steps else {"fault": "not configured"}
            self.accepted(op, params, state, step)
            with open(state_path, "w", encoding="utf-8") as f:
                json.dump(state, f)
        if step.get("delay"):
            pausa(step["delay"])

        if step.get("drop"):
            self.close_connection = True
            self.connection.shutdown(2)
            return
        if "fault" in step:
            self.send_xml(500, self.fault_body(step["fault"]), step.get("rate"))
            return
        if "http" in step:
            self.send_xml(step["http"], "<html>error</html>", step.get("rate"))
            return
        self.send_xml(200, self.reply_body(op, ns, step), step.get("rate"))


def serve(handler, tls=False):
    p = argparse.ArgumentParser()
    p.add_argument("--config", required=True)
    if tls:
        p.add_argument("--cert")
        p.add_argument("--key")
    a = p.parse_args()
    server = ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    server.config = a.config
    if tls and a.cert:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(a.cert, a.key)
        server.socket = ctx.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
