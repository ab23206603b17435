/*
 * Reads three existing keys of company 1, runs a list of fixed inserts in order, then adds a
 * header and one line to each of two document tables. Later rows name earlier ones: the task uses
 * type 901 added just before it, and the subscription line uses the service and the subscription.
 * The new keys are literals, so they have to be free beforehand and the function is meant for one
 * run per database.
 */
#pragma once
// Records of the kinds the demo company leaves empty (customer groups, loading companies, tasks,
// services, subscriptions, routes, cheques, a budget and a delivery note), with their links and
// fine values filled, so that every list of the menu has a record to open.
#include <QString>

#include "testsupport/TestDatabase.h"

namespace ventanas_programa {

inline void llenaListasVacias(db::Connection& c)
{
    // The route names its trip by year and code, so the year is settled first and the lowest code
    // is looked up within it; two separate extremes over the whole table could form a pair that no
    // trip has.
    const int viajeAno = testsupport::scalar(c, QStringLiteral("SELECT MAX(ANO) FROM VIAJES WHERE EMPRESA = 1")).toInt();
    const int viajeCodigo = testsupport::scalar(c, QStringLiteral("SELECT MIN(CODIGO) FROM VIAJES WHERE EMPRESA = 1 AND ANO = %1").arg(viajeAno)).toInt();
    // Goes into the cheque as its receiver's code, next to the literal type 'Acreedor'.
    const int acreedor = testsupport::scalar(c, QStringLiteral("SELECT MIN(CODIGO) FROM PROVEEDORES WHERE EMPRESA = 1")).toInt();
    // The whole list is built before the first statement runs, so the keys it embeds must already
    // be read. Only the route and the cheque take one.
    for (const QString& sql : {
             QStringLiteral("INSERT INTO CLIENTESGRUPOS (EMPRESA, CODIGO, NOMBRE, DESCRIPCION) VALUES (1, 1, 'Grandes cuentas', "
                            "'Clientes con tarifa propia')"),
             QStringLiteral("INSERT INTO EMPCARGADESCARGA (EMPRESA, CODIGO, NIF, NOMBRE, RAZONSOCIAL, EMAIL, CONTACTO, OBSERVACIONES) "
                            "VALUES (1, 1, 'B12345674', 'Almacén Norte', 'Almacenes del Norte SL', 'norte@ejemplo.es', 'Ana Gil', 'Muelle 2')"),
             QStringLiteral("INSERT INTO TAREASTIPOS (EMPRESA, CODIGO, NOMBRE) SELECT 1, 901, 'Llamada' FROM RDB$DATABASE"),
             QStringLiteral("INSERT INTO TAREAS (EMPRESA, CODIGO, TIPO, FECHA, HORA, ASUNTO, ASUNTOAMPLIADO, AVISAR, AVISOFECHA, "
                            "AVISOHORA, TERMINADO) VALUES (1, 9001, 901, DATE '2026-06-30', TIME '09:30:15', 'Llamar al cliente', "
                            "'Confirmar la carga', 1, DATE '2026-06-30', TIME '09:00:05', 0)"),
             QStringLiteral("INSERT INTO SERVICIO (EMPRESA, ID, NOMBRE, DESCRIPCION, PRECIO, TIPOIVA, TIPOSERVICIO) "
                            "VALUES (1, 1, 'Almacenaje mensual', 'Palé y mes', 12.3456, 21, 1)"),
             QStringLiteral("INSERT INTO SUSCRIPCION (EMPRESA, ID, DESCRIPCION, CLIENTE, PERIODICIDAD, ALTA, RENOVACION, FACSERIE) "
                            "VALUES (1, 1, 'Almacenaje', 1, 1, DATE '2026-01-01', DATE '2026-07-01', 'T')"),
             QStringLiteral("INSERT INTO SUSCRIPCIONLINEA (EMPRESA, SUSCRIPCION, ID, ORDEN, SERVICIO, CANTIDAD, DESCRIPCION, DESCUENTO) "
                            "VALUES (1, 1, 1, 1, 1, 2.5, 'Palés', 1.2345)"),
             QStringLiteral("INSERT INTO RUTA (EMPRESA, CODIGO, NOMBRE, CANCELADA, OBSERVACIONES, DIA1, DIA2, DIA3, DIA4, DIA5, DIA6, "
                            "DIA7, VIAJEANO, VIAJECODIGO) VALUES (1, 1, 'Valencia - Madrid', 0, 'Lunes y jueves', 1, 0, 0, 1, 0, 0, 0, "
                            "%1, %2)").arg(viajeAno).arg(viajeCodigo),
             QStringLiteral("INSERT INTO CHEQUES (EMPRESA, ANO, CODIGO, BANCOCODIGO, FECHAEMISION, FECHAVENCIMIENTO, IMPORTE, "
                            "TIPORECEPTOR, CODIGORECEPTOR, LUGAREMISION, OBSERVACIONES) VALUES (1, 2026, 901, 1, DATE '2026-06-15', "
                            "DATE '2026-07-15', 1234.5678, 'Acreedor', %1, 'Valencia', 'Pago a cuenta')").arg(acreedor),
         })
        testsupport::exec(c, sql, {});
    // A budget and a delivery note of the customer with one line each, totals as the program keeps
    // them (the company computes with four decimals, so they stay unrounded).
    for (const char* tabla : {"PRESUPUESTOS", "ALBARANES"}) {
        const QString t = QString::fromLatin1(tabla);
        // The customer's details come from a SELECT, so without a customer 1 no header is inserted
        // and no error is raised. LEFT shortens the texts because Firebird refuses a string too
        // long for its column. The amounts rest on the single line: 21 % of 246.91 is 51.8511, and
        // together they make 298.7611.
        testsupport::exec(c, QStringLiteral("INSERT INTO %1 (EMPRESA, ANO, SERIE, NUMERO, FECHA, FORMAPAGO, CLICODIGO, CLIRAZONSOCIAL, "
                                      "CLIDIRECCION, CLICODIGOPOSTAL, CLILOCALIDAD, CLIPROVINCIA, CLINIFCIF, CLIPAIS, SUBTOTAL1, BASE1, "
                                      "TIPOIVA1, IVA1, RE1, SUBTOTAL, DESCUENTO, BASEIMPONIBLE, RE, RETOTAL, IVATOTAL, IRPF, IRPFTOTAL, "
                                      "TOTALSUPLIDO, TOTAL, OBSERVACIONES, TITULO, ESTADO) SELECT 1, 2026, 'T', 1, "
                                      "TIMESTAMP '2026-06-15 10:20:30', 1, C.CODIGO, LEFT(C.RAZONSOCIAL, 150), LEFT(C.DIRECCION, 150), C.CODPOSTAL, LEFT(C.LOCALIDAD, 50), "
                                      "LEFT(C.PROVINCIA, 50), LEFT(C.NIF, 12), 'España', 246.91, 246.91, 21, 51.8511, 0, 246.91, 0, 246.91, 0, 0, 51.8511, 0, "
                                      "0, 0, 298.7611, 'Entrega en muelle', 'Grupaje semanal', 0 FROM CLIENTES C WHERE C.EMPRESA = 1 "
                                      "AND C.CODIGO = 1").arg(t), {});
        // The line repeats the header's key (2026, 'T', 1), so the header goes in first. Its table
        // is the header's name plus LINEAS, such as PRESUPUESTOSLINEAS.
        testsupport::exec(c, QStringLiteral("INSERT INTO %1LINEAS (EMPRESA, ANO, SERIE, NUMERO, CODIGOLINEA, ORDEN, CONCEPTO, UNIDADES, "
                                      "PRECIO, SUBTOTAL, DESCUENTO, IMPORTE, TIPOIVA, SUPLIDO, IMPRIMIBLE) VALUES "
                                      "(1, 2026, 'T', 1, 1, 1, 'Palés', 2, 123.4567, 246.91, 0, 246.91, 21, 0, 1)").arg(t), {});
    }
}

} // namespace ventanas_programa
