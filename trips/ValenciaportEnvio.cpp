// Filling the inland transport details message from a trip.
#include "trips/ValenciaportEnvio.h"

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "db/Query.h"
#include "db/RecordSet.h"
#include "db/Transaction.h"
#include "portmessages/ValenciaportITD.h"
#include "trips/DModValenciaport.h"
#include "trips/ViajeMovimiento.h"
#include "base/Reloj.h"

namespace {

// The first row of a read, as texts by column name; empty when there is none.
QVariantMap fila(db::Transaction& t, const QString& sql, int empresa, const QVariant& codigo)
{
    QVariantMap r;
    // A missing, null or non-positive code is taken as "no reference" and gives the empty map
    // without running a query.
    if (!codigo.isValid() || codigo.isNull() || codigo.toInt() <= 0) return r;
    db::Query q(t, sql);
    q.bind(QStringLiteral("EMPRESA"), empresa).bind(QStringLiteral("CODIGO"), codigo.toInt()).execute();
    if (!q.next()) return r;
    // Upper-case keys let callers look columns up by their upper-case name whatever case the
    // driver reports, and trimming removes the padding of fixed-width columns.
    for (int i = 0; i < q.fieldCount(); ++i) r.insert(q.fieldName(i).toUpper(), q.field(i).asString().trimmed());
    return r;
}

} // namespace

bool RellenaITDDesdeViaje(TContextoSesion& sesion, const db::RecordSet& viaje, TValenciaportITD& m,
                          const std::function<QString()>& numero)
{
    const TAjustesEmpresa& e = sesion.Empresa();
    const QString pcsDoc = viaje.asString(QStringLiteral("PCSDOCNUM")).trimmed();
    // The port's document number is what ties the message to its assignment, so nothing is filled
    // or read without it.
    if (pcsDoc.isEmpty()) {
        MensajeInformacion(QStringLiteral("Este viaje no tiene asignación en Valenciaport."), true);
        return false;
    }
    const QString codigoMovimiento = viaje.asString(QStringLiteral("MOVIMIENTOTIPO")).trimmed();
    // Stays empty when the trip has no movement kind. The comparisons further down are then false,
    // so such a trip is treated as neither import nor export.
    std::optional<TViajeMovimiento> movimiento;
    if (!codigoMovimiento.isEmpty()) movimiento = TViaje::StringToViajeMovimiento(codigoMovimiento);
    using M = TViajeMovimiento;
    const int empresa = int(viaje.asInt(QStringLiteral("EMPRESA")));
    db::Transaction t(sesion.Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});

    // Transport operator: the trip's, else the customer's on a ceded transport, else the company.
    QString operador = viaje.asString(QStringLiteral("TRANSPORTOPERATORPCSCODE")).trimmed();
    if (operador.isEmpty()) {
        if (viaje.asInt(QStringLiteral("TRANSPORTECEDIDO")) == 1) {
            // Customers may be kept under another company; a configured number above 0 replaces
            // the trip's own company in this search.
            const int clientes = e.EmpresaClientesEmpresa > 0 ? e.EmpresaClientesEmpresa : empresa;
            operador = fila(t, QStringLiteral("SELECT PCSCODE FROM CLIENTES WHERE EMPRESA = :EMPRESA AND CODIGO = :CODIGO"),
                            clientes, viaje.value(QStringLiteral("CODCLIENTE")))
                           .value(QStringLiteral("PCSCODE")).toString();
            // Reached when the customer has no code and also when the trip has no customer or the
            // customer is not found. There is no fall-back to the company's code for a ceded
            // transport.
            if (operador.isEmpty()) {
                MensajeAviso(QStringLiteral("Debe indicar el PCS Code en la ficha del cliente para poder informar de este "
                                            "transporte cedido."),
                             true);
                return false;
            }
        } else {
            operador = e.EmpresaVpPCSCode;
        }
    }

    m.setHeader_SenderIdentification(e.EmpresaVpPCSCode);
    m.setHeader_RecipientIdentification(QStringLiteral("VALENCIAPORT"));
    // The number is asked for only after the checks that can refuse the trip, so a refused trip
    // does not use one up.
    m.setHeader_Number(numero());
    m.setHeader_DateAndTime(reloj::ahora());
    m.setPCSDocumentNumber(pcsDoc);
    m.setTransportOperator_PCSCode(operador);
    // On imports the container plate is left out of the message; for all other kinds, and for a
    // trip without a kind, it is sent as stored. The item number below goes out in either case.
    if (!(movimiento == M::vmImport || movimiento == M::vmImpIVA))
        m.setContainer1_PlateNumber(viaje.asString(QStringLiteral("CONTENEDOR")).trimmed());
    m.setContainer1_ItemNumber(int(viaje.asInt(QStringLiteral("CONTENEDORITEMNUMBER"))));

    // Transport agent, when the operator is not the company.
    if (viaje.asString(QStringLiteral("TRANSPORTOPERATORPCSCODE")).trimmed() != e.EmpresaVpPCSCode) {
        const QVariantMap t1 = fila(t, QStringLiteral("SELECT PCSCODE, NOMBRE, NIF, DIRECCION, LOCALIDAD, CODPOSTAL, TELEFONO, "
                                                      "EMAIL, FAX FROM TRANSPORTISTAS WHERE EMPRESA = :EMPRESA AND CODIGO = :CODIGO"),
                                    empresa, viaje.value(QStringLiteral("CODTRANSPORTISTA")));
        // The subcontracted carrier is named only when the setting asks for it, its record exists
        // and its code is not the company's own. Otherwise the company itself is given as agent,
        // without contact data.
        if (e.EmpresaVpInformarSubcontrata && !t1.isEmpty() && t1.value(QStringLiteral("PCSCODE")).toString() != e.EmpresaVpPCSCode) {
            m.setTransportAgent_PCSCode(t1.value(QStringLiteral("PCSCODE")).toString());
            m.setTransportAgent_Name(t1.value(QStringLiteral("NOMBRE")).toString());
            m.setTransportAgent_NationalIdentityNumber(t1.value(QStringLiteral("NIF")).toString());
            m.setTransportAgent_StreetAddress(t1.value(QStringLiteral("DIRECCION")).toString());
            m.setTransportAgent_City(t1.value(QStringLiteral("LOCALIDAD")).toString());
            m.setTransportAgent_PostalCode(t1.value(QStringLiteral("CODPOSTAL")).toString());
            m.setTransportAgent_Contact1_Name(QStringLiteral("Contacto"));
            m.setTransportAgent_Contact1_Phone(t1.value(QStringLiteral("TELEFONO")).toString());
            m.setTransportAgent_Contact1_Email(t1.value(QStringLiteral("EMAIL")).toString());
            m.setTransportAgent_Contact1_Fax(t1.value(QStringLiteral("FAX")).toString());
        } else {
            m.setTransportAgent_PCSCode(e.EmpresaVpPCSCode);
            m.setTransportAgent_Name(e.EmpresaNombre);
            m.setTransportAgent_NationalIdentityNumber(e.EmpresaCIF);
        }
    }

    // Truck, trailer and driver, alike for the release and the acceptance.
    const QString viajeNumero = viaje.asString(QStringLiteral("ANO")) + QLatin1Char('/') + viaje.asString(QStringLiteral("CODIGO"));
    const QString sqlMatricula = QStringLiteral("SELECT MATRICULA FROM VEHICULOS WHERE EMPRESA = :EMPRESA AND CODIGO = :CODIGO");
    // A plate written on the trip wins over the one in the vehicle's record; the record is read
    // only when the trip's text is blank. The trailer below follows the same rule with its own
    // code.
    QString camion = viaje.asString(QStringLiteral("VEHICULOMATRICULA")).trimmed();
    if (camion.isEmpty())
        camion = fila(t, sqlMatricula, empresa, viaje.value(QStringLiteral("VEHICULOADMISIONCODIGO"))).value(QStringLiteral("MATRICULA")).toString();
    QString remolque = viaje.asString(QStringLiteral("REMOLQUEMATRICULA")).trimmed();
    if (remolque.isEmpty())
        remolque = fila(t, sqlMatricula, empresa, viaje.value(QStringLiteral("REMOLQUE"))).value(QStringLiteral("MATRICULA")).toString();
    // In SQL a NULL part would turn the whole joined name into NULL, so each part falls back to an
    // empty text. A first name N, no first surname and a second surname S give "N S"; the outer
    // TRIM removes the blank left when the last part is missing.
    const QVariantMap conductor = fila(
        t, QStringLiteral("SELECT TRIM(COALESCE(TRIM(NOMBRE) || ' ', '') || COALESCE(TRIM(APELLIDO1) || ' ', '') || "
                          "COALESCE(TRIM(APELLIDO2), '')) AS NOMCOMPLETO, NIF, MOVIL FROM CONDUCTORES "
                          "WHERE EMPRESA = :EMPRESA AND CODIGO = :CODIGO"),
        empresa, viaje.value(QStringLiteral("CODCONDUCTOR")));
    // Without a driver the map is empty and these lookups give empty texts, so the setters below
    // still run.
    const QString nombre = conductor.value(QStringLiteral("NOMCOMPLETO")).toString();
    const QString nif = conductor.value(QStringLiteral("NIF")).toString();
    const QString movil = conductor.value(QStringLiteral("MOVIL")).toString();
    m.setReleaseDetails_VoyageNumber(viajeNumero);
    m.setReleaseDetails_TruckPlateNumber(camion);
    m.setReleaseDetails_TrailerPlateNumber(remolque);
    m.setReleaseDetails_DriverName(nombre);
    m.setReleaseDetails_DriverNationalID(nif);
    m.setReleaseDetails_DriverPhone(movil);
    m.setAcceptanceDetails_VoyageNumber(viajeNumero);
    m.setAcceptanceDetails_TruckPlateNumber(camion);
    m.setAcceptanceDetails_TrailerPlateNumber(remolque);
    m.setAcceptanceDetails_DriverName(nombre);
    m.setAcceptanceDetails_DriverNationalID(nif);
    m.setAcceptanceDetails_DriverPhone(movil);

    // A delivery time that has already passed is not sent; the field is then left as the message
    // object had it.
    const QVariant entrega = viaje.value(QStringLiteral("FECHAESTIMADAENTREGA"));
    if (entrega.isValid() && !entrega.isNull() && entrega.toDateTime() > reloj::ahora())
        m.setAcceptanceDetails_EstimatedDateAndTime(entrega.toDateTime());

    const QString precinto = viaje.asString(QStringLiteral("PRECINTOADMISION")).trimmed();
    // The seal needs three things together: the company's setting, one of the two export kinds and
    // a seal noted on the trip.
    if (e.EmpresaVpInformarPrecinto && (movimiento == M::vmExport || movimiento == M::vmExpIVA) && !precinto.isEmpty()) {
        m.setAcceptanceDetails_SealProvider(QStringLiteral("CARRIER"));
        m.setAcceptanceDetails_SealValue(precinto);
    }
    return true;
}

int EnviaInformacionValenciaport(TContextoSesion& sesion, const db::RecordSet& viaje)
{
    // The outbox object supplies the message number through the callback and then queues the
    // message, so it must exist before the filling starts. A refused trip returns 0 before
    // anything is queued; the user has been told by then.
    TdmValenciaport cola(sesion);
    TValenciaportITD mensaje;
    if (!RellenaITDDesdeViaje(sesion, viaje, mensaje, [&cola] { return cola.NuevoHeaderNumber(); })) return 0;
    return cola.EnviarMensaje(mensaje, int(viaje.asInt(QStringLiteral("EMPRESA"))), int(viaje.asInt(QStringLiteral("ANO"))),
                              int(viaje.asInt(QStringLiteral("CODIGO"))));
}
