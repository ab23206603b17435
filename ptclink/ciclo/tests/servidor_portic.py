#!/usr/bin/env python3
"""A small Portic web service for the tests, on 127.0.0.1.

Reads its behaviour from a JSON file on every request, so a test may change it between cycles:
  {"authenticate": ["00|TICKET", ...],          replies in turn, the last one repeated
   "pending": ["00|1.a.xml,20231102140400", ...],
   "messages": {"ID": [step, ...]}}             step: {"reply": "..."} | {"drop": true}
                                                 | {"fault": "text"} | {"http": 500}
Every request is appended to requests.jsonl beside the configuration (operation, parameters).
Prints the port it listens on, then serves until killed.
"""
import argparse
import json
import os
import ssl
import sys
import xml.etree.ElementTree as ET
from http.server import BaseHTTPRequestHandler, HTTPServer

ENV = "http://schemas.xmlsoap.org/soap/envelope/"


def escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_xml(self, status, body):
        data = body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "text/xml; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        raw = self.rfile.read(length)
        root = ET.fromstring(raw)
        body = root.find("{%s}Body" % ENV)
        call = list(body)[0]
        ns, op = call.tag[1:].split("}")
        params = [[child.tag, child.text or ""] for child in call]
        config_path = self.server.config
        with open(config_path, encoding="utf-8") as f:
            config = json.load(f)
        state_path = config_path + ".state"
        state = {}
        if os.path.exists(state_path):
            with open(state_path, encoding="utf-8") as f:
                state = json.load(f)
        record = {"op": op, "ns": ns, "params": params, "path": self.path,
                  "soapaction": self.headers.get("SOAPAction"),
                  "content_type": self.headers.get("Content-Type")}
        with open(os.path.join(os.path.dirname(config_path), "requests.jsonl"), "a", encoding="utf-8") as f:
            f.write(json.dumps(record) + "\n")

        if op == "getMessage":
            key = "message:" + params[2][1]
            steps = config.get("messages", {}).get(params[2][1], [{"fault": "no such message"}])
        else:
            key = op
            steps = [{"reply": r} for r in config.get(op if op != "getPendingMessages" else "pending", [])]
        n = state.get(key, 0)
        state[key] = n + 1
        with open(state_path, "w", encoding="utf-8") as f:
            json.dump(state, f)
        step = steps[min(n, len(steps) - 1)] if steps else {"fault": "not configured"}

        if step.get("drop"):
            self.close_connection = True
            self.connection.shutdown(2)
            return
        if "fault" in step:
            self.send_xml(500, '<?xml version="1.0" encoding="UTF-8"?><SOAP-ENV:Envelope xmlns:SOAP-ENV="%s">'
                               '<SOAP-ENV:Body><SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode>'
                               '<faultstring>%s</faultstring></SOAP-ENV:Fault></SOAP-ENV:Body></SOAP-ENV:Envelope>'
                          % (ENV, escape(step["fault"])))
            return
        if "http" in step:
            self.send_xml(step["http"], "<html>error</html>")
            return
        self.send_xml(200, '<?xml version="1.0" encoding="UTF-8"?><SOAP-ENV:Envelope xmlns:SOAP-ENV="%s" '
                           'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" '
                           'xmlns:xsd="http://www.w3.org/2001/XMLSchema"><SOAP-ENV:Body>'
                           '<ns1:%sResponse xmlns:ns1="urn:PortICWS" '
                           'SOAP-ENV:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/">'
                           '<return xsi:type="xsd:string">%s</return></ns1:%sResponse>'
                           '</SOAP-ENV:Body></SOAP-ENV:Envelope>' % (ENV, op, escape(step["reply"]), op))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--config", required=True)
    p.add_argument("--cert")
    p.add_argument("--key")
    a = p.parse_args()
    server = HTTPServer(("127.0.0.1", 0), Handler)
    server.config = a.config
    if a.cert:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(a.cert, a.key)
        server.socket = ctx.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
