#!/usr/bin/env python3
"""Writes the audit-log triggers of the sales, purchases, treasury and logistics tables.

usage: auditlog.py <database file> > schema/transportes/099_auditlog.sql

The database must hold the schema without the audit-log file (load the numbered files up to
098 with isql-fb). Column lists and primary keys are read from its system tables, so the
triggers follow the tables as they are defined.
"""
import os
import subprocess
import sys

TABLES = [
    "FACTURAS", "FACTURASLINEAS", "FACVENCIMIENTO",
    "ALBARANES", "ALBARANESLINEAS", "PRESUPUESTOS", "PRESUPUESTOSLINEAS",
    "SERVICIO", "SUSCRIPCION", "SUSCRIPCIONLINEA",
    "PROVEEDORES", "PROVEEDORESCUENTASCONTABLES", "PROVEEDORESCONTACTOS", "PROVEEDORESDIRECCIONES",
    "PROVEEDORESBANCOS",
    "FACTURASAJENAS", "FACTURASAJENASLINEAS", "FACRECVENCIMIENTO",
    "COBRO", "COBROVENCIMIENTO", "REMESA", "CHEQUES",
    "TRANSITARIO", "TRANSITARIOVIAJES", "TRANSITARIODUAS", "TRANSITARIOVARIOS",
    "DUAS", "INSPECCIONES", "DUASVARIOS", "EXPORTADORES",
    "LOGISTICA", "LOGISTICABULTOS", "LOGISTICAALBENTRADA", "LOGISTICAALBENTRADALINEAS",
    "LOGISTICAALBSALIDA", "LOGISTICAALBSALIDALINEAS",
    "ALMACENES", "FAMILIAS", "ARTICULOS", "ARTICULOSPRECIOSGRUPOCLIENTE",
    "ALBENTRADA", "ALBENTRADALINEAS", "REPARACIONES", "REPARACIONESLINEAS", "REPOSTAJE",
]

# Headers written again by the invoice save: an update is recorded only while the program says so.
FLAGGED_UPDATES = {"FACTURAS", "FACTURASAJENAS"}
# Tables whose figures kept by the database are refreshed under a flag: such an update is not recorded.
DERIVED_UPDATES = {"FACTURAS": "FACTURAS_IMPORTECOBRADO"}

QUERY = """SET HEADING OFF;
SELECT TRIM(RF.RDB$RELATION_NAME) || '|' || TRIM(RF.RDB$FIELD_NAME) || '|' || F.RDB$FIELD_TYPE || '|'
       || COALESCE(F.RDB$CHARACTER_LENGTH, 0) || '|' || IIF(F.RDB$COMPUTED_BLR IS NULL, 0, 1) || '|'
       || COALESCE((SELECT S.RDB$FIELD_POSITION FROM RDB$RELATION_CONSTRAINTS RC
                    JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = RC.RDB$INDEX_NAME
                    WHERE RC.RDB$RELATION_NAME = RF.RDB$RELATION_NAME AND RC.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'
                      AND S.RDB$FIELD_NAME = RF.RDB$FIELD_NAME), -1)
FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE
WHERE RF.RDB$SYSTEM_FLAG = 0
ORDER BY RF.RDB$RELATION_NAME, RF.RDB$FIELD_POSITION;
"""


def columns(db):
    out = subprocess.run(["isql-fb", "-q", "-user", "SYSDBA", db], input=QUERY, capture_output=True,
                         text=True, check=True).stdout
    tables = {}
    for line in out.splitlines():
        parts = line.strip().split("|")
        if len(parts) != 6:
            continue
        table, col, ftype, length, computed, pkpos = parts
        tables.setdefault(table, []).append(
            dict(name=col, blob=ftype == "261", length=int(length), computed=computed == "1", pk=int(pkpos)))
    return tables


def trigger(table, cols):
    pk = sorted((c for c in cols if c["pk"] >= 0), key=lambda c: c["pk"])

    def keys(prefix):
        vals = ["%s.%s" % (prefix, c["name"]) for c in pk]
        if len(vals) > 5:
            # the fifth slot carries the remaining key parts joined by "|"
            vals = vals[:4] + [" || '|' || ".join(vals[4:])]
        return ", ".join(vals + ["NULL"] * (5 - len(vals)))

    lines = ["CREATE TRIGGER %s_LOG FOR %s ACTIVE AFTER INSERT OR UPDATE OR DELETE POSITION 100 AS" % (table[:27], table),
             "DECLARE ID BIGINT;", "DECLARE MODO INTEGER;", "BEGIN"]
    if table in FLAGGED_UPDATES:
        lines.append("  IF (UPDATING AND RDB$GET_CONTEXT('USER_TRANSACTION', 'AppLogTriggerEnabled') IS DISTINCT FROM '1') THEN EXIT;")
    if table in DERIVED_UPDATES:
        lines.append("  IF (UPDATING AND RDB$GET_CONTEXT('USER_TRANSACTION', '%s') IS NOT DISTINCT FROM '1') THEN EXIT;" % DERIVED_UPDATES[table])
    lines += ["  IF (DELETING) THEN",
              "    EXECUTE PROCEDURE LOG_OPERACION ('%s', 'D', %s) RETURNING_VALUES :ID, :MODO;" % (table, keys("OLD")),
              "  ELSE",
              "    EXECUTE PROCEDURE LOG_OPERACION ('%s', IIF(INSERTING, 'I', 'U'), %s) RETURNING_VALUES :ID, :MODO;" % (table, keys("NEW")),
              "  IF (ID IS NULL OR MODO < 2) THEN EXIT;"]
    for c in cols:
        if c["computed"]:
            continue
        n = c["name"]
        if c["blob"]:
            lines.append("  IF (NEW.%s IS DISTINCT FROM OLD.%s) THEN EXECUTE PROCEDURE LOG_DATOBLOB (:ID, '%s', OLD.%s, NEW.%s);" % (n, n, n, n, n))
        elif c["length"] > 2046:
            lines.append("  IF (NEW.%s IS DISTINCT FROM OLD.%s) THEN EXECUTE PROCEDURE LOG_DATO (:ID, '%s', SUBSTRING(OLD.%s FROM 1 FOR 2046), SUBSTRING(NEW.%s FROM 1 FOR 2046));" % (n, n, n, n, n))
        else:
            lines.append("  IF (NEW.%s IS DISTINCT FROM OLD.%s) THEN EXECUTE PROCEDURE LOG_DATO (:ID, '%s', OLD.%s, NEW.%s);" % (n, n, n, n, n))
    lines.append("END^")
    return "\n".join(lines)


def main():
    tables = columns(sys.argv[1])
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "auditlog-head.sql"), encoding="utf-8") as f:
        print(f.read().rstrip())
    print("\nSET TERM ^ ;\n")
    for t in TABLES:
        if t not in tables:
            raise SystemExit("table %s not found" % t)
        print(trigger(t, tables[t]))
        print()
    print("SET TERM ; ^")


if __name__ == "__main__":
    main()
