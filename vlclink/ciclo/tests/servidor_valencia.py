#!/usr/bin/env python3
"""A small pair of Valencia web services (login and transport) for the tests, on 127.0.0.1.

SOAP 1.2, document style. Reads its behaviour from a JSON file on every request, so a test may
change it between cycles:
  {"Login": [step, ...], "ListMessages": [...], "CloseSession": [...], "Upload": [...],
   "messages": {"GUID": [step, ...]}}            replies in turn, the last one repeated
  step: {"tables": {"Name": [{"Field": "value", ...}, ...]}}   a .NET DataSet answer
      | {"nodataset": true}                                     a result without a DataSet
      | {"value": "true"}                                       a plain result
      | {"file": "path", "bom": true} | {"text": "..."}         a downloaded message (Base64)
      | {"drop": true} | {"fault": "text"} | {"http": 500}
Every request is appended to requests.jsonl beside the configuration (operation, parameters,
path, content type; for Upload also the decoded bytes as text).
Prints the port it listens on, then serves until killed.
"""
import argparse
import base64
import json
import os
import sys
import xml.etree.ElementTree as ET
from http.server import BaseHTTPRequestHandler, HTTPServer
from xml.sax.saxutils import escape

ENV = "http://www.w3.org/2003/05/soap-envelope"


def dataset(tables):
    cols = {}
    for name, rows in tables.items():
        order = []
        for row in rows:
            for k in row:
                if k not in order:
                    order.append(k)
        cols[name] = order
    schema = ['<xs:schema id="NewDataSet" xmlns="" xmlns:xs="http://www.w3.org/2001/XMLSchema" '
              'xmlns:msdata="urn:schemas-microsoft-com:xml-msdata">'
              '<xs:element name="NewDataSet" msdata:IsDataSet="true" msdata:UseCurrentLocale="true">'
              '<xs:complexType><xs:choice minOccurs="0" maxOccurs="unbounded">']
    for name, order in cols.items():
        schema.append('<xs:element name="%s"><xs:complexType><xs:sequence>' % name)
        for c in order:
            schema.append('<xs:element name="%s" type="xs:string" minOccurs="0" />' % c)
        schema.append('</xs:sequence></xs:complexType></xs:element>')
    schema.append('</xs:choice></xs:complexType></xs:element></xs:schema>')
    data = ['<diffgr:diffgram xmlns:msdata="urn:schemas-microsoft-com:xml-msdata" '
            'xmlns:diffgr="urn:schemas-microsoft-com:xml-diffgram-v1"><NewDataSet xmlns="">']
    for name, rows in tables.items():
        for i, row in enumerate(rows):
            data.append('<%s diffgr:id="%s%d" msdata:rowOrder="%d">' % (name, name, i + 1, i))
            for k, v in row.items():
                data.append('<%s>%s</%s>' % (k, escape(v), k))
            data.append('</%s>' % name)
    data.append('</NewDataSet></diffgr:diffgram>')
    return "".join(schema) + "".join(data)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_xml(self, status, body):
        data = body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "application/soap+xml; charset=utf-8")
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
        params = [[child.tag.split("}")[-1], child.text or ""] for child in call]
        config_path = self.server.config
        with open(config_path, encoding="utf-8") as f:
            config = json.load(f)
        state_path = config_path + ".state"
        state = {}
        if os.path.exists(state_path):
            with open(state_path, encoding="utf-8") as f:
                state = json.load(f)
        record = {"op": op, "ns": ns, "params": params, "path": self.path, "envelope": root.tag,
                  "content_type": self.headers.get("Content-Type")}
        if op == "Upload":
            record["uploaded"] = base64.b64decode(params[0][1]).decode("utf-8", "replace")
        with open(os.path.join(os.path.dirname(config_path), "requests.jsonl"), "a", encoding="utf-8") as f:
            f.write(json.dumps(record) + "\n")

        if op == "Download":
            key = "message:" + params[0][1]
            steps = config.get("messages", {}).get(params[0][1], [{"fault": "no such message"}])
        else:
            key = op
            steps = config.get(op, [])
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
            self.send_xml(500, '<?xml version="1.0" encoding="utf-8"?><soap:Envelope xmlns:soap="%s"><soap:Body>'
                               '<soap:Fault><soap:Code><soap:Value>soap:Receiver</soap:Value></soap:Code>'
                               '<soap:Reason><soap:Text xml:lang="es">%s</soap:Text></soap:Reason>'
                               '</soap:Fault></soap:Body></soap:Envelope>' % (ENV, escape(step["fault"])))
            return
        if "http" in step:
            self.send_xml(step["http"], "<html>error</html>")
            return
        if "tables" in step:
            result = dataset(step["tables"])
        elif step.get("nodataset"):
            result = ""
        elif "file" in step:
            with open(step["file"], "rb") as f:
                data = f.read()
            if step.get("bom"):
                data = b"\xef\xbb\xbf" + data
            result = base64.b64encode(data).decode("ascii")
        elif "text" in step:
            result = base64.b64encode(step["text"].encode("utf-8")).decode("ascii")
        else:
            result = escape(step.get("value", ""))
        self.send_xml(200, '<?xml version="1.0" encoding="utf-8"?><soap:Envelope xmlns:soap="%s" '
                           'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" '
                           'xmlns:xsd="http://www.w3.org/2001/XMLSchema"><soap:Body>'
                           '<%sResponse xmlns="%s"><%sResult>%s</%sResult></%sResponse>'
                           '</soap:Body></soap:Envelope>' % (ENV, op, ns, op, result, op, op))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--config", required=True)
    a = p.parse_args()
    server = HTTPServer(("127.0.0.1", 0), Handler)
    server.config = a.config
    print(server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
