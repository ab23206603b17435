#!/usr/bin/env python3
"""A small Portic web service for the tests, on 127.0.0.1.

Reads its behaviour from a JSON file on every request, so a test may change it between cycles:
  {"authenticate": ["00|TICKET", ...],          replies in turn, the last one repeated
   "pending": ["00|1.a.xml,20231102140400", ...], a reply, or a step {"reply": ..., "rate": 2}
   "messages": {"ID": [step, ...]}}             step: {"reply": "..."} | {"drop": true}
                                                 | {"fault": "text"} | {"http": 500}
Every request is appended to requests.jsonl beside the configuration (operation, parameters).
Prints the port it listens on, then serves until killed.
"""
import os
import sys

sys.dont_write_bytecode = True   # keeps the source tree clean
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "servicehost", "tests"))
from servidor_soap import SoapHandler, serve  # noqa: E402

ENV = "http://schemas.xmlsoap.org/soap/envelope/"


def escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


class Handler(SoapHandler):
    ENV = ENV
    CONTENT_TYPE = "text/xml; charset=utf-8"

    def record(self, record, root, op, params, state):
        record["soapaction"] = self.headers.get("SOAPAction")

    def steps(self, config, op, params, state):
        if op == "getMessage":
            return "message:" + params[2][1], config.get("messages", {}).get(params[2][1], [{"fault": "no such message"}])
        return op, [r if isinstance(r, dict) else {"reply": r} for r in config.get(op if op != "getPendingMessages" else "pending", [])]

    def fault_body(self, text):
        return ('<?xml version="1.0" encoding="UTF-8"?><SOAP-ENV:Envelope xmlns:SOAP-ENV="%s">'
                '<SOAP-ENV:Body><SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode>'
                '<faultstring>%s</faultstring></SOAP-ENV:Fault></SOAP-ENV:Body></SOAP-ENV:Envelope>'
                % (ENV, escape(text)))

    def reply_body(self, op, ns, step):
        return ('<?xml version="1.0" encoding="UTF-8"?><SOAP-ENV:Envelope xmlns:SOAP-ENV="%s" '
                'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" '
                'xmlns:xsd="http://www.w3.org/2001/XMLSchema"><SOAP-ENV:Body>'
                '<ns1:%sResponse xmlns:ns1="urn:PortICWS" '
                'SOAP-ENV:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/">'
                '<return xsi:type="xsd:string">%s</return></ns1:%sResponse>'
                '</SOAP-ENV:Body></SOAP-ENV:Envelope>' % (ENV, op, escape(step["reply"]), op))


if __name__ == "__main__":
    sys.exit(serve(Handler, tls=True))
