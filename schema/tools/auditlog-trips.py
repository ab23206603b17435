#!/usr/bin/env python3
"""Writes the audit-log triggers of the trip and user tables with the same trigger layout as auditlog.py.

usage: auditlog-trips.py <database file> > schema/transportes/099_auditlog_trips.sql

The database must hold the schema up to the audit-log files (load the numbered files up to 098).
The users table is recorded under the name "USUARIOS", the name the audit-log table list uses for it,
and its password hash is never copied into the log.
"""
import importlib.util
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
found = importlib.util.spec_from_file_location("auditlog", os.path.join(here, "auditlog.py"))
auditlog = importlib.util.module_from_spec(found)
found.loader.exec_module(auditlog)

TABLES = ["VIAJES", "VIAJESLINEAS", "VIAJESPARADAS", "VIAJESINCIDENCIAS", "VIAJESGASTOS", "GRUPAJES",
          "SEGURIDADUSERS"]
LOG_NAMES = {"SEGURIDADUSERS": "USUARIOS"}
# Password hashes stay out of the log.
SKIPPED = {("SEGURIDADUSERS", "PASS")}


def main():
    tables = auditlog.columns(sys.argv[1])
    print("/* Audit log of the trips, their lines, stops, incidents and expenses, the groupages and the users.\n"
          "   Written by schema/tools/auditlog-trips.py; regenerate it after changing a logged table.\n"
          "   The recording rules are those of the procedures in 099_auditlog.sql. */")
    print("\nSET TERM ^ ;\n")
    for t in TABLES:
        if t not in tables:
            raise SystemExit("table %s not found" % t)
        cols = [c for c in tables[t] if (t, c["name"]) not in SKIPPED]
        body = auditlog.trigger(t, cols)
        name = LOG_NAMES.get(t)
        if name:
            body = body.replace("LOG_OPERACION ('%s'," % t, "LOG_OPERACION ('%s'," % name)
        print(body)
        print()
    print("SET TERM ; ^")


if __name__ == "__main__":
    main()
