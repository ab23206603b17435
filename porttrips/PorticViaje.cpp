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
#include "portmessages/xmlbind/Document.h"
#include "portmessages/xmlbind/Node.h"

using namespace PorticUtil;

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString tx(pugi::xml_node n, const char* hijo) { return n ? xmlbind::Node::textOf(n.child(hijo)) : QString(); }

std::vector<pugi::xml_node> lista(pugi::xml_node padre, const QByteArray& nombre)
{
    std::vector<pugi::xml_node> r;
    if (!padre) return r;
    for (pugi::xml_node n = padre.child(nombre.constData()); n; n = n.next_sibling(nombre.constData())) r.push_back(n);
    return r;
}

// Blanks and control characters removed at both ends.
QString recorta(const QString& s)
{
    qsizetype a = 0, b = s.size();
    while (a < b && s.at(a).unicode() <= 32) ++a;
    while (b > a && s.at(b - 1).unicode() <= 32) --b;
    return s.mid(a, b - a);
}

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

} // namespace

// Readers of one transport instruction, whatever its rendering.
struct TPorticViaje::Lector {
    pugi::xml_node raiz;
    QByteArray nombre;
    bool traslado = false;

    pugi::xml_node grupo(const char* g) const { return raiz.child((nombre + '.' + g).constData()); }
    std::vector<pugi::xml_node> grupos(const char* g) const { return lista(raiz, nombre + '.' + g); }
    pugi::xml_node cabecera() const { return grupo("HEADER"); }
    pugi::xml_node bgm() const { return cabecera().child("trsd_beginning.of.message"); }

    struct Parte {
        QString id, nombre, calle, poblacion;
    };
    Parte parte(const QString& calificador) const
    {
        Parte p;
        for (pugi::xml_node g : grupos("GROUP11")) {
            const pugi::xml_node nad = g.child("trsd_name.and.address");
            if (tx(nad, "tred_party.qualifier") != calificador) continue;
            p = Parte();
            p.id = tx(nad, "tred_party.id.identification");
            if (traslado) {
                p.nombre = TextoGrupoNodos(nad.child("trcd_name.and.address"), QStringLiteral("tred_name.and.address.line"), QString());
            } else {
                p.nombre = tx(nad, "tred_name.and.address.line");
                p.calle = tx(nad, "tred_street.and.number.p.o.box");
                p.poblacion = tx(nad, "tred_city.name");
            }
        }
        return p;
    }
    QList<pugi::xml_node> partes(const QString& calificador) const
    {
        QList<pugi::xml_node> r;
        for (pugi::xml_node g : grupos("GROUP11")) {
            const pugi::xml_node nad = g.child("trsd_name.and.address");
            if (tx(nad, "tred_party.qualifier") == calificador) r << nad;
        }
        return r;
    }
    QString referencia(const QString& calificador) const
    {
        QString r;
        for (pugi::xml_node g : grupos("GROUP3")) {
            const pugi::xml_node ref = g.child("trcd_reference");
            if (tx(ref, "tred_reference.qualifier") == calificador) r = tx(ref, "tred_reference.number");
        }
        return r;
    }
    QString poblaciones(const QString& calificador) const
    {
        QStringList r;
        for (pugi::xml_node nad : partes(calificador)) r << tx(nad, "tred_city.name");
        return r.join(QStringLiteral(" + "));
    }
    QString textoLibre(pugi::xml_node ftx) const
    {
        const pugi::xml_node literal = ftx.child("trcd_text.literal");
        if (traslado) return TextoGrupoNodos(literal, QStringLiteral("tred_free.text"), QString());
        return tx(literal, "tred_free.text");
    }
    QString textoLibre(const QString& tema) const
    {
        QString r;
        for (pugi::xml_node f : lista(cabecera(), "trsd_free.text"))
            if (tx(f, "tred_text.subject.qualifier") == tema) r = textoLibre(f);
        return r;
    }
    QDateTime fechas(const QStringList& calificadores) const
    {
        QDateTime d = FechaCero();
        const pugi::xml_node g8 = grupo("GROUP8");
        for (const QString& c : calificadores) {
            const std::vector<pugi::xml_node> periodos = traslado ? std::vector<pugi::xml_node>{g8.child("trcd_date.time.period")}
                                                                  : lista(g8, "trcd_date.time.period");
            for (pugi::xml_node p : periodos)
                if (p && tx(p, "tred_date.time.period.qualifier") == c) FechaEDIToDateTime(tx(p, "tred_date.time.period"), d);
        }
        return d;
    }
    QString instruccionesEspeciales() const
    {
        QString lineas;
        for (pugi::xml_node f : lista(cabecera(), "trsd_free.text")) {
            if (tx(f, "tred_text.subject.qualifier") != QLatin1String("SIN")) continue;
            const QString codigo = tx(f, "tred_text.coded");
            bool fijo = false;
            for (size_t i = 0; i < kInstrucciones.size(); ++i)
                if (codigo == QStringLiteral("C%1").arg(i + 1)) {
                    lineas += QString::fromUtf8(kInstrucciones[i]) + kCrLf;
                    fijo = true;
                }
            if (!fijo) lineas += textoLibre(f) + kCrLf;
        }
        return lineas.isEmpty() ? QString() : QStringLiteral("-- INSTRUCCIONES ESPECIALES --") + kCrLf + lineas;
    }
};

TPorticViaje::TPorticViaje()
{
    viaje_.setSelectSql(QStringLiteral("SELECT * FROM VIAJES WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND CODIGO = :CODIGO"));
    viaje_.setUpdateTable(QStringLiteral("VIAJES"), {QStringLiteral("EMPRESA"), QStringLiteral("ANO"), QStringLiteral("CODIGO")});
    lineas_.setSelectSql(QStringLiteral("SELECT * FROM VIAJESLINEAS WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND CODVIAJE = :CODIGO "
                                        "ORDER BY NUMEROLINEA"));
    lineas_.setUpdateTable(QStringLiteral("VIAJESLINEAS"), {QStringLiteral("EMPRESA"), QStringLiteral("ANO"), QStringLiteral("CODVIAJE"),
                                                            QStringLiteral("NUMEROLINEA")});
}

TPorticViaje::~TPorticViaje() = default;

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
    PtIgnorarCargaDescarga = PtIgnorarPrecintoExport = PtIgnorarTipoContenedor = PtIgnorarObservTrans = PtConservarTransportista = false;
    if (!conexion_ || empresa < 0) return;
    db::Query q(transaccion(), QStringLiteral("SELECT VPIGNORARCARGADESCARGA, VPIGNORARPRECINTOEXPORT, VPIGNORARTIPOCONTENEDOR, "
                                              "VPIGNORAROBSERVTRANS, VPCONSERVARTRANSPORTISTA, CLIENTESEMPRESA FROM EMPRESAS WHERE CODIGO = :EMPRESA"));
    q.bind(QStringLiteral("EMPRESA"), empresa);
    q.execute();
    if (q.next()) {
        auto uno = [&](int i) { return !q.field(i).isNull() && q.field(i).asInt() == 1; };
        PtIgnorarCargaDescarga = uno(0);
        PtIgnorarPrecintoExport = uno(1);
        PtIgnorarTipoContenedor = uno(2);
        PtIgnorarObservTrans = uno(3);
        PtConservarTransportista = uno(4);
        if (!q.field(5).isNull() && q.field(5).asInt() > 0) clientesEmpresa_ = q.field(5).asInt();
    }
    q.close();
}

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

void TPorticViaje::prepara()
{
    const QString p = QStringLiteral("IFTMINE03ToViaje: ");
    if (!conexion_) throw PorticError(p + QStringLiteral("No se ha especificado conexión a la base de datos."));
    if (XML.isEmpty()) throw PorticError(p + QStringLiteral("No se ha especificado el XML del IFTMINE03."));
    if (empresa_ == -1) throw PorticError(p + QStringLiteral("No se ha especificado la empresa activa."));
    propios_ = !(QryViaje && QryViajeLineas);
    if (propios_) {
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
        viaje_.edit();
    }
    incidencias_.clear();
}

void TPorticViaje::terminaPropia()
{
    if (propios_ && viaje_.state() != db::RecordSet::State::Browse) viaje_.post();
}

void TPorticViaje::MensajeToViaje()
{
    xmlbind::Document doc;
    doc.loadText(XML);
    const QString raiz = QString::fromUtf8(doc.documentElement().name());
    switch (StringToTipoMensaje(raiz)) {
    case TPtTipoMensaje::IFTMINE03:
    case TPtTipoMensaje::IFTMIN2I05:
    case TPtTipoMensaje::IFTMINT03:
        instruccionToViaje(raiz);
        break;
    case TPtTipoMensaje::APERAK:
        aperakToViaje();
        break;
    default:
        throw PorticError(QStringLiteral("MensajeToViaje: ") + raiz + QStringLiteral(" no es un tipo de mensaje convertible en viaje."));
    }
}

void TPorticViaje::instruccionToViaje(const QString& raiz)
{
    prepara();
    xmlbind::Document doc;
    doc.loadText(XML);
    Lector l;
    l.raiz = doc.documentElement();
    l.nombre = raiz.toUtf8();
    l.traslado = raiz == QLatin1String("IFTMINT03");
    const bool exportacion = raiz == QLatin1String("IFTMINE03");

    // Everything that can refuse the message is read before the trip is touched.
    const QString docNum = tx(l.bgm(), "tred_document.message.number");
    const QString codigoFuncion = tx(l.bgm(), "tred_message.function.coded");
    const TPtFuncionMensaje funcion = CodigoToFuncionMensaje(codigoFuncion);
    const pugi::xml_node g37 = l.grupo("GROUP37");
    const pugi::xml_node g18 = l.grupo("GROUP18");
    const pugi::xml_node medidas = g37.child("trsd_measurements");
    const QString codigoMedida = tx(medidas, "tred_measurement.dimension.coded");
    std::optional<Currency> peso;
    if (!l.traslado && (codigoMedida == QLatin1String("AET") || codigoMedida == QLatin1String("AAL")))
        peso = TextoToImporte(tx(medidas, "tred_measurement.value")).rounded(0, Currency::Rounding::HalfEven);

    db::RecordSet& v = propios_ ? viaje_ : *QryViaje;
    auto texto = [&](const char* campo, const QString& valor) {
        if (!valor.isEmpty()) v.setValue(QString::fromLatin1(campo), valor);
    };
    auto nombreId = [&](const char* campo, const Lector::Parte& p) {
        QString s = p.nombre;
        if (!p.id.isEmpty()) s = s.isEmpty() ? p.id : s + QStringLiteral(" (") + p.id + QLatin1Char(')');
        texto(campo, s);
    };
    auto fecha = [&](const char* campo, const QDateTime& d) {
        if (!d.isValid() || d <= FechaCero()) return;
        const QString c = QString::fromLatin1(campo);
        const QDateTime antes = v.value(c).toDateTime();
        if (antes.isValid() && antes.date() == d.date() && d.time() == QTime(0, 0)) return;
        v.setValue(c, d);
    };
    auto codigo = [&](const char* campo, int encontrado, const QString& incidencia) {
        if (encontrado > 0) v.setValue(QString::fromLatin1(campo), encontrado);
        else if (encontrado < 0) incidencias_ += incidencia + kCrLf;
    };
    const QString sqlCliente = QStringLiteral("SELECT CODIGO FROM CLIENTES WHERE EMPRESA = :EMPRESA AND (NIF = :ID OR PAISCODIGO || NIF = :ID)");
    const QString sqlTransportista = QStringLiteral("SELECT CODIGO FROM TRANSPORTISTAS WHERE EMPRESA = :EMPRESA AND NIF = :ID");

    v.setValue(QStringLiteral("PORTICDOCNUM"), docNum);
    v.setValue(QStringLiteral("PORTICESTADO"), codigoFuncion);
    const QString emisor = tx(l.cabecera().child("anxs_interchange.header"), "anxe_sender.identification");
    codigo("CODCLIENTE", buscaCodigo(sqlCliente, QStringLiteral("ID"), emisor, clientesEmpresa_),
           QStringLiteral("No se ha encontrado un cliente con Portic Id %1.").arg(emisor));
    const Lector::Parte cn = l.parte(QStringLiteral("CN"));
    codigo("PROCEDENCIA", buscaCodigo(sqlCliente, QStringLiteral("ID"), cn.id, clientesEmpresa_),
           QStringLiteral("No se ha encontrado un cliente con Portic Id %1.").arg(cn.id));
    const Lector::Parte ga = l.parte(QStringLiteral("GA"));
    const bool conserva = PtConservarTransportista && !v.isNull(QStringLiteral("CODTRANSPORTISTA"))
        && v.asInt(QStringLiteral("CODTRANSPORTISTA")) != 0;
    const int transportista = buscaCodigo(sqlTransportista, QStringLiteral("ID"), ga.id, empresa_);
    if (transportista > 0 && !conserva) v.setValue(QStringLiteral("CODTRANSPORTISTA"), transportista);
    else if (transportista < 0)
        incidencias_ += QStringLiteral("No se ha encontrado un transportista con Portic Id %1 (%2).").arg(ga.id, ga.nombre) + kCrLf;
    v.setValue(QStringLiteral("MOVIMIENTOTIPO"), exportacion ? QStringLiteral("Export")
                                                 : l.traslado ? QStringLiteral("Trasla") : QStringLiteral("Import"));
    texto("BOOKING", l.referencia(QStringLiteral("BN")));
    texto("ORDERCLIENTE", l.referencia(QStringLiteral("FF")));
    texto("OENUMBER", l.referencia(QStringLiteral("AAJ")));
    texto("OANUMBER", l.referencia(QStringLiteral("ACA")));
    texto("NUMEROESCALA", l.referencia(QStringLiteral("VON")));

    // Release (ENTREGUESE) and acceptance (ADMITASE) parties, swapped on request.
    QString qAdmitase, qEntreguese;
    if (exportacion) qAdmitase = QStringLiteral("TR"), qEntreguese = QStringLiteral("CR");
    else if (l.traslado) qAdmitase = QStringLiteral("ST"), qEntreguese = QStringLiteral("SF");
    else qAdmitase = QStringLiteral("CR"), qEntreguese = QStringLiteral("TR");
    if (InvertirAE) std::swap(qAdmitase, qEntreguese);
    const Lector::Parte admitase = l.parte(qAdmitase);
    nombreId("ADMITASE", admitase);
    if (exportacion) {
        texto("ADMITASEDIRECCION", admitase.calle);
        texto("ADMITASENIF", admitase.id);
        texto("ADMITASEPOBLACION", admitase.poblacion);
    }
    const Lector::Parte entreguese = l.parte(qEntreguese);
    nombreId("ENTREGUESE", entreguese);
    if (!l.traslado) {
        texto("ENTREGUESEDIRECCION", entreguese.calle);
        texto("ENTREGUESENIF", entreguese.id);
        texto("ENTREGUESEPOBLACION", entreguese.poblacion);
    }
    if (exportacion || l.traslado) texto("POBCARGA", l.poblaciones(QStringLiteral("SF")));
    else texto("POBDESCARGA", l.poblaciones(QStringLiteral("ST")));
    if (exportacion) {
        fecha("FECHAESTIMADACARGA", l.fechas({QStringLiteral("133"), QStringLiteral("200")}));
        fecha("FECHAESTIMADAENTREGA", l.fechas({QStringLiteral("2"), QStringLiteral("393")}));
    } else if (l.traslado) {
        fecha("FECHAESTIMADACARGA", l.fechas({QStringLiteral("201")}));
    } else {
        fecha("FECHAESTIMADACARGA", l.fechas({QStringLiteral("76"), QStringLiteral("200")}));
    }
    if (g37) {
        const pugi::xml_node equipo = g37.child("trsd_equipment.details");
        texto("CONTENEDOR", tx(equipo, "tred_equipment.identification.number"));
        const QString iso = tx(equipo, "tred_equipment.size.and.type.identification");
        codigo("CONTENEDORTIPO",
               buscaCodigo(QStringLiteral("SELECT CODIGO FROM TIPOCONTENEDORES WHERE EMPRESA = :EMPRESA AND ISO = :ISO"),
                           QStringLiteral("ISO"), iso, empresa_),
               QStringLiteral("No se ha encontrado un tipo de contenedor con ISO %1.").arg(iso));
        texto("PRECINTO", tx(g37.child("trsd_seal.number"), "tred_seal.number"));
    }
    if (!l.traslado) {
        texto("MERCANCIADESCRIPCION", tx(g18.child("trsd_free.text").child("trcd_text.literal"), "tred_free.text"));
        bool esNumero = false;
        const int bultos = tx(g18.child("trsd_goods.item.details"), "tred_number.of.packages").toInt(&esNumero);
        if (esNumero) v.setValue(QStringLiteral("BULTOSNUM"), bultos);
        if (peso)
            v.setValue(codigoMedida == QLatin1String("AET") ? QStringLiteral("PESOCONTENEDORTOTAL") : QStringLiteral("MERCANCIAPESO"),
                       QVariant::fromValue(*peso));
    }

    // A replacement rebuilds the lines; a cancellation keeps the ones the trip has.
    db::RecordSet& lin = propios_ ? lineas_ : *QryViajeLineas;
    if (funcion == TPtFuncionMensaje::Sustitucion) {
        lin.first();
        while (!lin.isEmpty()) lin.remove();
    }
    if (funcion != TPtFuncionMensaje::Cancelacion && !l.traslado)
        anadeLineas(l, exportacion ? QStringLiteral("SF") : QStringLiteral("ST"));
    componeObservaciones(l, raiz, funcion != TPtFuncionMensaje::Original);
    terminaPropia();
}

void TPorticViaje::anadeLineas(const Lector& l, const QString& calificador)
{
    db::RecordSet& v = propios_ ? viaje_ : *QryViaje;
    db::RecordSet& lin = propios_ ? lineas_ : *QryViajeLineas;
    for (pugi::xml_node nad : l.partes(calificador)) {
        int ultima = 0;
        const int numero = lin.fieldIndex(QStringLiteral("NUMEROLINEA"));
        for (int f = 0; f < lin.rowCount(); ++f) ultima = std::max(ultima, lin.valueAt(f, numero).toInt());
        lin.append();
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
        texto("NOMBREEMPCARGADESCARGA", tx(nad, "tred_name.and.address.line"));
        texto("DIRECCIONEMPCARGADESCARGA", tx(nad, "tred_street.and.number.p.o.box"));
        texto("LOCALIDADEMPCARGADESCARGA", tx(nad, "tred_city.name"));
        texto("CODPOSTALEMPCARGADESCARGA", tx(nad, "tred_post.code"));
        texto("PAISEMPCARGADESCARGA", nombrePais(tx(nad, "tred_country.coded")));
        QString concepto;
        if (!lin.isNull(QStringLiteral("NOMBREEMPCARGADESCARGA"))) concepto = lin.asString(QStringLiteral("NOMBREEMPCARGADESCARGA"));
        if (!lin.isNull(QStringLiteral("LOCALIDADEMPCARGADESCARGA")))
            concepto += QStringLiteral(", ") + lin.asString(QStringLiteral("LOCALIDADEMPCARGADESCARGA"));
        lin.setValue(QStringLiteral("CONCEPTO"), concepto);
        lin.post();
    }
}

void TPorticViaje::componeObservaciones(const Lector& l, const QString& raiz, bool limpiar)
{
    db::RecordSet& v = propios_ ? viaje_ : *QryViaje;
    const QString trans = QStringLiteral("OBSERVACIONESTRANSPORTISTA"), generales = QStringLiteral("OBSERVACIONESGENERALES");
    if (limpiar)
        for (const char* c : {"OBSERVACIONESTRANSPORTISTA", "OBSERVACIONESEMPRESAEMISORA", "OBSERVACIONESEMPRESARECEPTORA",
                              "OBSERVACIONESGENERALES"})
            v.setValue(QString::fromLatin1(c), QVariant());
    const QString clr = l.textoLibre(QStringLiteral("CLR"));
    const QString chg = l.textoLibre(QStringLiteral("CHG"));
    const QString sin = l.instruccionesEspeciales();
    const QString docNum = tx(l.bgm(), "tred_document.message.number");
    const QString demandante = QStringLiteral("-- DEL DEMANDANTE DE TRANSPORTE --");
    auto pon = [&](const QString& campo, const QString& texto) { v.setValue(campo, texto); };
    auto actual = [&](const QString& campo) { return recorta(v.asString(campo)); };
    try {
        if (!clr.isEmpty()) pon(trans, recorta(v.asString(trans) + kCrLf + demandante + kCrLf + clr));
        pon(trans, actual(trans) + kCrLf + sin);
        pon(generales, actual(generales) + kCrLf + QStringLiteral("Importado desde Portic, ") + raiz + QLatin1Char(' ') + docNum
                           + QLatin1Char('.') + kCrLf + incidencias_);
        if (!clr.isEmpty()) pon(generales, recorta(v.asString(generales) + kCrLf + demandante + kCrLf + clr));
        if (!chg.isEmpty()) pon(generales, recorta(v.asString(generales) + kCrLf + QStringLiteral("-- CAMBIOS --") + kCrLf + chg));
        pon(generales, actual(generales) + kCrLf + sin);
    } catch (const std::exception& e) {
        const QString nota = kCrLf + kCrLf + QStringLiteral("No han cabido todas las observaciones (") + QString::fromUtf8(e.what())
            + QStringLiteral(").");
        pon(generales, actual(generales).left(std::max<qsizetype>(0, 350 - nota.size())) + nota);
    }
}

void TPorticViaje::aperakToViaje()
{
    prepara();
    // An APERAK is read in its own shape: its header function is the acknowledgement state;
    // it carries no locator codes, bar codes or closing time.
    xmlbind::Document doc;
    doc.loadText(XML);
    const QString funcion = tx(doc.documentElement().child("doc_header"), "function");
    db::RecordSet& v = propios_ ? viaje_ : *QryViaje;
    v.setValue(QStringLiteral("PORTICACKESTADO"), funcion);
    terminaPropia();
}

void TPorticViaje::EliminaViaje()
{
    db::Query q(transaccion(), QStringLiteral("UPDATE PORTICRECIBIDO SET ESTADO = 1, VIAJEEMPRESA = NULL, VIAJEANO = NULL, "
                                              "VIAJECODIGO = NULL WHERE VIAJEEMPRESA = :EMPRESA AND VIAJEANO = :ANO AND "
                                              "VIAJECODIGO = :CODIGO"));
    q.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("ANO"), AnoViaje).bind(QStringLiteral("CODIGO"), CodigoViaje);
    q.execute();
}
