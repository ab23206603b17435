#!/usr/bin/python3
# Writes importar.xls, the small .xls workbook of the import tests (needs python3-xlwt; run it
# only to change the workbook).
import datetime
import xlwt

libro = xlwt.Workbook(encoding="utf-8")
hoja = libro.add_sheet("Clientes")
fecha = xlwt.easyxf(num_format_str="dd/mm/yyyy")
filas = [
    ["CODIGO", "NOMBRE", "DESCUENTO", "CADUCIDAD"],
    [11, "Transportes Ñandú", 1234.5, datetime.date(2024, 3, 5)],
    [12, "O'Brien \"SL\"", 7, None],
    [13, "", 0.25, datetime.date(2025, 12, 31)],
]
for r, fila in enumerate(filas):
    for c, v in enumerate(fila):
        if v is None or v == "":
            continue
        if isinstance(v, datetime.date):
            hoja.write(r, c, v, fecha)
        else:
            hoja.write(r, c, v)
libro.add_sheet("Otra").write(0, 0, "no se lee")
libro.save("importar.xls")
