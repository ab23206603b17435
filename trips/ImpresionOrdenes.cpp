/*
 * Prints, previews, exports or e-mails the transport orders of a list of trips, with their
 * Valenciaport documents when asked. Callers queue trips with AnadirViaje and then call Imprimir,
 * which loads each trip into the record sets of dm_, binds them to impresora_ and adds the report
 * files there before Print. Both objects are shared by the methods, so loading the next trip or
 * carrier replaces the data of the previous one. E-mail sends one message per trip and carrier,
 * while the other destinations gather the whole list into one output. Trips are marked in VIAJES
 * after the output, in separate transactions.
 */
#include "trips/ImpresionOrdenes.h"

#include <QDir>

#include "base/Excepciones.h"
#include "base/UtilidadesTextos.h"
#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "output/Documentos.h"
#include "output/UtilidadesInformes.h"
#include "portmessages/ValenciaportDUT.h"
#include "portmessages/ValenciaportOA.h"
#include "portmessages/ValenciaportOE.h"
#include "trips/DModViajes.h"
#include "xml/XmlError.h"
#include "base/Reloj.h"

namespace {

QString c(const char* s) { return QString::fromLatin1(s); }

// Null, invalid and non-numeric values become 0, which the methods below read as "no code given".
int entero(const QVariant& v) { return v.isNull() || !v.isValid() ? 0 : v.toInt(); }

} // namespace

TViajesImpresion::TViajesImpresion(TContextoSesion& sesion) : sesion_(&sesion), dm_(std::make_unique<TDMViajes>(sesion))
{
    impresora_.Title = QStringLiteral("Velmora");
}

// Deleting dm_ through its unique_ptr needs the complete TDMViajes type, which this file includes.
TViajesImpresion::~TViajesImpresion() = default;

// Queues a copy of the trip. The valenciaport argument overrides the flag inside the copy, and a
// company of 0 is replaced by the session's.
void TViajesImpresion::AnadirViaje(const TIdViaje& viaje, bool valenciaport)
{
    TIdViaje v = viaje;
    v.Valenciaport = valenciaport;
    if (v.Empresa == 0) v.Empresa = sesion_->EmpresaCodigo();
    viajes_ << v;
}

// True as soon as one queued trip is flagged, which makes Imprimir treat the whole list carrier by
// carrier. An empty list gives false without touching the database.
bool TViajesImpresion::TieneVariosTransportistas() const
{
    if (viajes_.isEmpty()) return false;
    db::Transaction t(sesion_->Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
    db::Query q(t, c("SELECT TRANSPORTISTASVARIOS FROM VIAJES WHERE EMPRESA = :E AND ANO = :A AND CODIGO = :C"));
    bool varios = false;
    for (const TIdViaje& v : viajes_) {
        q.bind(c("E"), sesion_->EmpresaCodigo()).bind(c("A"), v.Ano).bind(c("C"), v.Numero);
        q.execute();
        // A missing trip or a null flag counts as a single carrier.
        varios = q.next() && !q.field(0).isNull() && q.field(0).asInt() == 1;
        q.close();
        if (varios) break;
    }
    t.commit();
    return varios;
}

// Finds the address for an order from the company's setting: 2 takes the carrier's main contact, 3
// the driver, and other values try the carrier first and then the driver. Settings 2 and 3 have no
// fallback, so the result may be empty. Without a carrier the result is empty even when a driver
// is given.
QString TViajesImpresion::CorreoDestinatarioOrden(const QVariant& transportista, const QVariant& conductor) const
{
    const int t = entero(transportista), d = entero(conductor);
    if (t == 0) return QString();
    db::Transaction tr(sesion_->Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
    auto correo = [&](const QString& sql, int codigo) {
        if (codigo == 0) return QString();
        db::Query q(tr, sql);
        q.bind(c("E"), sesion_->EmpresaCodigo()).bind(c("C"), codigo);
        q.execute();
        const QString r = q.next() ? q.field(0).asString().trimmed() : QString();
        q.close();
        return r;
    };
    // The inner join on CONTACTOPRINCIPAL yields no row for a carrier without a main contact, and
    // the address is then empty.
    const QString sqlTransportista = c(
        "SELECT C.EMAIL FROM TRANSPORTISTAS T JOIN TRANSPORTISTASCONTACTOS C ON C.EMPRESA = T.EMPRESA AND C.TRANSPORTISTA = T.CODIGO "
        "AND C.CODIGO = T.CONTACTOPRINCIPAL WHERE T.EMPRESA = :E AND T.CODIGO = :C");
    const QString sqlConductor = c("SELECT EMAIL FROM CONDUCTORES WHERE EMPRESA = :E AND CODIGO = :C");
    QString r;
    switch (sesion_->Empresa().EmpresaEnvioOrdenesDestinatario) {
    case 2: r = correo(sqlTransportista, t); break;
    case 3: r = correo(sqlConductor, d); break;
    default:
        // The company's own carrier skips its contact and goes straight to the driver. If the own
        // carrier is 1, an order for carrier 12 tries that carrier's contact first, while one for
        // carrier 1 looks at the driver alone.
        if (t != sesion_->Empresa().EmpresaTransportistaPropietario) {
            r = correo(sqlTransportista, t);
            if (r.isEmpty()) r = correo(sqlConductor, d);
        } else {
            r = correo(sqlConductor, d);
        }
    }
    tr.commit();
    return r;
}

// Returns the active report models in the order of the codes asked for. Codes that are missing or
// deactivated are left out silently, so the list can be shorter than codigos or empty.
QList<TViajesImpresion::Modelo> TViajesImpresion::modelos(const QList<int>& codigos) const
{
    QList<Modelo> r;
    db::Transaction t(sesion_->Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
    db::Query q(t, c("SELECT RUTA, COPIAS FROM INFORMESIMPRESION WHERE EMPRESA = :E AND CODIGO = :C AND COALESCE(DESACTIVADO, 0) = 0"));
    for (int codigo : codigos) {
        q.bind(c("E"), sesion_->EmpresaCodigo()).bind(c("C"), codigo);
        q.execute();
        // A null COPIAS means one copy, but a stored 0 stays 0 and the model then lays out
        // nothing.
        if (q.next()) r << Modelo{q.field(0).asString().trimmed(), q.field(1).isNull() ? 1 : int(q.field(1).asInt())};
        q.close();
    }
    t.commit();
    return r;
}

void TViajesImpresion::preparaDatos(const TIdViaje& v, const QVariant& transportista)
{
    dm_->AbreImpresion(v.Ano, v.Numero, entero(transportista));
}

// Lists the carriers of a trip from the module. A trip without any returns one null entry, so the
// loops in Imprimir still run once and produce its order.
QList<QVariant> TViajesImpresion::transportistasDe(const TIdViaje& v)
{
    dm_->AbreTransportistasImpresion(v.Ano, v.Numero);
    QList<QVariant> r;
    db::RecordSet& t = dm_->ViajeImprimirTrans();
    for (int i = 0; i < t.rowCount(); ++i) r << t.valueAt(i, t.fieldIndex(c("CODIGO")));
    t.close();
    if (r.isEmpty()) r << QVariant();
    return r;
}

// Adds the trip's stored documents to the message, when the company's setting is 2 or 3. It
// appends to the current lists, so Imprimir clears them before each message.
void TViajesImpresion::adjuntos(const TIdViaje& v, const QVariant& transportista)
{
    const TAjustesEmpresa& e = sesion_->Empresa();
    if (e.AutoAdjuntarDocsTransportista != 2 && e.AutoAdjuntarDocsTransportista != 3) return;
    const bool propio = entero(transportista) != 0 && entero(transportista) == e.EmpresaTransportistaPropietario;
    const int clientesEmpresa = e.EmpresaClientesEmpresa > 0 ? e.EmpresaClientesEmpresa : sesion_->EmpresaCodigo();
    TDMDocumentos documentos(sesion_->Conexion(), sesion_->EmpresaCodigo(), clientesEmpresa, e);
    QStringList ficheros, nombres;
    // The two flags after the table name are opposites: one is set for outside carriers and the
    // other for the company's own. An order with no carrier counts as outside.
    documentos.ObtenerListaDocumentos(ficheros, &nombres, QString::number(sesion_->EmpresaCodigo()), QString::number(v.Ano),
                                      QString::number(v.Numero), QString(), c("viajes"), !propio, propio, false, false);
    for (int i = 0; i < ficheros.size(); ++i) {
        // Attachments and AttachmentsFileNames are matched by position. Skipping a repeated file
        // before either append keeps them aligned, and value(i) supplies an empty name if the list
        // of names is shorter.
        if (impresora_.Attachments.contains(ficheros[i])) continue;
        impresora_.Attachments << ficheros[i];
        impresora_.AttachmentsFileNames << nombres.value(i);
    }
}

// Sets the subject, the PDF name and the source key (table, company, year, number) for one trip.
// Must run before Print, which would otherwise work with the values of the trip before.
void TViajesImpresion::nombres(const TIdViaje& v)
{
    impresora_.EmailSubject = QStringLiteral("Orden transporte %1-%2").arg(v.Ano).arg(v.Numero);
    impresora_.SetExportFilename(QStringLiteral("Transporte %1 %2-%3.pdf").arg(sesion_->Empresa().EmpresaAbreviatura).arg(v.Ano).arg(v.Numero));
    impresora_.TablaOrigen = c("viajes");
    impresora_.TablaPk1 = QString::number(sesion_->EmpresaCodigo());
    impresora_.TablaPk2 = QString::number(v.Ano);
    impresora_.TablaPk3 = QString::number(v.Numero);
}

// Adds one to the trip's print counter in its own transaction; COALESCE lets a null counter start
// from 0.
void TViajesImpresion::ApuntarImpresion(const TIdViaje& v)
{
    db::Transaction t(sesion_->Conexion());
    db::Query q(t, c("UPDATE VIAJES SET ALBARANIMPRIMIDO = COALESCE(ALBARANIMPRIMIDO, 0) + 1 WHERE EMPRESA = :E AND ANO = :A AND CODIGO = :C"));
    q.bind(c("E"), sesion_->EmpresaCodigo()).bind(c("A"), v.Ano).bind(c("C"), v.Numero);
    q.execute();
    t.commit();
}

void TViajesImpresion::ApuntarEnvioEmail(const TIdViaje& v)
{
    db::Transaction t(sesion_->Conexion());
    db::Query q(t, c("UPDATE VIAJES SET FECHAENVIOEMAIL = :AHORA WHERE EMPRESA = :E AND ANO = :A AND CODIGO = :C"));
    q.bind(c("E"), sesion_->EmpresaCodigo()).bind(c("A"), v.Ano).bind(c("C"), v.Numero).bind(c("AHORA"), reloj::ahora());
    q.execute();
    t.commit();
}

// Binds the record sets under the names Viaje, Tramos and CargaDescarga. The printer gets pointers
// to sets owned by dm_, so dm_ must outlive their use.
void TViajesImpresion::datosOrden()
{
    impresora_.SetDataset(c("Viaje"), &dm_->ViajeImprimir());
    impresora_.SetDataset(c("Tramos"), &dm_->ViajeImprimirLineas());
    impresora_.SetDataset(c("CargaDescarga"), &dm_->ViajeLineasCargaDescarga());
}

// Lays out one Valenciaport document for a trip from its stored XML message: find the trip's
// document number, load the message, identify its type by the root element, parse it into vpDUT_
// and add the report copies. False means nothing was laid out; the reason is shown to the user
// just in preview, so other destinations skip the document quietly. Bad XML or an unexpected
// message type throws EVelmora.
bool TViajesImpresion::ImprimirValenciaport(int empresa, int ano, int codigo, TVpDocumentoImpreso documento,
                                            TVelOutputPrinter destino, QString& nombreFichero)
{
    Q_UNUSED(nombreFichero);
    const bool avisar = destino == outPrinterPreview;
    auto aviso = [avisar](const QString& texto) {
        if (avisar) MensajeAviso(texto, true);
        return false;
    };
    db::RecordSet& viaje = dm_->VpImpViaje();
    db::RecordSet& xml = dm_->VpImpXML();
    // Closes the three sets on every way out, including the early returns and exceptions.
    struct Cierra {
        db::RecordSet *a, *b, *c;
        ~Cierra() { a->close(); b->close(); c->close(); }
    } cierra{&viaje, &xml, &vpDUT_};

    dm_->AbreVpImpViaje(empresa, ano, codigo);
    const QString pcs = viaje.isEmpty() ? QString() : viaje.asString(c("PCSDOCNUM")).trimmed();
    if (pcs.isEmpty()) return aviso(QStringLiteral("El transporte seleccionado no está relacionado con Valenciaport."));
    const int item = viaje.isNull(c("CONTENEDORITEMNUMBER")) ? 0 : int(viaje.asInt(c("CONTENEDORITEMNUMBER")));
    const QString sinMensaje = QStringLiteral("El transporte seleccionado ya no tiene disponible la impresión de documentos Valenciaport.");
    const QStringList tipos{ValenciaportUtil::TipoMensajeToString(vpDUT), ValenciaportUtil::TipoMensajeToString(vpOE), ValenciaportUtil::TipoMensajeToString(vpOA)};
    dm_->AbreVpImpXML(pcs, item, tipos);
    QString texto = xml.isEmpty() ? QString() : xml.asString(c("XML"));
    if (texto.trimmed().isEmpty()) return aviso(sinMensaje);

    const QString noEsperado = QStringLiteral("Tipo de mensaje no esperado al procesar la impresión");
    try {
        TValenciaportMensaje cabecera;
        cabecera.CargaXML(texto);
        int tipo = -1;
        // An unknown root name leaves tipo at -1 instead of ending here. Transport instructions
        // then answer with the notice below, and other documents reach the default case and its
        // clearer error.
        try {
            tipo = ValenciaportUtil::StringToTipoMensaje(cabecera.NombreRaiz());
        } catch (const XmlError&) {
        }
        if (documento == vpdIT && tipo != vpDUT)
            return aviso(QStringLiteral("No se puede imprimir las instrucciones de transporte, al no provenir de un DUT."));
        if (documento == vpdOA && tipo == vpOE) {
            // The admission order of a release order: the one it names, else the newest received for the trip.
            QString numero = TValenciaportOE::CreateXML(texto)->AcceptanceOrderDocumentNumber().trimmed();
            if (numero.isEmpty()) numero = dm_->VpUltPCSDocNum(ano, codigo, ValenciaportUtil::TipoMensajeToString(vpOA)).trimmed();
            if (numero.isEmpty()) return aviso(sinMensaje);
            // This reopens the set behind xml with the admission order, so the text must be read
            // again and tipo changed to match; otherwise the release order would be parsed and
            // printed.
            dm_->AbreVpImpXML(numero, item, {ValenciaportUtil::TipoMensajeToString(vpOA)});
            texto = xml.isEmpty() ? QString() : xml.asString(c("XML"));
            if (texto.trimmed().isEmpty()) return aviso(sinMensaje);
            tipo = vpOA;
        }
        std::unique_ptr<TValenciaportMensaje> mensaje;
        switch (tipo) {
        case vpDUT: mensaje = TValenciaportDUT::CreateXML(texto); break;
        case vpOE: mensaje = TValenciaportOE::CreateXML(texto); break;
        case vpOA: mensaje = TValenciaportOA::CreateXML(texto); break;
        default: throw EVelmora(noEsperado);
        }
        LlenaDatosMensajeValenciaport(vpDUT_, *mensaje);

        db::Connection& conexion = sesion_->Conexion();
        const int clase = TipoInformeValenciaport(documento);
        const QString ruta = RutaInformeImpresion(conexion, sesion_->EmpresaCodigo(), clase).trimmed();
        // No configured report path means 0 copies, so the function returns false and the document
        // is treated as absent.
        const int copias = ruta.isEmpty() ? 0 : CopiasInformeImpresion(conexion, sesion_->EmpresaCodigo(), clase);
        impresora_.ClearReportParams();
        impresora_.SetDataset(c("DUT"), &vpDUT_);
        impresora_.SetDataset(c("Viaje"), &viaje);
        for (int i = 0; i < copias; ++i) {
            impresora_.SetReportParam(c("EMPRESA"), empresa);
            impresora_.SetReportParam(c("ANO"), ano);
            impresora_.SetReportParam(c("CODIGO"), codigo);
            impresora_.SetReportParam(c("EsDUT"), tipo == vpDUT);
            impresora_.SetReportFile(ruta);
        }
        return copias > 0;
    } catch (const XmlError& e) {
        // XML errors from loading or parsing leave as EVelmora with the same message, so callers
        // handle one exception type.
        throw EVelmora(e.mensaje());
    }
}

// Tries the documents enabled in the company's settings and tells whether at least one was laid
// out. The call stands left of || on purpose: the other way round, the first success would skip
// the remaining documents.
bool TViajesImpresion::documentosValenciaport(const TIdViaje& v, TVelOutputPrinter destino)
{
    const TAjustesEmpresa& e = sesion_->Empresa();
    bool alguno = false;
    QString fichero;
    const int empresa = v.Empresa ? v.Empresa : sesion_->EmpresaCodigo();
    if (e.EmpresaVpImprimirIT) alguno = ImprimirValenciaport(empresa, v.Ano, v.Numero, vpdIT, destino, fichero) || alguno;
    if (e.EmpresaVpImprimirOE) alguno = ImprimirValenciaport(empresa, v.Ano, v.Numero, vpdOE, destino, fichero) || alguno;
    if (e.EmpresaVpImprimirOA) alguno = ImprimirValenciaport(empresa, v.Ano, v.Numero, vpdOA, destino, fichero) || alguno;
    return alguno;
}

// Runs the whole job for the queued trips. It resets the result flags, prepares the printer, and
// then either sends separate messages and returns, or lays out the full list and prints it once.
// No codes at all is an error, but codes whose models are all deactivated are not: port documents
// can still go out on their own.
void TViajesImpresion::Imprimir(const QList<int>& codigos, TVelOutputPrinter destino, bool impValenciaport)
{
    Imprimido = false;
    EmailEnviado = false;
    if (codigos.isEmpty())
        throw EVelmora(QStringLiteral("No existe ningun formato definido. Configúrelo en los parámetros de la empresa."));
    const QList<Modelo> plantillas = modelos(codigos);
    const TAjustesEmpresa& e = sesion_->Empresa();

    impresora_.OutputPrinter = destino;
    impresora_.MultipleReport = true;
    impresora_.ZoomFactor = e.UsuarioZoomFactor;
    impresora_.EmailConfig = destino == outEmail ? e.EmailConfigTraficoAutomatico : e.EmailConfigTrafico;
    impresora_.EmailBody = ComponeCuerpoCorreoTexto(QString(), impresora_.EmailConfig.EmailFirma, impresora_.EmailConfig.EmailHTML)
                               .join(QStringLiteral("\r\n"));
    impresora_.EmailSystem = emailSystemFromTipoEnvio(e.EmailConfigGeneral.EmailTipoEnvio);
    // A folder set beforehand is respected; the defaults fill in just an empty one.
    if (impresora_.ExportFilepath.isEmpty())
        impresora_.ExportFilepath = e.RDPRutaInicialGestor.isEmpty() ? QDir::tempPath() : e.RDPRutaInicialGestor;
    impresora_.SetConnection(&sesion_->Conexion());

    const bool porTransportista = TieneVariosTransportistas();
    // Lays out the models for one trip and carrier; false when no copy was asked for.
    auto anade = [&](const TIdViaje& v, const QVariant& transportista) {
        preparaDatos(v, transportista);
        datosOrden();
        impresora_.SetReportParam(c("EMPRESA"), sesion_->EmpresaCodigo());
        impresora_.SetReportParam(c("ANO"), v.Ano);
        impresora_.SetReportParam(c("CODIGO"), v.Numero);
        bool alguna = false;
        // Each copy is a separate report file entry: models with 2 and 1 copies add three, and
        // with 0 copies everywhere the result is false.
        for (const Modelo& m : plantillas)
            for (int i = 0; i < m.copias; ++i) {
                impresora_.SetReportFile(m.ruta);
                alguna = true;
            }
        return alguna;
    };
    auto carriersOf = [&](const TIdViaje& v) {
        // In single-carrier mode the carrier is the one given with the trip, possibly null.
        return porTransportista ? transportistasDe(v) : QList<QVariant>{v.Transportista};
    };
    // The port documents need both the caller's request and the trip's own flag;
    // documentosValenciaport is not called otherwise.
    auto puerto = [&](const TIdViaje& v) { return impValenciaport && v.Valenciaport && documentosValenciaport(v, destino); };

    if (destino == outEmail) {
        // One message per trip and carrier, each to its own address; a trip is marked once all
        // of its messages have gone.
        for (const TIdViaje& v : viajes_) {
            bool alguno = false, todos = true;
            for (const QVariant& t : carriersOf(v)) {
                impresora_.Attachments.clear();
                impresora_.AttachmentsFileNames.clear();
                // The trip's port documents go with each of its orders.
                const bool orden = anade(v, t);
                if (!puerto(v) && !orden) continue;
                db::RecordSet& datos = dm_->ViajeImprimir();
                const QString contacto = datos.isEmpty() ? QString() : datos.asString(c("TRANSCONTACTOEMAIL")).trimmed();
                const QVariant transportista = datos.isEmpty() ? t : datos.value(c("IMPTRANSPORTISTA"));
                const QVariant conductor = datos.isEmpty() ? v.Conductor : datos.value(c("IMPCONDUCTOR"));
                const bool propio = entero(transportista) != 0 && entero(transportista) == e.EmpresaTransportistaPropietario;
                // The trip's contact address belongs to the carrier stored on the trip, so it is
                // valid for that carrier or when none was named.
                const bool delViaje = t.isNull() || entero(t) == int(datos.asInt(c("CODTRANSPORTISTA")));
                // With trip carrier 12 and a contact address, the message for 12 uses it, while
                // one for carrier 15 goes through CorreoDestinatarioOrden. So does the company's
                // own carrier in a list with several carriers, and an empty contact.
                QString para = delViaje && !contacto.isEmpty() && !(porTransportista && propio) ? contacto : QString();
                if (para.isEmpty()) para = CorreoDestinatarioOrden(transportista, conductor);
                impresora_.EmailTo = para;
                adjuntos(v, transportista);
                nombres(v);
                impresora_.Print();
                // A message the clerk did not send leaves the trip unmarked.
                if (impresora_.Enviado()) {
                    alguno = true;
                    EmailEnviado = true;
                } else {
                    todos = false;
                }
            }
            if (alguno && todos) ApuntarEnvioEmail(v);
        }
        return;
    }

    bool alguna = false;
    for (const TIdViaje& v : viajes_) {
        // The layout call precedes || so that later trips are still added after one has succeeded.
        for (const QVariant& t : carriersOf(v)) alguna = anade(v, t) || alguna;
        alguna = puerto(v) || alguna;
    }
    // With nothing laid out there is no Print and no mark, and Imprimido stays false.
    if (!alguna) return;
    if (viajes_.size() == 1) {
        nombres(viajes_.first());
    } else {
        impresora_.EmailSubject = QStringLiteral("Órdenes transporte %1").arg(e.EmpresaAbreviatura);
        impresora_.SetExportFilename(QStringLiteral("Transportes %1.pdf").arg(e.EmpresaAbreviatura));
    }
    impresora_.Print();
    // Preview counts as printed just like the direct printer; other destinations, such as a file
    // export, leave the print counters alone.
    Imprimido = destino == outPrinterPreview || destino == outDirectPrinter;
    for (const TIdViaje& v : viajes_) {
        if (Imprimido) ApuntarImpresion(v);
        if (EmailEnviado) ApuntarEnvioEmail(v);
    }
}
