#include "sales/FacturacionAlbaranes.h"

#include <map>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "sales/DModFacturas.h"

namespace {

struct LineaAlbaran {
    QString concepto;
    QVariant unidades, precio, descuento, tipoIva, importe;
    int suplido = 0;
    QString referenciaCliente;
};

struct Albaran {
    TIdDocumentoVenta id;
    QVariant cliente, fecha;
    int facturaNumero = 0;
    QList<LineaAlbaran> lineas;
};

bool leeAlbaran(db::Transaction& t, int empresa, const TIdDocumentoVenta& id, Albaran& a)
{
    db::Query q(t, QStringLiteral("SELECT CLICODIGO, FECHA, FACTURANUMERO FROM ALBARANES WHERE EMPRESA = :E AND ANO = :A "
                                  "AND SERIE = :S AND NUMERO = :N"));
    q.bind(QStringLiteral("E"), empresa).bind(QStringLiteral("A"), id.Ano).bind(QStringLiteral("S"), id.Serie)
        .bind(QStringLiteral("N"), id.Numero);
    q.execute();
    if (!q.next()) return false;
    a.id = id;
    a.cliente = q.field(0).asVariant();
    a.fecha = q.field(1).asVariant();
    a.facturaNumero = q.field(2).isNull() ? 0 : q.field(2).asInt();
    q.close();
    db::Query l(t, QStringLiteral("SELECT CONCEPTO, UNIDADES, PRECIO, DESCUENTO, TIPOIVA, IMPORTE, SUPLIDO, REFCLIENTELINEA "
                                  "FROM ALBARANESLINEAS WHERE EMPRESA = :E AND ANO = :A AND SERIE = :S AND NUMERO = :N "
                                  "ORDER BY ORDEN, CODIGOLINEA"));
    l.bind(QStringLiteral("E"), empresa).bind(QStringLiteral("A"), id.Ano).bind(QStringLiteral("S"), id.Serie)
        .bind(QStringLiteral("N"), id.Numero);
    l.execute();
    while (l.next())
        a.lineas.append({l.field(0).asString(), l.field(1).asVariant(), l.field(2).asVariant(), l.field(3).asVariant(),
                         l.field(4).asVariant(), l.field(5).asVariant(), l.field(6).isNull() ? 0 : l.field(6).asInt(),
                         l.field(7).asString()});
    l.close();
    return true;
}

} // namespace

TFacturaCreada FacturaAlbaranes(TContextoSesion& sesion, const QList<TIdDocumentoVenta>& ids, const QString& detalle,
                                const QString& serie, bool ticket)
{
    const TAjustesEmpresa& e = sesion.Empresa();
    QList<Albaran> albaranes;
    {
        db::Transaction t(sesion.Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
        for (const TIdDocumentoVenta& id : ids) {
            Albaran a;
            if (!leeAlbaran(t, sesion.EmpresaCodigo(), id, a)) continue;
            if (a.facturaNumero != 0) {
                MensajeAviso(QStringLiteral("El albarán ") + TDMDocumentoVenta::CodigoCompleto(e, id.Ano, id.Serie, id.Numero)
                                 + QStringLiteral(" ya está completamente facturado."),
                             true);
                continue;
            }
            if (!a.lineas.isEmpty()) albaranes.append(a);
        }
        t.commit();
    }
    if (albaranes.isEmpty()) {
        MensajeAviso(QStringLiteral("No se ha creado factura porque no hay líneas facturables."), true);
        return {};
    }

    TDMFacturas dm(sesion);
    dm.MostrarMensajes = false;
    dm.ComprobarAvisoCliente = false;
    dm.ComprobarRiesgoCliente = false;
    dm.NuevaFactura(serie);
    db::RecordSet& f = dm.Factura();
    if (!albaranes.first().cliente.isNull()) f.setValue(QStringLiteral("CLICODIGO"), albaranes.first().cliente);
    if (!serie.isEmpty() && f.asString(QStringLiteral("SERIE")) != serie) f.setValue(QStringLiteral("SERIE"), serie);
    db::RecordSet& l = dm.Lineas();
    auto origen = [&l](const Albaran& a) {
        l.setValue(QStringLiteral("TIPOALBARAN"), QStringLiteral("ALBARAN"));
        l.setValue(QStringLiteral("ALBANO"), a.id.Ano);
        l.setValue(QStringLiteral("ALBSERIE"), a.id.Serie);
        l.setValue(QStringLiteral("ALBNUMERO"), a.id.Numero);
        l.setValue(QStringLiteral("ALBFECHA"), a.fecha);
    };
    for (const Albaran& a : albaranes) {
        if (detalle == QLatin1String("simple")) {
            // One line per VAT rate and kind of the note, carrying its amounts.
            std::map<std::pair<int, QString>, Currency> sumas;
            for (const LineaAlbaran& x : a.lineas)
                sumas[{x.suplido, x.tipoIva.toString()}] += x.importe.value<Currency>();
            for (const auto& [clave, suma] : sumas) {
                dm.NuevaLinea();
                origen(a);
                l.setValue(QStringLiteral("CONCEPTO"), QStringLiteral("Albarán ")
                                                          + TDMDocumentoVenta::CodigoCompleto(e, a.id.Ano, a.id.Serie, a.id.Numero));
                l.setValue(QStringLiteral("SUPLIDO"), clave.first);
                for (const LineaAlbaran& x : a.lineas)
                    if (x.suplido == clave.first && x.tipoIva.toString() == clave.second) {
                        l.setValue(QStringLiteral("TIPOIVA"), x.tipoIva);
                        break;
                    }
                l.setValue(QStringLiteral("UNIDADES"), QVariant::fromValue(Currency::fromInt(1)));
                l.setValue(QStringLiteral("PRECIO"), QVariant::fromValue(suma));
                l.post();
            }
        } else {
            for (const LineaAlbaran& x : a.lineas) {
                dm.NuevaLinea();
                origen(a);
                l.setValue(QStringLiteral("CONCEPTO"), x.concepto);
                l.setValue(QStringLiteral("SUPLIDO"), x.suplido);
                if (!x.tipoIva.isNull()) l.setValue(QStringLiteral("TIPOIVA"), x.tipoIva);
                if (!x.referenciaCliente.isEmpty()) l.setValue(QStringLiteral("REFCLIENTELINEA"), x.referenciaCliente);
                if (!x.descuento.isNull()) l.setValue(QStringLiteral("DESCUENTO"), x.descuento);
                l.setValue(QStringLiteral("UNIDADES"), x.unidades);
                l.setValue(QStringLiteral("PRECIO"), x.precio);
                l.post();
            }
        }
        dm.AlbaranesFacturadosAhora << a.id.Serie + QString::number(a.id.Ano) + QString::number(a.id.Numero);
    }
    dm.Guarda();
    TFacturaCreada r{true, int(f.asInt(QStringLiteral("ANO"))), f.asString(QStringLiteral("SERIE")),
                     int(f.asInt(QStringLiteral("NUMERO")))};
    if (ticket) dm.ImprimeTicket(r.serie, r.ano, r.numero);
    return r;
}
