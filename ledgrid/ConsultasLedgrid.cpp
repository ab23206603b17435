/*
 * Answers lookups for the company and year held by TDMGeneral, either as a single value or as a
 * whole result turned into a text packet. The lookups ask for the connection before they run their
 * statement, and the ones that depend on the company bind it from the context. A column name that
 * arrives as text is compared with a fixed list before it becomes part of the SQL. CopiaPaquete is
 * the last step: it hands a finished packet to the caller's own buffer.
 */
#include "ledgrid/ConsultasLedgrid.h"

#include <QBuffer>
#include <QStringList>
#include <cstring>

#include "accounting/HechoContable.h"
#include "accounting/XMLDataset.h"
#include "base/Excepciones.h"
#include "db/Query.h"
#include "db/RecordSet.h"
#include "db/Transaction.h"
#include "ledgrid/DModGeneral.h"

namespace {


// The statement's whole result as a packet.
QString Paquete(TDMGeneral& general, const QString& sql, bool conEmpresa)
{
    general.exigeConexion();
    const ContextoEmpresa& c = general.contexto();
    db::RecordSet datos;
    datos.setSelectSql(sql);
    // Just the statements that contain :EMP and :EJ get parameters. TIPOOPERACION is read without
    // company or year, so XMLTipoOperacion passes false.
    if (conEmpresa) {
        datos.setParam(QStringLiteral("EMP"), c.codEmpresa);
        datos.setParam(QStringLiteral("EJ"), c.ejercicioNumero());
    }
    TXMLDataset paquete;
    paquete.SetCallProcessMessages(false);
    paquete.SetConnection(&general.DBGeneral());
    paquete.SetDataSet(&datos);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    paquete.SaveToStream(&buffer);
    const QByteArray& b = buffer.data();
    return DesdeWindows1252(b.constData(), b.size());
}

// One of the allowed names, in capitals; refused otherwise before any statement runs.
QString NombrePermitido(const QString& valor, const QStringList& permitidos, const QString& que)
{
    // Surrounding spaces and small letters are tolerated: " ivas " becomes "IVAS" and passes. The
    // error message quotes the value as it was received.
    const QString v = valor.trimmed().toUpper();
    if (!permitidos.contains(v))
        throw EVelmora(QStringLiteral("%1 «%2» no es válido; debe ser uno de: %3.").arg(que, valor, permitidos.join(QStringLiteral(", "))));
    return v;
}

} // namespace

int NumeroAsiento(TDMGeneral& general, int codigo)
{
    general.exigeConexion();
    const ContextoEmpresa& c = general.contexto();
    db::Transaction& t = general.Lectura();
    db::Query q(t, QStringLiteral("SELECT NUMERO FROM ASIENTOS WHERE CODEMPRESA = :EMP AND EJERCICIO = :EJ AND CODIGO = :COD"));
    q.bind(QStringLiteral("EMP"), c.codEmpresa).bind(QStringLiteral("EJ"), c.ejercicioNumero())
        .bind(QStringLiteral("COD"), codigo).execute();
    if (!q.next()) throw EVelmora(QStringLiteral("No se encuentra el asiento con código %1").arg(codigo));
    // A missing entry throws above, so 0 here means that the entry exists without a number.
    return q.field(0).isNull() ? 0 : q.field(0).asInt();
}

int AsientoProcedeDe(TDMGeneral& general, const QString& procedeDe)
{
    general.exigeConexion();
    const ContextoEmpresa& c = general.contexto();
    db::Transaction& t = general.Lectura();
    db::Query q(t, QStringLiteral("SELECT MAX(CODIGOASIENTO) FROM PARTIDAS WHERE CODEMPRESA = :EMP AND EJERCICIO = :EJ "
                                  "AND PROCEDEDE = :PROC"));
    q.bind(QStringLiteral("EMP"), c.codEmpresa).bind(QStringLiteral("EJ"), c.ejercicioNumero())
        .bind(QStringLiteral("PROC"), procedeDe).execute();
    // MAX over no matching rows still returns one row, holding NULL. The null test is therefore
    // what turns "no such origin" into 0.
    return q.next() && !q.field(0).isNull() ? q.field(0).asInt() : 0;
}

QString XMLNumeroAsiento(TDMGeneral& general)
{
    return Paquete(general, QStringLiteral("SELECT CODIGO, NUMERO FROM ASIENTOS WHERE CODEMPRESA = :EMP AND EJERCICIO = :EJ "
                                           "AND CODIGO IS NOT NULL ORDER BY CODIGO"), true);
}

QString XMLTipoOperacion(TDMGeneral& general, const QString& campo)
{
    static const QStringList kFlags = {QStringLiteral("IVAS"), QStringLiteral("IVAR"), QStringLiteral("REQS"),
                                       QStringLiteral("REQR"), QStringLiteral("OTRS"), QStringLiteral("OTRR"),
                                       QStringLiteral("ASIENTOISP")};
    const QString columna = NombrePermitido(campo, kFlags, QStringLiteral("El campo de tipos de operación"));
    // The column comes from the fixed list above.
    return Paquete(general, QStringLiteral("SELECT CODIGO, NOMBRE, ASIENTOISP FROM TIPOOPERACION WHERE %1 = 1 ORDER BY CODIGO")
                                .arg(columna), false);
}

QString XMLSubcuentas(TDMGeneral& general)
{
    return Paquete(general, QStringLiteral("SELECT CODIGO, DESCRIPCION FROM SUBCUENTAS WHERE CODEMPRESA = :EMP AND EJERCICIO = :EJ "
                                           "AND CODIGO IS NOT NULL ORDER BY CODIGO"), true);
}

QString TipoOperacionDefecto(TDMGeneral& general, const QString& sufijo)
{
    static const QStringList kSufijos = {QStringLiteral("IVAS"), QStringLiteral("IVAR"), QStringLiteral("REQS"),
                                         QStringLiteral("REQR")};
    // The prefix goes on after the check, so the list holds bare suffixes: "reqs" is accepted as
    // "REQS" and selects column TIPOOPREQS.
    const QString columna = QStringLiteral("TIPOOP") + NombrePermitido(sufijo, kSufijos, QStringLiteral("El sufijo del tipo de operación"));
    general.exigeConexion();
    db::Transaction& t = general.Lectura();
    db::Query q(t, QStringLiteral("SELECT %1 FROM CONFIGURACION WHERE CODEMPRESA = :EMP").arg(columna));
    q.bind(QStringLiteral("EMP"), general.contexto().codEmpresa).execute();
    // A company without a configuration row and one whose column is NULL both answer empty text,
    // so the caller cannot tell them apart.
    if (!q.next() || q.field(0).isNull()) return QString();
    return q.field(0).asString().left(255);
}

void CopiaPaquete(const QString& paquete, char16_t* buffer, int32_t tamano, const QString& sinMemoria)
{
    const qsizetype len = paquete.size();
    // `tamano` includes the terminating NUL: a packet of 99 characters needs 100, and with 99 it
    // is refused. The comparison is made in qsizetype, so a very long packet is not narrowed to 32
    // bits first. All the tests come before the first write.
    if (!buffer || tamano < 1 || len > qsizetype(tamano) - 1) throw EVelmora(sinMemoria);
    std::memcpy(buffer, paquete.utf16(), static_cast<size_t>(len) * sizeof(char16_t));
    buffer[len] = u'\0';
}
