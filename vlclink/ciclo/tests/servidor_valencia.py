#!/usr/bin/env python3
"""A small pair of Valencia web services (login and transport) for the tests, on 127.0.0.1.

SOAP 1.1, document style, as the services' .asmx pages offer it: a request that is not
text/xml is refused with HTTP 415, and one whose SOAPAction header is not the operation's
(namespace + "/" + operation, quoted) gets a SOAP fault, as .NET answers. Reads its behaviour
from a JSON file on every request, so a test may change it between cycles:
  {"Login": [step, ...], "ListMessages": [...], "CloseSession": [...], "Upload": [...],
   "messages": {"GUID": [step, ...]}}            replies in turn, the last one repeated
  step: {"tables": {"Name": [{"Field": "value", ...}, ...]}}   a .NET DataSet answer
      | {"nodataset": true}                                     a result without a DataSet
      | {"value": "true"}                                       a plain result
      | {"file": "path", "bom": true} | {"text": "..."}         a downloaded message (Base64)
      | {"drop": true} | {"fault": "text"} | {"http": 500}
Every request is appended to requests.jsonl beside the configuration (operation, parameters,
path, content type, SOAPAction; for Upload also the decoded bytes as text). Every message
uploaded is kept and listed by ListMessages with In = "Out" (MessageGUID "UP1", "UP2", ...),
and Download gives it back.
Prints the port it listens on, then serves until killed.
"""
import base64
import os
import sys
from xml.sax.saxutils import escape

sys.dont_write_bytecode = True   # keeps the source tree clean
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "servicehost", "tests"))
from servidor_soap import SoapHandler, serve  # noqa: E402

ENV = "http://schemas.xmlsoap.org/soap/envelope/"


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


class Handler(SoapHandler):
    ENV = ENV
    CONTENT_TYPE = "text/xml; charset=utf-8"

    def refuse(self):
        if not (self.headers.get("Content-Type") or "").startswith("text/xml"):
            return 415, "<html>Unsupported Media Type</html>"
        return None

    def record(self, record, root, op, params, state):
        record["envelope"] = root.tag
        record["soapaction"] = self.headers.get("SOAPAction")
        if op == "Upload":
            record["uploaded"] = base64.b64decode(params[0][1]).decode("utf-8", "replace")

    def steps(self, config, op, params, state):
        ns = self.call_ns
        if self.headers.get("SOAPAction") != '"%s/%s"' % (ns, op):
            return "soapaction", [{"fault": "Server did not recognize the value of HTTP Header SOAPAction: %s."
                                   % self.headers.get("SOAPAction")}]
        if op == "Download":
            guid = params[0][1]
            if guid in state.get("uploads", {}):
                return "message:" + guid, [{"text": state["uploads"][guid]}]
            return "message:" + guid, config.get("messages", {}).get(guid, [{"fault": "no such message"}])
        if op == "ListMessages" and dict(params).get("In") == "Out":
            uploads = state.get("uploads", {})
            return "out", [{"tables": {"Messages": [{"MessageGUID": g, "MessageType": "ITD"} for g in uploads]}}]
        return op, config.get(op, [])

    def accepted(self, op, params, state, step):
        # An upload answered without a fault is the peer's: it is kept and listed as sent.
        if op == "Upload" and "fault" not in step and "http" not in step and not step.get("drop"):
            uploads = state.setdefault("uploads", {})
            uploads["UP%d" % (len(uploads) + 1)] = base64.b64decode(params[0][1]).decode("utf-8", "replace")

    def fault_body(self, text):
        return ('<?xml version="1.0" encoding="utf-8"?><soap:Envelope xmlns:soap="%s"><soap:Body>'
                '<soap:Fault><faultcode>soap:Server</faultcode><faultstring>%s</faultstring>'
                '</soap:Fault></soap:Body></soap:Envelope>' % (ENV, escape(text)))

    def reply_body(self, op, ns, step):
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
        return ('<?xml version="1.0" encoding="utf-8"?><soap:Envelope xmlns:soap="%s" '
                'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" '
                'xmlns:xsd="http://www.w3.org/2001/XMLSchema"><soap:Body>'
                '<%sResponse xmlns="%s"><%sResult>%s</%sResult></%sResponse>'
                '</soap:Body></soap:Envelope>' % (ENV, op, ns, op, result, op, op))


if __name__ == "__main__":
    sys.exit(serve(Handler))
