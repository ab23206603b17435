// The Valencia message to trip mapper.
#include "trips/ValenciaportViaje.h"

#include <array>

#include "base/Excepciones.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "portmessages/ValenciaportACK.h"
#include "portmessages/ValenciaportDUT.h"
#include "portmessages/ValenciaportOA.h"
#include "portmessages/ValenciaportOE.h"
#include "portmessages/ValenciaportUtil.h"

namespace {

const QString kCRLF = QStringLiteral("\r\n");

QString s(const char* t) { return QString::fromUtf8(t); }

// Property values by name; a name the message kind does not have is a programming error.
QString texto(const TValenciaportMensaje& m, const char* nombre)
{
    // The value is kept in a local because get_if returns a pointer into it; the text is copied
    // out before the local goes away.
    const ValorPropiedad v = m.Valor(s(nombre));
    if (const auto* t = std::get_if<QString>(&v)) return *t;
    throw EVelmora(QStringLiteral("La propiedad %1 no es un texto.").arg(s(nombre)));
}

QDateTime fecha(const TValenciaportMensaje& m, const char* nombre)
{
    const ValorPropiedad v = m.Valor(s(nombre));
    if (const auto* f = std::get_if<QDateTime>(&v)) return *f;
    throw EVelmora(QStringLiteral("La propiedad %1 no es una fecha.").arg(s(nombre)));
}

Currency importe(const TValenciaportMensaje& m, const char* nombre)
{
    const ValorPropiedad v = m.Valor(s(nombre));
    if (const auto* c = std::get_if<Currency>(&v)) return *c;
    // Some message kinds may hold the amount as a whole number, so an int is accepted and widened.
    if (const auto* i = std::get_if<int>(&v)) return Currency::fromInt(*i);
    throw EVelmora(QStringLiteral("La propiedad %1 no es un importe.").arg(s(nombre)));
}

int entero(const TValenciaportMensaje& m, const char* nombre)
{
    const ValorPropiedad v = m.Valor(s(nombre));
    if (const auto* i = std::get_if<int>(&v)) return *i;
    // The raw amount counts ten-thousandths. 12.6 is first rounded to 13, whose raw value 130000
    // divided by 10000 gives 13; without the rounding the division would cut it to 12.
    if (const auto* c = std::get_if<Currency>(&v)) return int(c->rounded(0).raw() / 10000);
    throw EVelmora(QStringLiteral("La propiedad %1 no es un número.").arg(s(nombre)));
}

bool booleano(const TValenciaportMensaje& m, const char* nombre)
{
    const ValorPropiedad v = m.Valor(s(nombre));
    if (const auto* b = std::get_if<bool>(&v)) return *b;
    throw EVelmora(QStringLiteral("La propiedad %1 no es un valor lógico.").arg(s(nombre)));
}

QString recorta(const QString& t) { return ValenciaportUtil::Recorta(t); }

// A line counts as invoiced when either of its two invoice numbers is present and not 0. lineas()
// relies on this to decide which lines it may delete or change.
bool facturada(const db::RecordSet& l)
{
    auto numero = [&](const char* campo) {
        const QVariant v = l.value(s(campo));
        return v.isValid() && !v.isNull() && v.toInt() != 0;
    };
    return numero("FACTURANUMERO") || numero("FACRECNUMERO");
}

} // namespace

TViajeMovimiento OperationTypeToViajeMovimiento(const QString& operationType)
{
    static const std::array<std::pair<const char*, TViajeMovimiento>, 5> tabla = {{
        {"EXPORT", TViajeMovimiento::vmExport},
        {"IMPORT", TViajeMovimiento::vmImport},
        {"TRANSHIPMENT", TViajeMovimiento::vmTransb},
        {"TRANSFER", TViajeMovimiento::vmTrasla},
        {"EXPORT_CANCELLATION", TViajeMovimiento::vmCanExp},
    }};
    // The match is exact, upper case included. An unknown type throws, which stops the mapping
    // before the rest of the trip is filled.
    for (const auto& [codigo, movimiento] : tabla)
        if (operationType == QLatin1String(codigo)) return movimiento;
    throw EVelmora(QStringLiteral("OperationType %1 desconocido.").arg(operationType));
}

// Settings of the company that limit what a message may overwrite. The defaults ignore nothing and
// map neither customer nor references; they hold when the company has no row.
struct TValenciaportViaje::Opciones {
    bool VpIgnorarSiempreCarga = false, VpIgnorarRefFactura = false, VpIgnorarRefCarga = false,
         VpIgnorarFechaHoraCarga = false, VpIgnorarCargaDescarga = false, VpIgnorarPrecintoExport = false,
         VpIgnorarTipoContenedor = false, VpIgnorarObservTrans = false, VpConservarTransportista = false,
         VpCrearClienteAutomaticamente = false;
    int VpMapeadoCliente = vpClienteNinguno;
    int VpMapeadoRefFactura = vpReferenciaNinguno;
    int VpMapeadoReferencia2 = vpReferenciaNinguno;
};

// Works inside the caller's transaction and never commits it, so the transaction must outlive the
// mapper. The settings are read at once and are not refreshed later. Customers belong to the same
// company until leeOpciones finds another one.
TValenciaportViaje::TValenciaportViaje(db::Transaction& transaccion, int empresa)
    : transaccion_(&transaccion), empresa_(empresa), empresaClientes_(empresa), op_(std::make_unique<Opciones>())
{
    leeOpciones();
}

// Defined here because unique_ptr needs the complete Opciones to destroy it, and the header only
// declares the type.
TValenciaportViaje::~TValenciaportViaje() = default;

void TValenciaportViaje::leeOpciones()
{
    // The fields are read below by position, 0 to 13, so a new column belongs at the end or all
    // the numbers after it must move.
    db::Query q(*transaccion_, QStringLiteral(
        "SELECT VPIGNORARSIEMPRECARGA, VPIGNORARREFFACTURA, VPIGNORARREFCARGA, VPIGNORARFECHAHORACARGA, "
        "VPIGNORARCARGADESCARGA, VPIGNORARPRECINTOEXPORT, VPIGNORARTIPOCONTENEDOR, VPIGNORAROBSERVTRANS, "
        "VPCONSERVARTRANSPORTISTA, VPCREARCLIENTEAUTOMATICO, VPMAPEADOCLIENTE, VPMAPEADOREFFACTURA, "
        "VPMAPEADOREFERENCIA2, CLIENTESEMPRESA FROM EMPRESAS WHERE CODIGO = :EMPRESA"));
    q.bind(QStringLiteral("EMPRESA"), empresa_).execute();
    if (!q.next()) return;
    // Only the value 1 switches a setting on; null counts as off.
    auto si = [&](int i) { return !q.field(i).isNull() && q.field(i).asInt() == 1; };
    auto numero = [&](int i) { return q.field(i).isNull() ? 0 : q.field(i).asInt(); };
    Opciones& o = *op_;
    o.VpIgnorarSiempreCarga = si(0);
    o.VpIgnorarRefFactura = si(1);
    o.VpIgnorarRefCarga = si(2);
    o.VpIgnorarFechaHoraCarga = si(3);
    o.VpIgnorarCargaDescarga = si(4);
    o.VpIgnorarPrecintoExport = si(5);
    o.VpIgnorarTipoContenedor = si(6);
    o.VpIgnorarObservTrans = si(7);
    o.VpConservarTransportista = si(8);
    o.VpCrearClienteAutomaticamente = si(9);
    o.VpMapeadoCliente = numero(10);
    o.VpMapeadoRefFactura = numero(11);
    o.VpMapeadoReferencia2 = numero(12);
    // From here on customers are searched, created and updated under this company, while carriers,
    // shipping lines and container types stay with empresa_.
    if (numero(13) > 0) empresaClientes_ = numero(13);
}

// Notices pile up during the mapping and reach the user through the general remarks, where
// observaciones() writes them.
void TValenciaportViaje::anadeAviso(const QString& texto) { avisos_ += texto + kCRLF; }

// Only a record set supplied by the caller can be in insert state: preparaViaje puts its own one
// into edit.
bool TValenciaportViaje::esNuevo() const { return viaje_->state() == db::RecordSet::State::Insert; }

// True for an original message and for a replacement. The company's "ignore" settings are weighed
// only for these two; other functions leave the guarded fields of an existing trip alone.
bool TValenciaportViaje::primeraEmision() const
{
    const TVpFuncionMensaje f = ValenciaportUtil::StringToFuncionMensaje(funcion_);
    return f == vpOriginal || f == vpReplace;
}

void TValenciaportViaje::preparaViaje()
{
    if (XML.isEmpty()) throw EVelmora(QStringLiteral("DUTToViaje: No se ha especificado el XML del DUT."));
    if (empresa_ == -1) throw EVelmora(QStringLiteral("DUTToViaje: No se ha especificado la empresa activa."));
    // Both record sets must be given for the caller's pair to be used. A trip that is merely being
    // browsed is put into edit, while one already being inserted or edited keeps its state, which
    // esNuevo depends on.
    if (QryViaje && QryViajeLineas) {
        viaje_ = QryViaje;
        lineas_ = QryViajeLineas;
        propio_ = false;
        if (viaje_->state() == db::RecordSet::State::Browse) viaje_->edit();
        return;
    }
    // Closing first allows the same mapper to be used for several messages one after the other.
    viajePropio_.close();
    viajePropio_.setSelectSql(QStringLiteral("SELECT * FROM VIAJES WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND CODIGO = :CODIGO"));
    viajePropio_.setUpdateTable(QStringLiteral("VIAJES"), {QStringLiteral("EMPRESA"), QStringLiteral("ANO"), QStringLiteral("CODIGO")});
    viajePropio_.setWriteTransaction(transaccion_);
    for (db::RecordSet* r : {&viajePropio_, &lineasPropias_}) {
        r->setParam(QStringLiteral("EMPRESA"), empresa_);
        r->setParam(QStringLiteral("ANO"), AnoViaje);
        r->setParam(QStringLiteral("CODIGO"), CodigoViaje);
    }
    viajePropio_.open(*transaccion_);
    // The mapper does not create trips by itself: with its own record sets the trip must exist,
    // and a new one has to come from the caller.
    if (viajePropio_.isEmpty())
        throw EVelmora(QStringLiteral("No se ha encontrado el transporte %1/%2.").arg(AnoViaje).arg(CodigoViaje));
    viajePropio_.edit();

    lineasPropias_.close();
    lineasPropias_.setSelectSql(QStringLiteral(
        "SELECT * FROM VIAJESLINEAS WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND CODVIAJE = :CODIGO ORDER BY NUMEROLINEA"));
    lineasPropias_.setUpdateTable(QStringLiteral("VIAJESLINEAS"), {QStringLiteral("EMPRESA"), QStringLiteral("ANO"),
                                                                  QStringLiteral("CODVIAJE"), QStringLiteral("NUMEROLINEA")});
    lineasPropias_.setWriteTransaction(transaccion_);
    // Gives each appended line its key and starting values, so lineas() has only the message data
    // to fill.
    lineasPropias_.onNewRecord([this](db::RecordSet& l) {
        int ultima = 0;
        const int campo = l.fieldIndex(QStringLiteral("NUMEROLINEA"));
        for (int i = 0; i < l.rowCount(); ++i) ultima = std::max(ultima, l.valueAt(i, campo).toInt());
        l.setValue(QStringLiteral("EMPRESA"), empresa_);
        l.setValue(QStringLiteral("ANO"), AnoViaje);
        l.setValue(QStringLiteral("CODVIAJE"), CodigoViaje);
        l.setValue(QStringLiteral("NUMEROLINEA"), ultima + 1);
        l.setValue(QStringLiteral("MOSTRARENLISTADOS"), 1);
        l.setValue(QStringLiteral("TIPOUNIDADES"), QStringLiteral("KM"));
        l.setValue(QStringLiteral("DESCUENTO"), 0);
        l.setValue(QStringLiteral("IMPORTE"), QVariant::fromValue(Currency()));
        l.setValue(QStringLiteral("INCREMENTARRIESGO"), 1);
        l.setValue(QStringLiteral("INCREMENTARCOMBUSTIBLE"), 1);
        l.setValue(QStringLiteral("TIPOTARIFA"), QStringLiteral("Kilometraje"));
        l.setValue(QStringLiteral("COBRARVUELTA"), 0);
    });
    lineasPropias_.open(*transaccion_);
    // The next line number is taken from the loaded rows, so all of them must be in memory before
    // a line is appended.
    lineasPropias_.fetchAll();
    viaje_ = &viajePropio_;
    lineas_ = &lineasPropias_;
    // Tells finaliza that the trip row belongs to the mapper and has to be posted here.
    propio_ = true;
}

// ---------------------------------------------------------------- writing values

void TValenciaportViaje::asignaTexto(db::RecordSet& r, const QString& campo, const QString& valor)
{
    // An empty text means the message says nothing about the field, so the stored value stays. A
    // message can therefore not blank a field through this method.
    if (!valor.isEmpty()) r.setValue(campo, valor);
}

void TValenciaportViaje::asignaFecha(db::RecordSet& r, const QString& campo, const QDateTime& valor)
{
    // A date the message does not carry leaves the stored one untouched.
    if (!ValenciaportUtil::FechaPositiva(valor)) return;
    // The message's wall-clock time as written.
    QDateTime nueva(valor.date(), valor.time());
    const QVariant actual = r.value(campo);
    if (actual.isValid() && !actual.isNull()) {
        const QDateTime antes = actual.toDateTime();
        // A midnight time is taken as "day only". With 08:30 stored, a message for the same day at
        // 00:00 keeps 08:30; one for the next day at 00:00 replaces both day and time.
        if (antes.date() == nueva.date() && nueva.time() == QTime(0, 0)) nueva.setTime(antes.time());
    }
    r.setValue(campo, nueva);
}

void TValenciaportViaje::asignaTextoParentesis(db::RecordSet& r, const QString& campo, const QString& t, const QString& codigo)
{
    // Name N with code C gives "N (C)". With only one of them that one is written alone, and with
    // neither the field keeps its value.
    if (!t.isEmpty() && !codigo.isEmpty()) r.setValue(campo, t + QStringLiteral(" (") + codigo + QLatin1Char(')'));
    else if (!t.isEmpty()) r.setValue(campo, t);
    else if (!codigo.isEmpty()) r.setValue(campo, codigo);
}

// ---------------------------------------------------------------- lookups

int TValenciaportViaje::buscaCliente(const QString& pcs, const QString& nif)
{
    // Results: above 0 is the customer's code, 0 means there was nothing to search for, -1 none
    // found and -2 more than one. The caller treats each case differently.
    if (pcs.isEmpty() && nif.isEmpty()) return 0;
    QString sql = QStringLiteral("SELECT CODIGO FROM CLIENTES WHERE EMPRESA = :EMPRESA");
    // When both values are given they must both match the same customer; the calls in cliente()
    // pass one at a time.
    if (!pcs.isEmpty()) sql += QStringLiteral(" AND PCSCODE = :PCS");
    if (!nif.isEmpty()) sql += QStringLiteral(" AND NIF = :NIF");
    db::Query q(*transaccion_, sql);
    q.bind(QStringLiteral("EMPRESA"), empresaClientes_);
    if (!pcs.isEmpty()) q.bind(QStringLiteral("PCS"), pcs);
    if (!nif.isEmpty()) q.bind(QStringLiteral("NIF"), nif);
    q.execute();
    if (!q.next()) return -1;
    const int codigo = q.field(0).asInt();
    // A second row makes the match ambiguous, so no customer is picked at random.
    return q.next() ? -2 : codigo;
}

int TValenciaportViaje::buscaCodigo(const char* tabla, const char* columna, const QString& valor)
{
    if (valor.isEmpty()) return 0;
    // Table and column names cannot be bound as parameters and are put into the text, so pass only
    // fixed names from the code; the value itself is bound.
    db::Query q(*transaccion_, QStringLiteral("SELECT CODIGO FROM %1 WHERE EMPRESA = :EMPRESA AND %2 = :VALOR ORDER BY CODIGO")
                                   .arg(s(tabla), s(columna)));
    q.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("VALOR"), valor).execute();
    // Unlike buscaCliente, several matches are not reported: the lowest code wins. 0 still means
    // an empty value and -1 not found, and callers warn only about -1.
    return q.next() ? q.field(0).asInt() : -1;
}

void TValenciaportViaje::asignaPCSCodeCliente(int cliente, const QString& pcs)
{
    // Stores the code on a customer found by tax number, so the next message finds that customer
    // directly by code.
    db::Query q(*transaccion_, QStringLiteral("UPDATE CLIENTES SET PCSCODE = :PCS WHERE EMPRESA = :EMPRESA AND CODIGO = :CODIGO"));
    q.bind(QStringLiteral("PCS"), pcs).bind(QStringLiteral("EMPRESA"), empresaClientes_).bind(QStringLiteral("CODIGO"), cliente).execute();
}

int TValenciaportViaje::creaCliente(const QString& nombre, const QString& nif, const QString& pcs, const QString& cp,
                                    const QString& poblacion, const QString& calle)
{
    db::Query m(*transaccion_, QStringLiteral("SELECT MAX(CODIGO) FROM CLIENTES WHERE EMPRESA = :EMPRESA"));
    m.bind(QStringLiteral("EMPRESA"), empresaClientes_).execute();
    // With no customers yet MAX is null and the first code is 1; otherwise it is the highest plus
    // one.
    const int codigo = (m.next() && !m.field(0).isNull() ? m.field(0).asInt() : 0) + 1;
    m.close();
    // The name also serves as registered name through the repeated parameter, and the postal code
    // is cut to 10 characters.
    db::Query q(*transaccion_, QStringLiteral(
        "INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL, NIF, DIRECCION, LOCALIDAD, CODPOSTAL, PCSCODE) "
        "VALUES (:EMPRESA, :CODIGO, :NOMBRE, :NOMBRE, :NIF, :DIRECCION, :LOCALIDAD, :CODPOSTAL, :PCS)"));
    q.bind(QStringLiteral("EMPRESA"), empresaClientes_)
        .bind(QStringLiteral("CODIGO"), codigo)
        .bind(QStringLiteral("NOMBRE"), nombre)
        .bind(QStringLiteral("NIF"), nif)
        .bind(QStringLiteral("DIRECCION"), calle)
        .bind(QStringLiteral("LOCALIDAD"), poblacion)
        .bind(QStringLiteral("CODPOSTAL"), cp.left(10))
        .bind(QStringLiteral("PCS"), pcs)
        .execute();
    return codigo;
}

// ---------------------------------------------------------------- mapping

void TValenciaportViaje::MensajeToViaje()
{
    // The root element decides which mapping runs. The message is parsed here only to learn that
    // name; the chosen method parses the same XML again as its own type.
    const auto base = TValenciaportMensaje::CreateXML(XML);
    const QString raiz = base->NombreRaiz();
    switch (ValenciaportUtil::StringToTipoMensaje(raiz)) {
    case vpDUT: DUTToViaje(); break;
    case vpOE: OEToViaje(); break;
    case vpOA: OAToViaje(); break;
    case vpACK: ACKToViaje(); break;
    case vpITD:
        // ITD is the message this program sends about a trip, so it has no mapping back.
        throw EVelmora(QStringLiteral("MensajeToViaje: ") + raiz + QStringLiteral(" no es un tipo de mensaje convertible en viaje."));
    }
}

void TValenciaportViaje::cliente(const TValenciaportMensaje& m, const QString& tipo)
{
    const Opciones& o = *op_;
    const char* prefijo = nullptr;
    QString papel;
    // The setting chooses which party of the message is the customer. Its prefix selects the
    // properties to read and `papel` names the role in the notices. With no mapping the prefix
    // stays null and no customer is looked for.
    switch (o.VpMapeadoCliente) {
    case vpClienteContractingParty:
        if (tipo == QLatin1String("OE")) {
            anadeAviso(QStringLiteral("No se puede asignar el cliente al no haber demandante de transporte en una orden de entrega."));
            // Leaves the whole method, so the customer references further down are not filled
            // either. Delivery and acceptance orders have no contracting party to read them from.
            return;
        }
        if (tipo == QLatin1String("OA")) {
            anadeAviso(QStringLiteral("No se puede asignar el cliente al no haber demandante de transporte en una orden de admisión."));
            return;
        }
        prefijo = "ContractingParty";
        papel = QStringLiteral("demandante de transporte");
        break;
    case vpClienteContainerProvider: prefijo = "ContainerProvider"; papel = QStringLiteral("proveedor del equipamiento"); break;
    case vpClienteTransportOperator: prefijo = "TransportOperator"; papel = QStringLiteral("operador de transporte"); break;
    case vpClienteLogisticsOperator: prefijo = "LogisticsOperator"; papel = QStringLiteral("operador logístico"); break;
    default: break;
    }

    // Joins prefix and property: "ContainerProvider" and "City" read ContainerProvider_City. It
    // must not be called while the prefix is null.
    auto campo = [&](const char* nombre) { return texto(m, (QByteArray(prefijo) + '_' + nombre).constData()); };
    if (prefijo) {
        const QString pcs = campo("PCSCode");
        const QVariant actual = viaje_->value(QStringLiteral("CODCLIENTE"));
        // A customer already on the trip is kept, whatever the message says.
        const bool sinCliente = !actual.isValid() || actual.isNull() || actual.toInt() <= 0;
        if (!pcs.isEmpty() && sinCliente) {
            const QString nombre = campo("Name");
            const QString nif = campo("NationalIdentityNumber");
            // The search goes by port code first and by tax number only if that finds nobody. A
            // single match by tax number receives the code; several matches give a notice and no
            // customer.
            int codigo = buscaCliente(pcs, QString());
            if (codigo == -1) {
                const int porNif = nif.isEmpty() ? -1 : buscaCliente(QString(), nif);
                if (porNif > 0) {
                    asignaPCSCodeCliente(porNif, pcs);
                    codigo = porNif;
                } else if (porNif == -2) {
                    anadeAviso(QStringLiteral("Se ha encontrado más de un cliente (%1) con NIF %2 (%3).").arg(papel, nif, nombre));
                    // Changing the result to -2 prevents a further customer from being created
                    // below and avoids a second notice saying that none was found.
                    codigo = -2;
                }
            } else if (codigo == -2) {
                anadeAviso(QStringLiteral("Se ha encontrado más de un cliente (%1) con PCS Code %2 (%3).").arg(papel, pcs, nombre));
            }
            // Only a clean "not found" may create a customer; an ambiguous match never does.
            if (codigo == -1 && o.VpCrearClienteAutomaticamente)
                codigo = creaCliente(nombre, nif, pcs, campo("PostalCode"), campo("City"), campo("StreetAddress"));
            if (codigo > 0) viaje_->setValue(QStringLiteral("CODCLIENTE"), codigo);
            else if (codigo == -1)
                anadeAviso(QStringLiteral("No se ha encontrado un cliente (%1) con PCS Code %2 (%3).").arg(papel, pcs, nombre));
        }
    }

    // Customer references.
    if (esNuevo() || (primeraEmision() && !o.VpIgnorarRefFactura)) {
        auto referencia = [&](int mapeado) {
            // Without a mapped customer party there is no party to take the document reference
            // from, so the result is empty and asignaTexto leaves the field alone.
            if (mapeado == vpReferenciaCliente) return prefijo ? campo("DocumentReference") : QString();
            if (mapeado == vpReferenciaTransitario) return texto(m, "ForwarderFileNumber");
            return QString();
        };
        asignaTexto(*viaje_, QStringLiteral("ORDERCLIENTE"), referencia(o.VpMapeadoRefFactura));
        asignaTexto(*viaje_, QStringLiteral("ORDER2CLIENTE"), referencia(o.VpMapeadoReferencia2));
    }
}

// The part shared by DUT, OE and OA messages. It needs funcion_ and viaje_ set beforehand, because
// cliente() asks for both the message function and the trip's state.
void TValenciaportViaje::comunes(const TValenciaportMensaje& m, const QString& tipo)
{
    db::RecordSet& v = *viaje_;
    cliente(m, tipo);

    // Carrier.
    const QString operador = texto(m, "TransportOperator_PCSCode");
    const int transportista = buscaCodigo("TRANSPORTISTAS", "PCSCODE", operador);
    if (transportista > 0) {
        const QVariant actual = v.value(QStringLiteral("CODTRANSPORTISTA"));
        const bool tiene = actual.isValid() && !actual.isNull() && actual.toInt() > 0;
        // The setting protects only a carrier that is already there; a trip without one still
        // receives it.
        if (!(op_->VpConservarTransportista && tiene)) v.setValue(QStringLiteral("CODTRANSPORTISTA"), transportista);
    } else if (transportista == -1) {
        anadeAviso(QStringLiteral("No se ha encontrado un transportista con PCS Code %1 (%2).")
                       .arg(operador, texto(m, "TransportOperator_Name")));
    }

    // Movement kind.
    const TViajeMovimiento mensaje = OperationTypeToViajeMovimiento(texto(m, "OperationType"));
    const QString actual = v.asString(QStringLiteral("MOVIMIENTOTIPO")).trimmed();
    bool cambia = actual.isEmpty();
    if (!cambia) {
        try {
            const TViajeMovimiento viaje = TViaje::StringToViajeMovimiento(actual);
            using M = TViajeMovimiento;
            // The trip may hold the IVA variant of the same kind, which the message cannot
            // express, so it is kept: a stored vmExpIVA survives EXPORT but gives way to IMPORT.
            // Transfers, transhipments and cancellations never replace a kind that is already
            // known.
            cambia = (mensaje == M::vmExport && viaje != M::vmExport && viaje != M::vmExpIVA)
                || (mensaje == M::vmImport && viaje != M::vmImport && viaje != M::vmImpIVA);
        } catch (const EVelmora&) {
            cambia = true;  // an unknown stored code is replaced
        }
    }
    if (cambia) v.setValue(QStringLiteral("MOVIMIENTOTIPO"), TViaje::CodigoMovimiento(mensaje));

    // Written on every message, so a later one can also clear the mark.
    v.setValue(QStringLiteral("TRANSPORTECEDIDO"), ValenciaportUtil::EsMerchantHaulage(texto(m, "TransportType")) ? 1 : 0);
}

// Run this after all other mapping steps: the notices gathered so far are written into the general
// remarks here, and any added later would not appear.
void TValenciaportViaje::observaciones(const TValenciaportMensaje& m, const QString& tipo, const QString& documento)
{
    db::RecordSet& v = *viaje_;
    const QString trans = QStringLiteral("OBSERVACIONESTRANSPORTISTA");
    const QString emisora = QStringLiteral("OBSERVACIONESEMPRESAEMISORA");
    const QString receptora = QStringLiteral("OBSERVACIONESEMPRESARECEPTORA");
    const QString generales = QStringLiteral("OBSERVACIONESGENERALES");
    try {
        // Later messages start from empty remarks, so repeated texts do not pile up; an original
        // adds to what the trip already has. The carrier's remarks are spared when the setting
        // says to ignore them.
        if (funcion_ != QLatin1String("ORIGINAL")) {
            if (!op_->VpIgnorarObservTrans) v.setValue(trans, QString());
            v.setValue(emisora, QString());
            v.setValue(receptora, QString());
            v.setValue(generales, QString());
        }
        if (!op_->VpIgnorarObservTrans) {
            const std::array<std::pair<const char*, const char*>, 4> notas = {{
                {"Remarks_FromContractingCompany", "-- DEL DEMANDANTE DE TRANSPORTE --"},
                {"Remarks_FromContainerProvider", "-- DEL PROVEEDOR DE EQUIPAMIENTO --"},
                {"Remarks_ToTransportOperator", "-- PARA EL TRANSPORTISTA --"},
                {"Remarks_System", "-- DEL SISTEMA --"},
            }};
            for (const auto& [propiedad, cabecera] : notas) {
                const QString nota = texto(m, propiedad);
                // Skipping empty notes avoids headings with nothing under them.
                if (nota.isEmpty()) continue;
                v.setValue(trans, recorta(v.asString(trans) + kCRLF + s(cabecera) + kCRLF + nota));
            }
        }
        // An acceptance order has no release remark and a delivery order no acceptance remark, so
        // each type reads only its own part; a DUT fills both.
        if (tipo != QLatin1String("OA")) v.setValue(emisora, recorta(v.asString(emisora) + kCRLF + texto(m, "Release_Remark")));
        if (tipo != QLatin1String("OE")) v.setValue(receptora, recorta(v.asString(receptora) + kCRLF + texto(m, "Acceptance_Remark")));
        v.setValue(generales, recorta(v.asString(generales) + kCRLF + QStringLiteral("Importado desde Valenciaport, ") + tipo
                                      + QLatin1Char(' ') + documento + QLatin1Char('.') + kCRLF + avisos_
                                      + texto(m, "Remarks_FromContractingCompany")));
    } catch (const std::exception& e) {
        // Reached when writing a remark fails, for example because the text does not fit. The
        // mapping goes on, and the reason is left in the general remarks instead.
        const QString aviso = QStringLiteral("\r\n\r\nNo han cabido todas las observaciones (") + QString::fromUtf8(e.what())
            + QLatin1Char(')');
        const QString actual = recorta(v.asString(generales));
        // The old text is shortened so that text and notice together make 350 characters: a notice
        // of 90 leaves 260 for the text. The lower bound of 0 matters because left() with a
        // negative length would return the whole text.
        v.setValue(generales, actual.left(std::max<qsizetype>(0, 350 - aviso.size())) + aviso);
    }
}

// Carries the loading and unloading details of a DUT over to the trip's lines, matched by position
// and not by content. Lines are posted one by one as they are filled, also in a record set
// supplied by the caller.
void TValenciaportViaje::lineas(const TValenciaportDUT& m)
{
    db::RecordSet& l = *lineas_;
    // The row count decides what happens next, so the rows still pending must be loaded first.
    if (l.canFetchMore()) l.fetchAll();
    const auto& detalles = m.Container1_LoadingUnloadingDetailsList();
    const int cuantos = int(detalles.size());
    // Taken before the loop and not updated in it, so a trip that began without lines gets a new
    // line for each detail even after the first append.
    bool sinLineas = l.rowCount() == 0;
    // A replacement with the same number of details updates the lines in place; only a different
    // number clears them. Three lines against two details delete those not invoiced and then
    // append two.
    if (funcion_ == QLatin1String("REPLACE") && l.rowCount() != cuantos) {
        // The message replaces the lines; invoiced ones are never deleted and stay as they are.
        int conservadas = 0;
        // Goes backwards because removing a row shifts the ones after it.
        for (int i = l.rowCount() - 1; i >= 0; --i) {
            l.moveTo(i);
            if (facturada(l)) ++conservadas;
            else l.remove();
        }
        if (conservadas > 0)
            anadeAviso(QStringLiteral("Se han conservado %1 líneas facturadas del transporte.").arg(conservadas));
        // Set even when invoiced lines were kept, so the details are appended after them and do
        // not overwrite them.
        sinLineas = true;
    }
    // An original always brings its references and dates. For any other function the company's two
    // settings can keep the values already on the lines.
    const bool referencias = funcion_ == QLatin1String("ORIGINAL") || !op_->VpIgnorarRefCarga;
    const bool fechas = funcion_ == QLatin1String("ORIGINAL") || !op_->VpIgnorarFechaHoraCarga;
    int fila = 0;
    for (const auto& d : detalles) {
        // Details beyond the existing lines get lines of their own.
        const bool nueva = sinLineas || fila >= l.rowCount();
        if (nueva) {
            l.append();
        } else {
            l.moveTo(fila);
            // Updating an invoiced line is refused with an exception, which leaves the whole
            // message unmapped; undoing the lines already posted is up to the owner of the
            // transaction.
            if (facturada(l))
                throw EVelmora(QStringLiteral("La línea %1 del transporte está facturada: el mensaje no puede cambiar sus datos "
                                              "de carga y descarga.")
                                   .arg(l.asString(QStringLiteral("NUMEROLINEA"))));
            l.edit();
            ++fila;
        }
        try {
            asignaTexto(l, QStringLiteral("NOMBREEMPCARGADESCARGA"), d->LocationName);
            asignaTexto(l, QStringLiteral("DIRECCIONEMPCARGADESCARGA"), d->StreetAddress);
            asignaTexto(l, QStringLiteral("LOCALIDADEMPCARGADESCARGA"), d->City);
            // Cut to 10 characters, the same limit creaCliente applies.
            asignaTexto(l, QStringLiteral("CODPOSTALEMPCARGADESCARGA"), d->PostalCode.left(10));
            asignaTexto(l, QStringLiteral("TELEFONOEMPRESADECARGA"), d->ContactPhone);
            if (referencias) asignaTexto(l, QStringLiteral("ORDENDELCLIENTE"), d->Reference);
            if (fechas) {
                // Order matters: the requested time goes first and the actual one overrides it if
                // present. An actual time of 00:00 on the same day keeps the requested hour, by
                // the rule in asignaFecha.
                asignaFecha(l, QStringLiteral("FECHAESTIMADA"), d->DateAndTimeContracting);
                asignaFecha(l, QStringLiteral("FECHAESTIMADA"), d->DateAndTimeActual);
            }
            // Built from the line, not from the message, so a name or town missing in the message
            // still counts if the line had it. Without a name the existing concept stays.
            QString concepto = l.asString(QStringLiteral("NOMBREEMPCARGADESCARGA"));
            const QString poblacion = l.asString(QStringLiteral("LOCALIDADEMPCARGADESCARGA"));
            if (!concepto.isEmpty()) {
                if (!poblacion.isEmpty()) concepto += QStringLiteral(", ") + poblacion;
                l.setValue(QStringLiteral("CONCEPTO"), concepto);
            }
            l.post();
        } catch (...) {
            // Leaves the record set out of edit state before the error goes on, so a caller that
            // catches it can still use the lines.
            if (l.state() != db::RecordSet::State::Browse) l.cancel();
            throw;
        }
    }
}

void TValenciaportViaje::finaliza()
{
    // A trip row supplied by the caller stays unposted, so the caller can still check, complete or
    // discard it.
    if (propio_) viaje_->post();
}

void TValenciaportViaje::DUTToViaje()
{
    preparaViaje();
    avisos_.clear();
    const auto m = TValenciaportDUT::CreateXML(XML);
    // Must come before comunes(), whose customer step already asks for the message function.
    funcion_ = m->Header_Function();
    db::RecordSet& v = *viaje_;
    const Opciones& o = *op_;
    // Runs before precintos(), which looks at the movement kind this call may have just set.
    comunes(*m, QStringLiteral("DUT"));
    const bool nuevo = esNuevo();
    // Also stops the mapping when the function is not a known one.
    const bool primera = primeraEmision();

    v.setValue(QStringLiteral("PCSDOCNUM"), m->PCSDocumentNumber());
    v.setValue(QStringLiteral("VALENCIAPORTESTADO"), funcion_);
    const int naviera = buscaCodigo("NAVIERAS", "SCAC", m->OceanCarrier_SCAC());
    // A shipping line that is not found gives a notice and keeps the old one; a message without a
    // SCAC gives neither.
    if (naviera > 0) v.setValue(QStringLiteral("NAVIERA"), naviera);
    else if (naviera == -1)
        anadeAviso(QStringLiteral("No se ha encontrado una naviera con SCAC %1 (%2).").arg(m->OceanCarrier_SCAC(), m->OceanCarrier_Name()));
    asignaTexto(v, QStringLiteral("CONTAINERPROVIDERREFERENCE"), texto(*m, "ContainerProvider_DocumentReference"));
    asignaTexto(v, QStringLiteral("BOOKING"), texto(*m, "BookingNumber"));
    asignaTexto(v, QStringLiteral("BLNUMBER"), texto(*m, "BLNumber"));
    asignaTexto(v, QStringLiteral("OELOCATORCODE"), texto(*m, "Release_LocatorCode"));
    asignaTexto(v, QStringLiteral("OEBARCODE"), texto(*m, "Release_BarCode"));
    asignaTexto(v, QStringLiteral("OALOCATORCODE"), texto(*m, "Acceptance_LocatorCode"));
    asignaTexto(v, QStringLiteral("OABARCODE"), texto(*m, "Acceptance_BarCode"));
    asignaFecha(v, QStringLiteral("CLOSINGTIME"), fecha(*m, "ClosingTimeValidDate"));
    asignaTexto(v, QStringLiteral("TRANSPORTOPERATORPCSCODE"), texto(*m, "TransportOperator_PCSCode"));
    asignaTextoParentesis(v, QStringLiteral("BUQUE"), texto(*m, "LoadingVessel_VesselName"), texto(*m, "LoadingVessel_CallSign"));
    asignaTextoParentesis(v, QStringLiteral("BUQUEDESTINO"), texto(*m, "PortDestination_Name"), texto(*m, "PortDestination_UNLOCODE"));
    asignaTexto(v, QStringLiteral("NUMEROESCALA"), texto(*m, "LoadingVessel_BerthRequestNumber"));

    // One setting blocks loading data in every case, new trips included. Otherwise a new trip
    // takes it always, and an existing one only from an original or replacement when the second
    // setting allows it. The flag also governs the reference and the lines below.
    const bool carga = !o.VpIgnorarSiempreCarga && (nuevo || (primera && !o.VpIgnorarCargaDescarga));
    if (carga) asignaTexto(v, QStringLiteral("POBCARGA"), texto(*m, "Container1_LoadingUnloading1_City"));
    // Does not depend on `carga`: the loading date has its own setting and is taken even where
    // places and lines are ignored.
    if (nuevo || (primera && !o.VpIgnorarFechaHoraCarga)) {
        asignaFecha(v, QStringLiteral("FECHAESTIMADACARGA"), fecha(*m, "Container1_LoadingUnloading1_DateAndTimeContracting"));
        asignaFecha(v, QStringLiteral("FECHAESTIMADACARGA"), fecha(*m, "Container1_LoadingUnloading1_DateAndTimeActual"));
    }
    // The proposed time first, then the actual one over it when the message has it, as with the
    // loading date.
    asignaFecha(v, QStringLiteral("FECHAESTIMADAENTREGA"), fecha(*m, "Acceptance_ProposedContractingDateAndTime"));
    asignaFecha(v, QStringLiteral("FECHAESTIMADAENTREGA"), fecha(*m, "Acceptance_ActualDateAndTime"));
    contenedor(*m, nuevo || (primera && !o.VpIgnorarTipoContenedor));
    if (precintos()) {
        asignaTexto(v, QStringLiteral("PRECINTO"), texto(*m, "Release_SealValue"));
        asignaTexto(v, QStringLiteral("PRECINTOADMISION"), texto(*m, "Acceptance_SealValue"));
    }
    mercancia(*m);
    asignaTextoParentesis(v, QStringLiteral("ENTREGUESE"), texto(*m, "ReleaseCompany_Name"), texto(*m, "ReleaseCompany_PCSCode"));
    asignaTextoParentesis(v, QStringLiteral("ADMITASE"), texto(*m, "AcceptanceCompany_Name"), texto(*m, "AcceptanceCompany_PCSCode"));
    // The header reference follows the same rule as the references on the lines: an original
    // always writes it, other functions only if the setting allows.
    if (carga && (funcion_ == QLatin1String("ORIGINAL") || !o.VpIgnorarRefCarga))
        asignaTexto(v, QStringLiteral("REFERENCIACARGA"), texto(*m, "Container1_LoadingUnloading1_Reference"));
    // May throw on an invoiced line. The trip row has not been posted at that point, since
    // finaliza comes last.
    if (carga) lineas(*m);
    observaciones(*m, QStringLiteral("DUT"), m->PCSDocumentNumber());
    finaliza();
}

void TValenciaportViaje::OEToViaje()
{
    // A shorter mapping than the DUT: release data only, with no loading dates, acceptance fields
    // or lines.
    preparaViaje();
    avisos_.clear();
    const auto m = TValenciaportOE::CreateXML(XML);
    funcion_ = m->Header_Function();
    db::RecordSet& v = *viaje_;
    comunes(*m, QStringLiteral("OE"));
    primeraEmision();  // an unknown function fails here

    v.setValue(QStringLiteral("PCSDOCNUM"), texto(*m, "Release_PCSDocumentNumber"));
    v.setValue(QStringLiteral("VALENCIAPORTESTADO"), funcion_);
    asignaTexto(v, QStringLiteral("CONTAINERPROVIDERREFERENCE"), texto(*m, "ContainerProvider_DocumentReference"));
    asignaTexto(v, QStringLiteral("BOOKING"), texto(*m, "BookingNumber"));
    asignaTexto(v, QStringLiteral("BLNUMBER"), texto(*m, "BLNumber"));
    asignaTexto(v, QStringLiteral("OELOCATORCODE"), texto(*m, "Release_LocatorCode"));
    asignaTexto(v, QStringLiteral("OEBARCODE"), texto(*m, "Release_BarCode"));
    asignaFecha(v, QStringLiteral("CLOSINGTIME"), fecha(*m, "ClosingTimeValidDate"));
    asignaTexto(v, QStringLiteral("TRANSPORTOPERATORPCSCODE"), texto(*m, "TransportOperator_PCSCode"));
    asignaTextoParentesis(v, QStringLiteral("BUQUE"), texto(*m, "UnloadingVessel_VesselName"), texto(*m, "UnloadingVessel_CallSign"));
    asignaTextoParentesis(v, QStringLiteral("BUQUEDESTINO"), texto(*m, "PortDestination_Name"), texto(*m, "PortDestination_UNLOCODE"));
    asignaTexto(v, QStringLiteral("NUMEROESCALA"), texto(*m, "UnloadingVessel_BerthRequestNumber"));
    // The container type is always taken from a delivery order; the setting that protects it is
    // not consulted here.
    contenedor(*m, true);
    // Written without asking precintos(), so the release seal also follows later messages.
    asignaTexto(v, QStringLiteral("PRECINTO"), texto(*m, "Release_SealValue"));
    mercancia(*m);
    asignaTextoParentesis(v, QStringLiteral("ENTREGUESE"), texto(*m, "ReleaseCompany_Name"), texto(*m, "ReleaseCompany_PCSCode"));
    observaciones(*m, QStringLiteral("OE"), texto(*m, "Release_PCSDocumentNumber"));
    finaliza();
}

void TValenciaportViaje::OAToViaje()
{
    // The acceptance counterpart of OEToViaje. It does not touch PCSDOCNUM: the order's document
    // number appears only in the general remarks.
    preparaViaje();
    avisos_.clear();
    const auto m = TValenciaportOA::CreateXML(XML);
    funcion_ = m->Header_Function();
    db::RecordSet& v = *viaje_;
    const Opciones& o = *op_;
    comunes(*m, QStringLiteral("OA"));
    const bool nuevo = esNuevo();
    const bool primera = primeraEmision();

    v.setValue(QStringLiteral("VALENCIAPORTESTADO"), funcion_);
    asignaTexto(v, QStringLiteral("CONTAINERPROVIDERREFERENCE"), texto(*m, "ContainerProvider_DocumentReference"));
    asignaTexto(v, QStringLiteral("BOOKING"), texto(*m, "BookingNumber"));
    asignaTexto(v, QStringLiteral("BLNUMBER"), texto(*m, "BLNumber"));
    asignaTexto(v, QStringLiteral("OALOCATORCODE"), texto(*m, "Acceptance_LocatorCode"));
    asignaTexto(v, QStringLiteral("OABARCODE"), texto(*m, "Acceptance_BarCode"));
    asignaFecha(v, QStringLiteral("CLOSINGTIME"), fecha(*m, "ClosingTimeValidDate"));
    asignaTexto(v, QStringLiteral("TRANSPORTOPERATORPCSCODE"), texto(*m, "TransportOperator_PCSCode"));
    asignaTextoParentesis(v, QStringLiteral("BUQUE"), texto(*m, "UnloadingVessel_VesselName"), texto(*m, "UnloadingVessel_CallSign"));
    asignaTextoParentesis(v, QStringLiteral("BUQUEDESTINO"), texto(*m, "PortDestination_Name"), texto(*m, "PortDestination_UNLOCODE"));
    asignaTexto(v, QStringLiteral("NUMEROESCALA"), texto(*m, "UnloadingVessel_BerthRequestNumber"));
    asignaFecha(v, QStringLiteral("FECHAESTIMADAENTREGA"), fecha(*m, "Acceptance_ProposedContractingDateAndTime"));
    // Unlike in a delivery order, the type of an existing trip is protected by the setting and by
    // the message function.
    contenedor(*m, nuevo || (primera && !o.VpIgnorarTipoContenedor));
    if (precintos()) asignaTexto(v, QStringLiteral("PRECINTOADMISION"), texto(*m, "Acceptance_SealValue"));
    mercancia(*m);
    asignaTextoParentesis(v, QStringLiteral("ADMITASE"), texto(*m, "AcceptanceCompany_Name"), texto(*m, "AcceptanceCompany_PCSCode"));
    observaciones(*m, QStringLiteral("OA"), texto(*m, "Acceptance_PCSDocumentNumber"));
    finaliza();
}

void TValenciaportViaje::ACKToViaje()
{
    // An acknowledgement changes one column only, the state of the acknowledgement. funcion_ is
    // left alone and neither customer, lines nor remarks are touched.
    preparaViaje();
    avisos_.clear();
    const auto m = TValenciaportACK::CreateXML(XML);
    viaje_->setValue(QStringLiteral("VALENCIAPORTACKESTADO"), m->Header_Function());
    finaliza();
}

void TValenciaportViaje::contenedor(const TValenciaportMensaje& m, bool tipo)
{
    db::RecordSet& v = *viaje_;
    // Written even when it is 0, while an empty plate leaves the container on the trip as it was.
    v.setValue(QStringLiteral("CONTENEDORITEMNUMBER"), entero(m, "Container1_ItemNumber"));
    asignaTexto(v, QStringLiteral("CONTENEDOR"), texto(m, "Container1_PlateNumber"));
    // The item number and the plate are taken in any case; `tipo` guards only the container type.
    if (!tipo) return;
    const QString iso = texto(m, "Container1_ISOType");
    const int codigo = buscaCodigo("TIPOCONTENEDORES", "ISO", iso);
    if (codigo > 0) v.setValue(QStringLiteral("CONTENEDORTIPO"), codigo);
    else if (codigo == -1)
        anadeAviso(QStringLiteral("No se ha encontrado un tipo de contenedor con ISO %1(%2).").arg(iso, texto(m, "Container1_ISODescription")));
}

void TValenciaportViaje::mercancia(const TValenciaportMensaje& m)
{
    db::RecordSet& v = *viaje_;
    asignaTexto(v, QStringLiteral("MERCANCIADESCRIPCION"), texto(m, "Container1_Goods_Description"));
    // Packages, weight and the reefer connection overwrite the trip on each message, 0 and false
    // included; only the description is kept when the message has none.
    v.setValue(QStringLiteral("BULTOSNUM"), entero(m, "Container1_Goods_NumberOfPackages"));
    v.setValue(QStringLiteral("MERCANCIAPESO"), QVariant::fromValue(Currency::fromInt(entero(m, "Container1_Goods_GrossWeight"))));
    v.setValue(QStringLiteral("ENGANCHE"), booleano(m, "Container1_Reefer_ConnectOnTruck") ? 1 : 0);
    // The unit tells whether a temperature was given at all, since 0 is a valid one. -18.4 is
    // rounded to -18, raw -180000, and stored as -18.
    if (!texto(m, "Container1_Reefer_TemperatureUnits").isEmpty())
        v.setValue(QStringLiteral("TEMPERATURAMAXIMO"), int(importe(m, "Container1_Reefer_TemperatureValue").rounded(0).raw() / 10000));
}

bool TValenciaportViaje::precintos() const
{
    // A new trip has no seals to protect, so it always takes them.
    if (esNuevo()) return true;
    const QString movimiento = viaje_->asString(QStringLiteral("MOVIMIENTOTIPO")).trimmed();
    const bool exportacion = movimiento.compare(QLatin1String("Export"), Qt::CaseInsensitive) == 0
        || movimiento.compare(QLatin1String("ExpIVA"), Qt::CaseInsensitive) == 0;
    // Only exports are protected. An existing export trip takes seals from an original or
    // replacement when the setting is off; a trip of any other kind takes them from every message.
    return !(exportacion && (!primeraEmision() || op_->VpIgnorarPrecintoExport));
}

void TValenciaportViaje::EliminaViaje()
{
    // Detaches the trip from its messages so that none points to it any longer. The received ones
    // also go back to state 1, while the sent ones keep theirs. The trip row itself is not deleted
    // here, and the changes take effect when the caller commits.
    db::Query r(*transaccion_, QStringLiteral(
        "UPDATE VALENCIAPORTRECIBIDO SET ESTADO = 1, VIAJEEMPRESA = NULL, VIAJEANO = NULL, VIAJECODIGO = NULL "
        "WHERE VIAJEEMPRESA = :EMPRESA AND VIAJEANO = :ANO AND VIAJECODIGO = :CODIGO"));
    r.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("ANO"), AnoViaje).bind(QStringLiteral("CODIGO"), CodigoViaje).execute();
    db::Query e(*transaccion_, QStringLiteral(
        "UPDATE VALENCIAPORTENVIADO SET VIAJEEMPRESA = NULL, VIAJEANO = NULL, VIAJECODIGO = NULL "
        "WHERE VIAJEEMPRESA = :EMPRESA AND VIAJEANO = :ANO AND VIAJECODIGO = :CODIGO"));
    e.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("ANO"), AnoViaje).bind(QStringLiteral("CODIGO"), CodigoViaje).execute();
}
