/*
 * Maps a parsed Portic message onto a trip header row and its lines. A call to MensajeToViaje
 * picks the instruction or APERAK path, prepara settles which record sets are used, the fields are
 * written, and terminaPropia posts the header when the sets are the mapper's own. An instruction
 * resolves the message's tax ids and ISO code to codes through buscaCodigo and collects the
 * failures in incidencias_, which componeObservaciones later writes into the remarks, so the
 * lookups must come first. The connection has to be set before setEmpresa, and setEmpresa before a
 * mapping, because the company decides where the lookups search.
 */
#include "porttrips/PorticViaje.h"

#include <QDateTime>
#include <QList>
#include <array>
#include <vector>

#include "db/Connection.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "portmessages/PorticError.h"
#include "portmessages/PorticUtil.h"
#include "ptclink/MensajePortic.h"

using namespace PorticUtil;

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// The position gives the code: entry i answers to "C" followed by i + 1, so reordering or
// inserting entries changes what a received code means. The literals are read back as UTF-8.
const std::array<const char*, 15> kInstrucciones = {
    "[C1] Paso por el PIF",
    "[C2] Paso por el escáner",
    "[C3] Paso por pesadores",
    "[C4] Mercancías peligrosas",
    "[C5] Plataforma corta",
    "[C6] Conectar el reefer",
    "[C7] Usar camión volquete",
    "[C8] Ayudar en la carga/descarga",
    "[C9] Barrer el contenedor",
    "[C10] Facturación sin IVA",
    "[C11] Plataforma con suspensión neumática",
    "[C12] Plataforma extensible",
    "[C13] Plataforma 3 ejes (hasta 42 Tn)",
    "[C14] Plataforma 3 ejes + tractora 3 ejes (hasta 44 Tn)",
    "[C15] No conectar el reefer al camión",
};

// The party with the qualifier (a later one replaces an earlier one); all empty when none.
TPartePortic parte(const TMensajePortic& m, const QString& calificador)
{
    TPartePortic r;
    for (const TPartePortic& p : m.partes)
        if (p.calificador == calificador) r = p;
    return r;
}

// Unlike parte, this keeps each match in message order, which sets the order of the towns and of
// the new trip lines.
QList<TPartePortic> partes(const TMensajePortic& m, const QString& calificador)
{
    QList<TPartePortic> r;
    for (const TPartePortic& p : m.partes)
        if (p.calificador == calificador) r << p;
    return r;
}

// Two parties in Reus and Valls give "Reus + Valls". Without a matching party the result is empty,
// and the caller then leaves the column as it was.
QString poblaciones(const TMensajePortic& m, const QString& calificador)
{
    QStringList r;
    for (const TPartePortic& p : partes(m, calificador)) r << p.poblacion;
    return r.join(QStringLiteral(" + "));
}

// The last text with the subject wins, as in parte; an empty result makes componeObservaciones
// skip that block.
QString textoLibre(const TMensajePortic& m, const QString& tema)
{
    QString r;
    for (const TTextoPortic& t : m.textos)
        if (t.tema == tema) r = t.texto;
    return r;
}

// The transfer rendering's parties and texts the mapping reads by their qualifier must carry
// their lines while strict reading is on (the main program): the name lines of the parties CN,
// GA, SF and ST, the text lines of CLR, CHG and of a special instruction outside the table.
void compruebaLineasTraslado(const TMensajePortic& m)
{
    // Runs before the first write to the trip, so a transfer refused here leaves no half-filled
    // fields.
    if (!m.traslado() || !NodosObligatorios()) return;
    for (const TPartePortic& p : m.partes)
        if (p.sinLineas && QStringList({"CN", "GA", "SF", "ST"}).contains(p.calificador))
            throw PorticError(QStringLiteral("No se ha encontrado el grupo de nodos tred_name.and.address.line."));
    for (const TTextoPortic& t : m.textos) {
        if (!t.sinLineas) continue;
        bool fijo = false;
        // A SIN text coded C1 to C15 takes its wording from the table, so it may arrive without
        // lines of its own. CLR and CHG texts need theirs whatever their code is.
        for (size_t i = 0; i < kInstrucciones.size(); ++i) fijo = fijo || t.codigo == QStringLiteral("C%1").arg(i + 1);
        if (t.tema == QLatin1String("CLR") || t.tema == QLatin1String("CHG") || (t.tema == QLatin1String("SIN") && !fijo))
            throw PorticError(QStringLiteral("No se ha encontrado el grupo de nodos tred_free.text."));
    }
}

// Builds one block from the SIN texts in message order, each on its own line ending in CR LF.
QString instruccionesEspeciales(const TMensajePortic& m)
{
    QString lineas;
    for (const TTextoPortic& t : m.textos) {
        if (t.tema != QLatin1String("SIN")) continue;
        bool fijo = false;
        // Code "C3" matches at i = 2 and yields "[C3] Paso por pesadores"; the message's own text
        // is then ignored.
        for (size_t i = 0; i < kInstrucciones.size(); ++i)
            if (t.codigo == QStringLiteral("C%1").arg(i + 1)) {
                lineas += QString::fromUtf8(kInstrucciones[i]) + kCrLf;
                fijo = true;
            }
        // A code outside the table, or none at all, contributes the text that came with the
        // message.
        if (!fijo) lineas += t.texto + kCrLf;
    }
    // The heading is added only when there is something under it, so a message without
    // instructions gives an empty string.
    return lineas.isEmpty() ? QString() : QStringLiteral("-- INSTRUCCIONES ESPECIALES --") + kCrLf + lineas;
}

} // namespace

TPorticViaje::TPorticViaje()
{
    viaje_.setSelectSql(QStringLiteral("SELECT * FROM VIAJES WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND CODIGO = :CODIGO"));
    viaje_.setUpdateTable(QStringLiteral("VIAJES"), {QStringLiteral("EMPRESA"), QStringLiteral("ANO"), QStringLiteral("CODIGO")});
    // The parameter is called CODIGO although the column is CODVIAJE, so prepara can set the same
    // three parameters on both sets.
    lineas_.setSelectSql(QStringLiteral("SELECT * FROM VIAJESLINEAS WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND CODVIAJE = :CODIGO "
                                        "ORDER BY NUMEROLINEA"));
    // NUMEROLINEA is part of the key, so a new line needs its number before it is posted.
    lineas_.setUpdateTable(QStringLiteral("VIAJESLINEAS"), {QStringLiteral("EMPRESA"), QStringLiteral("ANO"), QStringLiteral("CODVIAJE"),
                                                            QStringLiteral("NUMEROLINEA")});
}

// Defined here because destroying propia_ needs the complete db::Transaction, which the class
// header only forward declares.
TPorticViaje::~TPorticViaje() = default;

// The caller's transaction takes precedence; the mapper's own is created at first use and then
// reused. Creating it dereferences conexion_, so either a transaction or a connection must be set
// before this is reached.
db::Transaction& TPorticViaje::transaccion()
{
    if (transaccion_) return *transaccion_;
    if (!propia_) propia_ = std::make_unique<db::Transaction>(*conexion_);
    return *propia_;
}

void TPorticViaje::setEmpresa(int empresa)
{
    empresa_ = empresa;
    clientesEmpresa_ = empresa;
    // The options and clientesEmpresa_ are reset before the early return, so a company without a
    // row, or a call without a connection, doesn't inherit the previous company's settings.
    // Setting the connection afterwards doesn't read them; setEmpresa has to be called again.
    PtIgnorarCargaDescarga = PtIgnorarPrecintoExport = PtIgnorarTipoContenedor = PtIgnorarObservTrans = PtConservarTransportista = false;
    if (!conexion_ || empresa < 0) return;
    db::Query q(transaccion(), QStringLiteral("SELECT VPIGNORARCARGADESCARGA, VPIGNORARPRECINTOEXPORT, VPIGNORARTIPOCONTENEDOR, "
                                              "VPIGNORAROBSERVTRANS, VPCONSERVARTRANSPORTISTA, CLIENTESEMPRESA FROM EMPRESAS WHERE CODIGO = :EMPRESA"));
    q.bind(QStringLiteral("EMPRESA"), empresa);
    q.execute();
    if (q.next()) {
        // The index follows the column order of the SELECT above, so both must change together.
        // NULL counts as off, and so does a number other than 1.
        auto uno = [&](int i) { return !q.field(i).isNull() && q.field(i).asInt() == 1; };
        PtIgnorarCargaDescarga = uno(0);
        PtIgnorarPrecintoExport = uno(1);
        PtIgnorarTipoContenedor = uno(2);
        PtIgnorarObservTrans = uno(3);
        PtConservarTransportista = uno(4);
        // If company 3 has CLIENTESEMPRESA 1, customers are searched in company 1, while carriers
        // and container types are still searched in company 3. NULL, zero or a negative value
        // keeps the company's own customers.
        if (!q.field(5).isNull() && q.field(5).asInt() > 0) clientesEmpresa_ = q.field(5).asInt();
    }
    q.close();
}

// The result has three meanings that the callers rely on: 0 when the message gave no value (no
// query is run), -1 when nothing matched, and otherwise the code in the first row found. Folding 0
// and -1 together would report absent elements as unknown codes.
int TPorticViaje::buscaCodigo(const QString& sql, const QString& parametro, const QString& valor, int empresa)
{
    if (valor.isEmpty()) return 0;
    db::Query q(transaccion(), sql);
    q.bind(QStringLiteral("EMPRESA"), empresa).bind(parametro, valor);
    q.execute();
    const int r = q.next() ? q.field(0).asInt() : -1;
    q.close();
    return r;
}

// An empty or unknown code gives an empty name, and anadeLineas then leaves the country column
// unset.
QString TPorticViaje::nombrePais(const QString& codigo)
{
    if (codigo.isEmpty()) return {};
    db::Query q(transaccion(), QStringLiteral("SELECT NOMBRE FROM PAISES WHERE CODIGO = :CODIGO"));
    q.bind(QStringLiteral("CODIGO"), codigo);
    q.execute();
    const QString r = q.next() ? q.field(0).asString() : QString();
    q.close();
    return r;
}

// First step of both mapping paths: it checks the preconditions, chooses the sets and clears the
// incidents of the previous mapping.
void TPorticViaje::prepara()
{
    const QString p = QStringLiteral("IFTMINE03ToViaje: ");
    if (!conexion_) throw PorticError(p + QStringLiteral("No se ha especificado conexión a la base de datos."));
    if (empresa_ == -1) throw PorticError(p + QStringLiteral("No se ha especificado la empresa activa."));
    // Both outside sets are needed; if only one is given it is ignored and the mapper opens its
    // own pair. The rest of the mapping chooses its sets by this flag.
    propios_ = !(QryViaje && QryViajeLineas);
    if (propios_) {
        // The sets are closed first because the mapper may be reused for another trip, and the
        // parameters must be in place before the query opens. Reads and writes share one
        // transaction.
        for (db::RecordSet* r : {&viaje_, &lineas_}) {
            r->close();
            r->setParam(QStringLiteral("EMPRESA"), empresa_);
            r->setParam(QStringLiteral("ANO"), AnoViaje);
            r->setParam(QStringLiteral("CODIGO"), CodigoViaje);
            r->setWriteTransaction(&transaccion());
            r->open(transaccion());
        }
        if (viaje_.isEmpty())
            throw PorticError(QStringLiteral("No existe el transporte %1/%2.").arg(AnoViaje).arg(CodigoViaje));
        // Only the mapper's own row is put in edit mode here; a row supplied by the caller must
        // already be editable.
        viaje_.edit();
    }
    incidencias_.clear();
}

void TPorticViaje::terminaPropia()
{
    // A header row supplied by the caller stays in edit mode for the caller to post. The lines are
    // different: anadeLineas posts them in either case.
    if (propios_ && viaje_.state() != db::RecordSet::State::Browse) viaje_.post();
}

void TPorticViaje::MensajeToViaje()
{
    if (XML.isEmpty()) throw PorticError(QStringLiteral("IFTMINE03ToViaje: No se ha especificado el XML del IFTMINE03."));
    MensajeToViaje(LeeMensajePortic(XML));
}

void TPorticViaje::MensajeToViaje(const TMensajePortic& mensaje)
{
    // Other message types throw before prepara runs, so no set is opened or changed for them.
    if (mensaje.esInstruccion())
        instruccionToViaje(mensaje);
    else if (mensaje.tipo == TPtTipoMensaje::APERAK)
        aperakToViaje(mensaje);
    else
        throw PorticError(QStringLiteral("MensajeToViaje: ") + mensaje.raiz + QStringLiteral(" no es un tipo de mensaje convertible en viaje."));
}

// Works in a fixed order: checks, header fields, lines, remarks, post. All three kinds of
// instruction share it, and whatever is neither an export nor a transfer is handled as an import.
void TPorticViaje::instruccionToViaje(const TMensajePortic& m)
{
    prepara();
    const bool traslado = m.traslado();
    const bool exportacion = m.tipo == TPtTipoMensaje::IFTMINE03;

    // Everything that can refuse the message is read before the trip is touched.
    compruebaLineasTraslado(m);
    // The converted function drives the handling of lines and remarks further down, while the raw
    // code is what gets stored in PORTICESTADO.
    const TPtFuncionMensaje funcion = CodigoToFuncionMensaje(m.funcion);
    std::optional<Currency> peso;
    const bool esPeso = m.medidaCodigo == QLatin1String("AET") || m.medidaCodigo == QLatin1String("AAL");
    // Rounds to whole units with ties going to the even number: 1250.5 becomes 1250 and 1251.5
    // becomes 1252. The value stays unset for transfers, without equipment, or under another
    // measure code.
    if (!traslado && m.equipos > 0 && esPeso && !m.medidaValor.isEmpty())
        peso = TextoToImporte(m.medidaValor).rounded(0, Currency::Rounding::HalfEven);

    db::RecordSet& v = propios_ ? viaje_ : *QryViaje;
    // Elements the message leaves empty go through here without touching the column, which keeps
    // what the trip already has.
    auto texto = [&](const char* campo, const QString& valor) {
        if (!valor.isEmpty()) v.setValue(QString::fromLatin1(campo), valor);
    };
    // Name "Terminal Sur" with id "B123" gives "Terminal Sur (B123)". With only one of the two,
    // that one is stored alone.
    auto nombreId = [&](const char* campo, const TPartePortic& p) {
        QString s = p.nombre;
        if (!p.id.isEmpty()) s = s.isEmpty() ? p.id : s + QStringLiteral(" (") + p.id + QLatin1Char(')');
        texto(campo, s);
    };
    // A date at or before FechaCero counts as missing. Midnight is taken as "no time given": if
    // the trip holds 08:30 on the same day, the message's 00:00 doesn't overwrite it, but another
    // day at 00:00 does replace it.
    auto fecha = [&](const char* campo, const QDateTime& d) {
        if (!d.isValid() || d <= FechaCero()) return;
        const QString c = QString::fromLatin1(campo);
        const QDateTime antes = v.value(c).toDateTime();
        if (antes.isValid() && antes.date() == d.date() && d.time() == QTime(0, 0)) return;
        v.setValue(c, d);
    };
    // Turns buscaCodigo's three results into actions: a positive code is stored, -1 adds an
    // incident, and 0 does nothing. In the last two cases the column keeps its value.
    auto codigo = [&](const char* campo, int encontrado, const QString& incidencia) {
        if (encontrado > 0) v.setValue(QString::fromLatin1(campo), encontrado);
        else if (encontrado < 0) incidencias_ += incidencia + kCrLf;
    };
    // The id may come with or without its country prefix: a customer with NIF B123 and country ES
    // is found by both "B123" and "ESB123". Carriers are matched by the bare NIF only.
    const QString sqlCliente = QStringLiteral("SELECT CODIGO FROM CLIENTES WHERE EMPRESA = :EMPRESA AND (NIF = :ID OR PAISCODIGO || NIF = :ID)");
    const QString sqlTransportista = QStringLiteral("SELECT CODIGO FROM TRANSPORTISTAS WHERE EMPRESA = :EMPRESA AND NIF = :ID");

    v.setValue(QStringLiteral("PORTICDOCNUM"), m.numeroDocumento);
    v.setValue(QStringLiteral("PORTICESTADO"), m.funcion);
    const QString& emisor = m.emisor;
    codigo("CODCLIENTE", buscaCodigo(sqlCliente, QStringLiteral("ID"), emisor, clientesEmpresa_),
           QStringLiteral("No se ha encontrado un cliente con Portic Id %1.").arg(emisor));
    const TPartePortic cn = parte(m, QStringLiteral("CN"));
    codigo("PROCEDENCIA", buscaCodigo(sqlCliente, QStringLiteral("ID"), cn.id, clientesEmpresa_),
           QStringLiteral("No se ha encontrado un cliente con Portic Id %1.").arg(cn.id));
    const TPartePortic ga = parte(m, QStringLiteral("GA"));
    // The trip's carrier is kept only when the company's option is on and the trip already has
    // one; NULL and 0 both count as none.
    const bool conserva = PtConservarTransportista && !v.isNull(QStringLiteral("CODTRANSPORTISTA"))
        && v.asInt(QStringLiteral("CODTRANSPORTISTA")) != 0;
    // The lookup runs even when the carrier is to be kept, so an unknown carrier still shows up
    // among the incidents.
    const int transportista = buscaCodigo(sqlTransportista, QStringLiteral("ID"), ga.id, empresa_);
    if (transportista > 0 && !conserva) v.setValue(QStringLiteral("CODTRANSPORTISTA"), transportista);
    else if (transportista < 0)
        incidencias_ += QStringLiteral("No se ha encontrado un transportista con Portic Id %1 (%2).").arg(ga.id, ga.nombre) + kCrLf;
    v.setValue(QStringLiteral("MOVIMIENTOTIPO"), exportacion ? QStringLiteral("Export")
                                                 : traslado ? QStringLiteral("Trasla") : QStringLiteral("Import"));
    texto("BOOKING", m.referencia(QStringLiteral("BN")));
    texto("ORDERCLIENTE", m.referencia(QStringLiteral("FF")));
    texto("OENUMBER", m.referencia(QStringLiteral("AAJ")));
    texto("OANUMBER", m.referencia(QStringLiteral("ACA")));
    texto("NUMEROESCALA", m.referencia(QStringLiteral("VON")));

    // Release (ENTREGUESE) and acceptance (ADMITASE) parties, swapped on request.
    QString qAdmitase, qEntreguese;
    if (exportacion) qAdmitase = QStringLiteral("TR"), qEntreguese = QStringLiteral("CR");
    else if (traslado) qAdmitase = QStringLiteral("ST"), qEntreguese = QStringLiteral("SF");
    else qAdmitase = QStringLiteral("CR"), qEntreguese = QStringLiteral("TR");
    // Exchanging the qualifiers, not the values, is enough, because both parties are read
    // afterwards. An export then fills ADMITASE from CR and ENTREGUESE from TR.
    if (InvertirAE) std::swap(qAdmitase, qEntreguese);
    const TPartePortic admitase = parte(m, qAdmitase);
    nombreId("ADMITASE", admitase);
    // Which address columns get filled depends on the kind of movement, not on the swap: exports
    // fill those of both parties, imports only those of ENTREGUESE, and transfers neither.
    if (exportacion) {
        texto("ADMITASEDIRECCION", admitase.calle);
        texto("ADMITASENIF", admitase.id);
        texto("ADMITASEPOBLACION", admitase.poblacion);
    }
    const TPartePortic entreguese = parte(m, qEntreguese);
    nombreId("ENTREGUESE", entreguese);
    if (!traslado) {
        texto("ENTREGUESEDIRECCION", entreguese.calle);
        texto("ENTREGUESENIF", entreguese.id);
        texto("ENTREGUESEPOBLACION", entreguese.poblacion);
    }
    // The towns come from the same qualifiers that anadeLineas uses for the lines, SF for an
    // export and ST for an import, so header and lines describe the same stops.
    if (exportacion || traslado) texto("POBCARGA", poblaciones(m, QStringLiteral("SF")));
    else texto("POBDESCARGA", poblaciones(m, QStringLiteral("ST")));
    // The loading date comes under different qualifiers in each kind of movement, and only an
    // export also fills the delivery date.
    if (exportacion) {
        fecha("FECHAESTIMADACARGA", m.fecha({QStringLiteral("133"), QStringLiteral("200")}));
        fecha("FECHAESTIMADAENTREGA", m.fecha({QStringLiteral("2"), QStringLiteral("393")}));
    } else if (traslado) {
        fecha("FECHAESTIMADACARGA", m.fecha({QStringLiteral("201")}));
    } else {
        fecha("FECHAESTIMADACARGA", m.fecha({QStringLiteral("76"), QStringLiteral("200")}));
    }
    // Without equipment in the message the container, its type and its seal are left alone, and no
    // incident is raised for the missing type.
    if (m.equipos > 0) {
        texto("CONTENEDOR", m.contenedor);
        const QString& iso = m.tipoISO;
        codigo("CONTENEDORTIPO",
               buscaCodigo(QStringLiteral("SELECT CODIGO FROM TIPOCONTENEDORES WHERE EMPRESA = :EMPRESA AND ISO = :ISO"),
                           QStringLiteral("ISO"), iso, empresa_),
               QStringLiteral("No se ha encontrado un tipo de contenedor con ISO %1.").arg(iso));
        texto("PRECINTO", m.precinto);
    }
    if (!traslado) {
        texto("MERCANCIADESCRIPCION", m.mercancia);
        bool esNumero = false;
        // The whole text has to be a number: "12" is stored, while an empty text or "12 cajas"
        // leaves BULTOSNUM unchanged.
        const int bultos = m.bultos.toInt(&esNumero);
        if (esNumero) v.setValue(QStringLiteral("BULTOSNUM"), bultos);
        // A weight exists only for the codes AET and AAL, so the second branch of the choice
        // always means AAL.
        if (peso)
            v.setValue(m.medidaCodigo == QLatin1String("AET") ? QStringLiteral("PESOCONTENEDORTOTAL") : QStringLiteral("MERCANCIAPESO"),
                       QVariant::fromValue(*peso));
    }

    // A replacement rebuilds the lines; a cancellation keeps the ones the trip has.
    db::RecordSet& lin = propios_ ? lineas_ : *QryViajeLineas;
    // The old lines go before the new ones are added, so the mapper's own numbering starts again
    // at 1.
    if (funcion == TPtFuncionMensaje::Sustitucion) {
        lin.first();
        while (!lin.isEmpty()) lin.remove();
    }
    if (funcion != TPtFuncionMensaje::Cancelacion && !traslado)
        anadeLineas(m, exportacion ? QStringLiteral("SF") : QStringLiteral("ST"));
    // Comes after the lookups because it writes incidencias_ into the remarks. Any function other
    // than an original clears the old remarks first, which stops repeated messages from piling up
    // their texts.
    componeObservaciones(m, funcion != TPtFuncionMensaje::Original);
    terminaPropia();
}

// Adds one posted line per party with the qualifier, filled with fixed tariff defaults and the
// party's address.
void TPorticViaje::anadeLineas(const TMensajePortic& m, const QString& calificador)
{
    db::RecordSet& v = propios_ ? viaje_ : *QryViaje;
    db::RecordSet& lin = propios_ ? lineas_ : *QryViajeLineas;
    for (const TPartePortic& p : partes(m, calificador)) {
        int ultima = 0;
        const int numero = lin.fieldIndex(QStringLiteral("NUMEROLINEA"));
        for (int f = 0; f < lin.rowCount(); ++f) ultima = std::max(ultima, lin.valueAt(f, numero).toInt());
        lin.append();
        // The key comes from the header row, not from AnoViaje and CodigoViaje, which need not be
        // set when the caller supplies the sets.
        lin.setValue(QStringLiteral("EMPRESA"), v.value(QStringLiteral("EMPRESA")));
        lin.setValue(QStringLiteral("ANO"), v.value(QStringLiteral("ANO")));
        lin.setValue(QStringLiteral("CODVIAJE"), v.value(QStringLiteral("CODIGO")));
        // The trips module numbers its new lines itself; the mapper's own lines follow the last.
        if (lin.isNull(QStringLiteral("NUMEROLINEA"))) lin.setValue(QStringLiteral("NUMEROLINEA"), ultima + 1);
        lin.setValue(QStringLiteral("MOSTRARENLISTADOS"), 1);
        lin.setValue(QStringLiteral("TIPOUNIDADES"), QStringLiteral("KM"));
        lin.setValue(QStringLiteral("DESCUENTO"), QVariant::fromValue(Currency()));
        lin.setValue(QStringLiteral("IMPORTE"), QVariant::fromValue(Currency()));
        lin.setValue(QStringLiteral("INCREMENTARRIESGO"), 1);
        lin.setValue(QStringLiteral("INCREMENTARCOMBUSTIBLE"), 1);
        lin.setValue(QStringLiteral("TIPOTARIFA"), QStringLiteral("Kilometraje"));
        lin.setValue(QStringLiteral("COBRARVUELTA"), 0);
        auto texto = [&](const char* campo, const QString& valor) {
            if (!valor.isEmpty()) lin.setValue(QString::fromLatin1(campo), valor);
        };
        texto("NOMBREEMPCARGADESCARGA", p.nombre);
        texto("DIRECCIONEMPCARGADESCARGA", p.calle);
        texto("LOCALIDADEMPCARGADESCARGA", p.poblacion);
        texto("CODPOSTALEMPCARGADESCARGA", p.codigoPostal);
        texto("PAISEMPCARGADESCARGA", nombrePais(p.pais));
        QString concepto;
        // The concept is built from what the row now holds: name "Almacenes Sur" and town "Reus"
        // give "Almacenes Sur, Reus".
        if (!lin.isNull(QStringLiteral("NOMBREEMPCARGADESCARGA"))) concepto = lin.asString(QStringLiteral("NOMBREEMPCARGADESCARGA"));
        if (!lin.isNull(QStringLiteral("LOCALIDADEMPCARGADESCARGA")))
            concepto += QStringLiteral(", ") + lin.asString(QStringLiteral("LOCALIDADEMPCARGADESCARGA"));
        lin.setValue(QStringLiteral("CONCEPTO"), concepto);
        lin.post();
    }
}

// Appends the message's texts to two remarks columns. The carrier's receives the CLR text and the
// special instructions; the general one receives the import note with the incidents, then CLR, CHG
// and the instructions.
void TPorticViaje::componeObservaciones(const TMensajePortic& m, bool limpiar)
{
    db::RecordSet& v = propios_ ? viaje_ : *QryViaje;
    const QString trans = QStringLiteral("OBSERVACIONESTRANSPORTISTA"), generales = QStringLiteral("OBSERVACIONESGENERALES");
    // The columns for the issuing and receiving companies are cleared too, although nothing below
    // fills them again.
    if (limpiar)
        for (const char* c : {"OBSERVACIONESTRANSPORTISTA", "OBSERVACIONESEMPRESAEMISORA", "OBSERVACIONESEMPRESARECEPTORA",
                              "OBSERVACIONESGENERALES"})
            v.setValue(QString::fromLatin1(c), QVariant());
    const QString clr = textoLibre(m, QStringLiteral("CLR"));
    const QString chg = textoLibre(m, QStringLiteral("CHG"));
    const QString sin = instruccionesEspeciales(m);
    const QString demandante = QStringLiteral("-- DEL DEMANDANTE DE TRANSPORTE --");
    auto pon = [&](const QString& campo, const QString& texto) { v.setValue(campo, texto); };
    auto actual = [&](const QString& campo) { return Recorta(v.asString(campo)); };
    // The pieces are written one at a time, so if one of them throws, those already stored remain
    // and the rest are skipped.
    try {
        if (!clr.isEmpty()) pon(trans, Recorta(v.asString(trans) + kCrLf + demandante + kCrLf + clr));
        pon(trans, actual(trans) + kCrLf + sin);
        pon(generales, actual(generales) + kCrLf + QStringLiteral("Importado desde Portic, ") + m.raiz + QLatin1Char(' ') + m.numeroDocumento
                           + QLatin1Char('.') + kCrLf + incidencias_);
        if (!clr.isEmpty()) pon(generales, Recorta(v.asString(generales) + kCrLf + demandante + kCrLf + clr));
        if (!chg.isEmpty()) pon(generales, Recorta(v.asString(generales) + kCrLf + QStringLiteral("-- CAMBIOS --") + kCrLf + chg));
        pon(generales, actual(generales) + kCrLf + sin);
    } catch (const std::exception& e) {
        const QString nota = kCrLf + kCrLf + QStringLiteral("No han cabido todas las observaciones (") + QString::fromUtf8(e.what())
            + QStringLiteral(").");
        // The note goes to the general remarks whichever column failed, and the existing text is
        // cut so that both together fit in 350 characters: a note of 100 leaves room for 250. If
        // the note alone is longer than that, the lower bound of 0 drops the old text entirely.
        pon(generales, actual(generales).left(std::max<qsizetype>(0, 350 - nota.size())) + nota);
    }
}

void TPorticViaje::aperakToViaje(const TMensajePortic& m)
{
    prepara();
    // An APERAK is read in its own shape: its header function is the acknowledgement state;
    // it carries no locator codes, bar codes or closing time.
    db::RecordSet& v = propios_ ? viaje_ : *QryViaje;
    // Kept apart from PORTICESTADO, so an acknowledgement doesn't overwrite the function of the
    // instruction stored there.
    v.setValue(QStringLiteral("PORTICACKESTADO"), m.funcion);
    terminaPropia();
}

// Works directly on the table without prepara, so the company, AnoViaje and CodigoViaje must be
// set beforehand, along with a transaction or connection. The trip row itself isn't touched, and a
// trip with no linked messages simply updates no rows.
void TPorticViaje::EliminaViaje()
{
    db::Query q(transaccion(), QStringLiteral("UPDATE PORTICRECIBIDO SET ESTADO = 1, VIAJEEMPRESA = NULL, VIAJEANO = NULL, "
                                              "VIAJECODIGO = NULL WHERE VIAJEEMPRESA = :EMPRESA AND VIAJEANO = :ANO AND "
                                              "VIAJECODIGO = :CODIGO"));
    q.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("ANO"), AnoViaje).bind(QStringLiteral("CODIGO"), CodigoViaje);
    q.execute();
}
