// Trip copies: the trip row and its lines are copied by insert-from-select statements; a
// private instance of the module adjusts the copy afterwards when references or prices change.
#include "trips/CopiaViaje.h"

#include <QHash>
#include <QSet>

#include "base/Excepciones.h"
#include "base/UtilidadesFormato.h"
#include "core/ContextoSesion.h"
#include "core/DModPrincipal.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "db/RenumberingInsert.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "trips/DModViajes.h"
#include "base/Reloj.h"

namespace {

// Guards the dates taken from the source row and from the options. An invalid value fails first; a
// valid one needs a year of 1901 or later, so 31/12/1900 counts as empty and 01/01/1901 as a date.
bool fechaValida(const QDateTime& f)
{
    return f.isValid() && f.date().year() > 1900;
}

// Zero or a negative code means nothing was chosen. It goes to the database as NULL, so the copy
// holds no code at all instead of a reference to a record 0.
QVariant enteroONulo(int v)
{
    return v > 0 ? QVariant(v) : QVariant();
}

// Stored (not computed) columns of a table, in their order.
QStringList columnasTabla(db::Transaction& t, const QString& tabla)
{
    // Reads the column list from Firebird's own catalogue. Its names are padded with blanks, hence
    // the TRIM, and computed columns are left out because an INSERT that names one is refused.
    db::Query q(t, QStringLiteral(
        "SELECT TRIM(RF.RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
        "WHERE RF.RDB$RELATION_NAME = :T AND F.RDB$COMPUTED_BLR IS NULL ORDER BY RF.RDB$FIELD_POSITION"));
    // The catalogue keeps unquoted names in capitals, so the table must be passed in capitals; any
    // other spelling gives an empty list.
    q.bind(QStringLiteral("T"), tabla);
    q.execute();
    QStringList c;
    while (q.next()) c << q.field(0).asString();
    q.close();
    return c;
}

// INSERT INTO tabla (columns) SELECT expressions FROM tabla WHERE condition: every stored
// column copied as it is, but those replaced (column -> expression) and those left out.
QString insercionCopia(const QStringList& columnas, const QString& tabla, const QHash<QString, QString>& reemplazos,
                       const QSet<QString>& omitidas, const QString& condicion)
{
    // Both lists grow in the same pass, so the expression at each position belongs to the column
    // at that position.
    QStringList destino, origen;
    for (const QString& c : columnas) {
        // Leaving out wins over replacing: a column present in both sets is not written and takes
        // its database default.
        if (omitidas.contains(c)) continue;
        destino << c;
        origen << reemplazos.value(c, QStringLiteral("S.") + c);
    }
    // With columns A, B and C, B replaced by NULL and C left out, the result is INSERT INTO T (A,
    // B) SELECT S.A, NULL FROM T S WHERE and the condition. Conditions must therefore use the
    // alias S for the source row.
    return QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %1 S WHERE %4")
        .arg(tabla, destino.join(QStringLiteral(", ")), origen.join(QStringLiteral(", ")), condicion);
}

// The placeholder takes 0 for trucks and 1 for trailers. The inner join drops vehicles whose type
// is not in TIPOVEHICULO. When the carrier is the company's own one, the vehicles of its
// collaborating carriers are listed too. A NULL carrier matches nothing, so the list is then
// empty.
const QString kSqlVehiculosCopia = QStringLiteral(
    "SELECT V.CODIGO, V.MATRICULA, V.PESOTARA, V.TIPO FROM VEHICULOS V "
    "JOIN TIPOVEHICULO TV ON TV.NOMBRE = V.TIPO AND TV.REMOLQUE = %1 "
    "WHERE V.EMPRESA = :EMPRESA AND (V.FECHAVENTA IS NULL OR V.FECHAVENTA > CAST(:AHORA AS TIMESTAMP)) "
    "AND (V.CODTRANSPORTISTA = :TRANSPORTISTA OR (:TRANSPORTISTA = (SELECT E.TRANSPORTISTAPROPIO FROM EMPRESAS E "
    "WHERE E.CODIGO = :EMPRESA) AND V.CODTRANSPORTISTA IN (SELECT T.CODIGO FROM TRANSPORTISTAS T "
    "WHERE T.EMPRESA = :EMPRESA AND T.COLABORADOR = 1))) ORDER BY V.MATRICULA, V.CODIGO");

} // namespace

// ---------------------------------------------------------------- pick lists of the window

TListasCopiaViaje::TListasCopiaViaje(TContextoSesion& sesion) : sesion_(&sesion)
{
    // The constructor only prepares the statements; no list has rows until AbreEmpresa sets the
    // company and opens them.
    clientes_.setSelectSql(QStringLiteral(
        "SELECT CODIGO, NIF, NOMBRE, RAZONSOCIAL FROM CLIENTES WHERE EMPRESA = :EMPRESA ORDER BY NOMBRE, CODIGO"));
    transportistas_.setSelectSql(QStringLiteral(
        "SELECT CODIGO, NIF, NOMBRE FROM TRANSPORTISTAS WHERE EMPRESA = :EMPRESA ORDER BY NOMBRE, CODIGO"));
    // A carrier that is NULL or 0 turns its condition off and lists the company's drivers whatever
    // their carrier. The CAST is there because Firebird cannot work out the type of a bare
    // parameter inside COALESCE.
    conductores_.setSelectSql(QStringLiteral(
        "SELECT CODIGO, VEHICULO, REMOLQUE, NIF, NOMBRE, CAST(SUBSTRING(TRIM(COALESCE(NOMBRE, '') || ' ' || COALESCE(APELLIDO1, '') "
        "|| ' ' || COALESCE(APELLIDO2, '')) FROM 1 FOR 250) AS VARCHAR(250)) AS NOMCOMPLETO FROM CONDUCTORES "
        "WHERE EMPRESA = :EMPRESA AND (COALESCE(CAST(:TRANSPORTISTA AS INTEGER), 0) = 0 OR CODTRANSPORTISTA = :TRANSPORTISTA) "
        "ORDER BY NOMBRE, CODIGO"));
    vehiculos_.setSelectSql(kSqlVehiculosCopia.arg(0));
    remolques_.setSelectSql(kSqlVehiculosCopia.arg(1));
}

TListasCopiaViaje::~TListasCopiaViaje() = default;

void TListasCopiaViaje::AbreEmpresa(int empresa)
{
    // Stored before the lists are opened, since abreDependientes takes the company from this
    // member and not from an argument.
    empresa_ = empresa;
    for (db::RecordSet* r : {&clientes_, &transportistas_}) {
        r->close();
        r->setParam(QStringLiteral("EMPRESA"), empresa);
        r->open(sesion_->Conexion());
    }
    abreDependientes();
}

// Only the three lists that depend on the carrier are read again; customers and carriers stay as
// AbreEmpresa left them. Call AbreEmpresa first, because until then the company is 0.
void TListasCopiaViaje::AbreTransportista(int transportista)
{
    transportista_ = transportista;
    abreDependientes();
}

void TListasCopiaViaje::abreDependientes()
{
    for (db::RecordSet* r : {&conductores_, &vehiculos_, &remolques_}) {
        r->close();
        r->setParam(QStringLiteral("EMPRESA"), empresa_);
        // No carrier travels as NULL, which the two kinds of statement read differently: the
        // drivers' one drops its filter, while the vehicles' one finds nothing.
        r->setParam(QStringLiteral("TRANSPORTISTA"), enteroONulo(transportista_));
        r->open(sesion_->Conexion());
    }
}

// ---------------------------------------------------------------- the copies

int TDMViajes::UltimoCodigoEmpresa(int empresa, int ano) const
{
    // A read committed transaction of its own sees the numbers other users have committed,
    // whatever the module's transaction can see at that moment.
    db::Transaction t(sesion_->Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
    bool reiniciar = Empresa().EmpresaViajeReiniciarNumeracion;
    // Empresa() holds the settings of the session's company only, so for another receiving company
    // the numbering rule is read from its row. A missing row or a NULL counts as numbering that
    // does not restart.
    if (empresa != sesion_->EmpresaCodigo()) {
        db::Query e(t, QStringLiteral("SELECT VIAJEREINICIARNUMERACION FROM EMPRESAS WHERE CODIGO = :E"));
        e.bind(QStringLiteral("E"), empresa);
        e.execute();
        reiniciar = e.next() && !e.field(0).isNull() && e.field(0).asInt() != 0;
        e.close();
    }
    // When numbering restarts each year, the highest number is looked for within the year;
    // otherwise over all years. With 980 as the top number of 2023 and 41 as that of 2024, a copy
    // for 2024 gets 42 in the first case and 981 in the second.
    db::Query q(t, reiniciar ? QStringLiteral("SELECT MAX(CODIGO) FROM VIAJES WHERE EMPRESA = :E AND ANO = :A")
                             : QStringLiteral("SELECT MAX(CODIGO) FROM VIAJES WHERE EMPRESA = :E"));
    q.bind(QStringLiteral("E"), empresa);
    // The year is bound only when the chosen statement has that parameter.
    if (reiniciar) q.bind(QStringLiteral("A"), ano);
    q.execute();
    // MAX over no rows gives one row holding NULL, which becomes 0, so the first trip gets number
    // 1 from the callers.
    const int maximo = q.next() && !q.field(0).isNull() ? int(q.field(0).asInt()) : 0;
    q.close();
    t.commit();
    return maximo;
}

bool TDMViajes::AbreViajeEmpresa(int empresa, int ano, int codigo)
{
    // Pending edits and the open transaction are dropped before the keys change, so nothing of the
    // trip loaded before can be saved under the new one.
    for (db::RecordSet* r : conjuntosViaje()) r->cancelUpdates();
    if (transaccion_->isActive()) transaccion_->rollback();
    viajes_.setParam(QStringLiteral("EMPRESA"), empresa);
    viajes_.setParam(QStringLiteral("ANYO"), ano);
    viajes_.setParam(QStringLiteral("COD"), codigo);
    // The header opens before its detail sets, and all of them share the module's transaction.
    viajes_.open(*transaccion_);
    for (db::RecordSet* r : {&lineas_, &paradas_, &incidencias_, &gastos_}) r->open(*transaccion_);
    incidFacturas_.open(*transaccion_);
    // The key the trip was opened with is kept apart from the header's fields, which can be edited
    // later.
    AnoViajeOrig = ano;
    CodigoViajeOrig = codigo;
    return !viajes_.isEmpty();
}

bool TDMViajes::DuplicaViaje(const TParametrosCopiaViaje& p)
{
    // Each copy is committed on its own. If the third of five fails, the first two stay saved and
    // listed in CopiasRealizadas while the method returns false. With no copies asked for it
    // returns true and does nothing.
    CopiasRealizadas.clear();
    for (int n = 0; n < p.Copias; ++n) {
        // A copy without a loading date of its own keeps the year of today.
        const int ano = p.UsarFechaViaje ? p.AnoViaje
                                         : (fechaValida(p.FechaViaje) ? p.FechaViaje.date().year() : reloj::hoy().year());
        try {
            // The number is only read, not reserved. Another user may save the same one before
            // this commit, which shows up below as a duplicate key.
            const int codigo = UltimoCodigoEmpresa(p.EmpresaDestino, ano) + 1;
            CopiaViaje(ano, codigo, p);
            // Committed before the adjustment, because ajustaCopia opens the copy again through
            // another instance of the module.
            transaccion_->commit();
            CopiasRealizadas << TClaveViaje{p.EmpresaDestino, ano, codigo};
            ajustaCopia(CopiasRealizadas.last(), p);
        } catch (const db::Error& e) {
            // The check is needed because the error may come from ajustaCopia, when the copy is
            // already committed and there is nothing left to undo.
            if (transaccion_->isActive()) transaccion_->rollback();
            // Only a clash of numbers is worth another try. Any other database error is shown and
            // ends the whole run.
            if (!db::isDuplicateKey(e)) {
                MensajeError(QStringLiteral("Ha ocurrido un error:\r\n") + e.message(), true);
                return false;
            }
            if (!CopiaViajeReintento(ano, p)) return false;
        } catch (const EVelmora& e) {
            // This is also the way out when CopiaViaje finds no source trip or the customer and
            // carrier checks refuse the copy.
            if (transaccion_->isActive()) transaccion_->rollback();
            MensajeError(QStringLiteral("Ha ocurrido un error:\r\n") + e.message(), true);
            return false;
        }
    }
    return true;
}

// Up to two more tries after the failed one, each with a freshly read number. The year is passed
// in so that the retry stays in the year already worked out for this copy.
bool TDMViajes::CopiaViajeReintento(int ano, const TParametrosCopiaViaje& p)
{
    for (int intento = 0; intento < 2; ++intento) {
        try {
            const int codigo = UltimoCodigoEmpresa(p.EmpresaDestino, ano) + 1;
            CopiaViaje(ano, codigo, p);
            transaccion_->commit();
            CopiasRealizadas << TClaveViaje{p.EmpresaDestino, ano, codigo};
            ajustaCopia(CopiasRealizadas.last(), p);
            return true;
        } catch (const db::Error& e) {
            if (transaccion_->isActive()) transaccion_->rollback();
            if (!db::isDuplicateKey(e)) {
                MensajeError(QStringLiteral("Ha ocurrido un error:\r\n") + e.message(), true);
                return false;
            }
            MensajeError(QStringLiteral("En estos momentos existe algún problema que impide copiar viajes.\r\nVuelva a intentarlo mas tarde."), true);
        } catch (const EVelmora& e) {
            if (transaccion_->isActive()) transaccion_->rollback();
            MensajeError(QStringLiteral("Ha ocurrido un error:\r\n") + e.message(), true);
            return false;
        }
    }
    // Reached only after both tries met a duplicate; the caller then stops without making the
    // remaining copies.
    return false;
}

// The customer's and the carrier's warnings, and the customer's risk with the source's total.
bool TDMViajes::copiaComprobada(int cliente, int transportista, Currency total)
{
    TDMPrincipal* dm = DMPrincipal();
    // Without the main module there is nobody to ask for warnings or risk, so the copy is allowed.
    if (!dm) return true;
    bool autorizado = false;
    // A true answer from either warning stops the copy. The customer's warning can also report an
    // authorisation, which then skips the risk check below.
    if (cliente > 0 && dm->AvisoClienteTransporte(cliente, autorizado)) return false;
    if (transportista > 0 && dm->AvisoTransportistaTransporte(transportista)) return false;
    RiesgoAutorizado = autorizado;
    if (autorizado || cliente <= 0 || !dm->RiesgoInformar(cliente)) return true;
    Currency concedido, vivo;
    QDate caducidad;
    const bool bloquea = dm->RiesgoCliente(cliente, concedido, vivo, caducidad);
    // The copy adds the source's total to what the customer already owes. With 10000 granted and
    // 9500 outstanding, a trip of 400 gives 9900 and passes, while one of 500 gives exactly 10000
    // and brings up the message, as the limit must stay strictly above.
    const Currency vivoConViaje = vivo + total;
    if (concedido > vivoConViaje) return true;
    const QString texto = QStringLiteral("Al copiar este transporte el cliente excederá el riesgo concedido de ")
        + FormateaImporte(concedido, FormatoFlotante::Numero, 2) + QStringLiteral(" con un vivo de ")
        + FormateaImporte(vivoConViaje, FormatoFlotante::Numero, 2) + QLatin1Char('.');
    // The box to authorise is offered only when the risk blocks and the security mode is not the
    // open one. In open mode a blocking risk can therefore only be refused.
    const bool casilla = bloquea && sesion_->ModoSeguridad != TModoSeguridad::msAbierto;
    const bool marcada = MensajeConCasilla(1, texto, QString(), casilla ? QStringLiteral("Autorizar") : QString());
    // A risk that does not block is just a notice: the message has been shown and the copy goes
    // on.
    if (!bloquea) return true;
    if (casilla && marcada) {
        // Ticking the box is not enough; AutorizaRiesgo has the last word, and no answer from it
        // counts as a refusal.
        RiesgoAutorizado = dm->AutorizaRiesgo().value_or(false);
        return RiesgoAutorizado;
    }
    return false;
}

void TDMViajes::CopiaViaje(int ano, int codigo, const TParametrosCopiaViaje& p)
{
    // Header and lines are written in this one transaction, which the caller commits or rolls
    // back. Nothing in this method commits.
    if (!transaccion_->isActive()) transaccion_->start();
    const int empresa = sesion_->EmpresaCodigo();
    const bool mismaEmpresa = p.EmpresaDestino == empresa;
    const TAjustesEmpresa& e = Empresa();

    // The left joins keep the trip even when its driver or vehicles no longer exist. A plate typed
    // on the trip goes before the one on the vehicle's record, since the plates are used below to
    // find the same vehicles in another company.
    db::Query o(*transaccion_, QStringLiteral(
        "SELECT V.FECHAESTIMADACARGA, V.FECHAESTIMADAENTREGA, V.CODCLIENTE, V.CODTRANSPORTISTA, V.CODCONDUCTOR, "
        "V.VEHICULOADMISIONCODIGO, V.REMOLQUE, V.TOTAL, V.RUTA, V.ESTADO, CO.NIF AS CONDUCTORNIF, "
        "COALESCE(NULLIF(TRIM(V.VEHICULOMATRICULA), ''), VE.MATRICULA) AS MATRICULA, "
        "COALESCE(NULLIF(TRIM(V.REMOLQUEMATRICULA), ''), RE.MATRICULA) AS MATRICULAREMOLQUE FROM VIAJES V "
        "LEFT JOIN CONDUCTORES CO ON CO.EMPRESA = V.EMPRESA AND CO.CODIGO = V.CODCONDUCTOR "
        "LEFT JOIN VEHICULOS VE ON VE.EMPRESA = V.EMPRESA AND VE.CODIGO = V.VEHICULOADMISIONCODIGO "
        "LEFT JOIN VEHICULOS RE ON RE.EMPRESA = V.EMPRESA AND RE.CODIGO = V.REMOLQUE "
        "WHERE V.EMPRESA = :E AND V.ANO = :A AND V.CODIGO = :C"));
    o.bind(QStringLiteral("E"), empresa).bind(QStringLiteral("A"), p.AnoViaje).bind(QStringLiteral("C"), p.CodigoViaje);
    o.execute();
    if (!o.next())
        throw EVelmora(QStringLiteral("No existe el transporte %1/%2.").arg(p.AnoViaje).arg(p.CodigoViaje, 5, 10, QLatin1Char('0')));
    // NULL codes become 0, the value the rest of the method reads as none.
    auto entero = [&o](const char* campo) { return o.field(QString::fromLatin1(campo)).isNull() ? 0 : int(o.field(QString::fromLatin1(campo)).asInt()); };
    const QDateTime cargaOrigen = o.field(QStringLiteral("FECHAESTIMADACARGA")).asDateTime();
    const QDateTime entregaOrigen = o.field(QStringLiteral("FECHAESTIMADAENTREGA")).asDateTime();
    const Currency total = o.field(QStringLiteral("TOTAL")).asCurrency();
    const QString nifConductor = o.field(QStringLiteral("CONDUCTORNIF")).asString().trimmed();
    const QString matricula = o.field(QStringLiteral("MATRICULA")).asString().trimmed();
    const QString matriculaRemolque = o.field(QStringLiteral("MATRICULAREMOLQUE")).asString().trimmed();
    const int clienteOrigen = entero("CODCLIENTE"), transportistaOrigen = entero("CODTRANSPORTISTA");
    const int conductorOrigen = entero("CODCONDUCTOR"), vehiculoOrigen = entero("VEHICULOADMISIONCODIGO");
    const int remolqueOrigen = entero("REMOLQUE"), rutaOrigen = entero("RUTA");
    // The state does not go through that rule alone: 0 can be a real state, so a NULL one has to
    // remain NULL.
    const QVariant estadoOrigen = o.field(QStringLiteral("ESTADO")).isNull() ? QVariant() : QVariant(entero("ESTADO"));
    o.close();

    // Dates: the source's kept (with or without its time), else the one given, else none.
    auto fecha = [](bool usar, const QDateTime& origen, bool horas, const QDateTime& dada) -> QVariant {
        // A source date of 05/03/2024 14:30 is copied whole when the hours are kept and as
        // 05/03/2024 00:00 when not. If the source has no usable date, the one given in the
        // options is taken even though keeping was asked for.
        if (usar && fechaValida(origen)) return horas ? QVariant(origen) : QVariant(QDateTime(origen.date(), QTime(0, 0)));
        if (fechaValida(dada)) return QVariant(dada);
        return QVariant();
    };
    const QVariant carga = fecha(p.UsarFechaViaje, cargaOrigen, p.CopiarHoras, p.FechaViaje);
    const QVariant entrega = fecha(p.UsarFechaDescarga, entregaOrigen, p.CopiarHorasDescarga, p.FechaDescarga);
    // The lines have their own pair: only the dates given in the options count here. The source's
    // line dates, when kept, are copied straight by the insert.
    const QVariant lineaCarga = fechaValida(p.FechaViaje) ? QVariant(p.FechaViaje) : QVariant();
    const QVariant lineaDescarga = fechaValida(p.FechaDescarga) ? QVariant(p.FechaDescarga) : QVariant();

    // Codes belong to a company, so the source's customer is taken over only when the copy stays
    // in the same one. Elsewhere it remains empty unless chosen.
    const int cliente = p.Cliente > 0 ? p.Cliente : (mismaEmpresa ? clienteOrigen : 0);
    int transportista = 0, conductor = 0, vehiculo = 0, remolque = 0;
    // Without a chosen carrier, the driver and both vehicles come along with the source's carrier,
    // or all four stay empty in another company.
    if (p.Transportista <= 0) {
        if (mismaEmpresa) {
            transportista = transportistaOrigen;
            conductor = conductorOrigen;
            vehiculo = vehiculoOrigen;
            remolque = remolqueOrigen;
        }
    } else {
        transportista = p.Transportista;
        // In the same company a newly chosen carrier brings no driver or vehicles, since the
        // source's belong to the previous carrier. They stay at 0 unless the options name them.
        if (!mismaEmpresa) {
            // The same driver (by tax number) and vehicles (by plate) in the receiving company.
            auto busca = [&](const QString& sql, const QString& valor) {
                // An empty tax number or plate would otherwise match the first record that has
                // that field blank.
                if (valor.isEmpty()) return 0;
                db::Query q(*transaccion_, sql);
                q.bind(QStringLiteral("E"), p.EmpresaDestino).bind(QStringLiteral("T"), transportista).bind(QStringLiteral("V"), valor);
                q.execute();
                const int r = q.next() && !q.field(0).isNull() ? int(q.field(0).asInt()) : 0;
                q.close();
                return r;
            };
            conductor = busca(QStringLiteral("SELECT FIRST 1 CODIGO FROM CONDUCTORES WHERE EMPRESA = :E AND CODTRANSPORTISTA = :T "
                                             "AND UPPER(TRIM(NIF)) = UPPER(:V) ORDER BY CODIGO"), nifConductor);
            const QString vehiculoSql = QStringLiteral(
                "SELECT FIRST 1 CODIGO FROM VEHICULOS WHERE EMPRESA = :E AND CODTRANSPORTISTA = :T "
                "AND UPPER(TRIM(MATRICULA)) = UPPER(:V) ORDER BY CODIGO");
            vehiculo = busca(vehiculoSql, matricula);
            remolque = busca(vehiculoSql, matriculaRemolque);
        }
    }
    // Codes chosen in the options replace whatever was taken from the source or found by tax
    // number and plate.
    if (p.Conductor > 0) conductor = p.Conductor;
    if (p.MatriculaCodigo > 0) vehiculo = p.MatriculaCodigo;
    if (p.RemolqueCodigo > 0) remolque = p.RemolqueCodigo;
    const int ruta = p.Ruta > 0 ? p.Ruta : (mismaEmpresa ? rutaOrigen : 0);
    const QVariant estado = p.CopiarEstado ? estadoOrigen
                                           : (e.EmpresaViajeEstadoDefecto >= 0 ? QVariant(e.EmpresaViajeEstadoDefecto) : QVariant());
    const bool visibilidad = sesion_->ModoViajes != TModoSeguridadViajes::mvAbierto;
    // Branch mode also differs from open mode, so a copy made in it is stamped with both the user
    // and the branch.
    const bool porDelegacion = sesion_->ModoViajes == TModoSeguridadViajes::mvDelegacion;

    // The warnings and the risk look at the current company's customers and carriers.
    if (mismaEmpresa && !copiaComprobada(cliente, transportista, total))
        throw EVelmora(QStringLiteral("No se ha podido copiar el transporte %1/%2.").arg(p.AnoViaje).arg(p.CodigoViaje, 5, 10, QLatin1Char('0')));

    // The stored columns as the database has them, so a column added later travels too.
    const QStringList columnasViajes = columnasTabla(*transaccion_, QStringLiteral("VIAJES"));
    const QStringList columnasLineas = columnasTabla(*transaccion_, QStringLiteral("VIAJESLINEAS"));

    // The parameters stand alone in a SELECT list, where Firebird has no column to take their type
    // from; the CAST supplies it.
    auto entera = [](const char* parametro) { return QStringLiteral("CAST(:%1 AS INTEGER)").arg(QString::fromLatin1(parametro)); };
    QHash<QString, QString> r{
        {QStringLiteral("EMPRESA"), entera("NE")}, {QStringLiteral("ANO"), entera("NA")}, {QStringLiteral("CODIGO"), entera("NC")},
        {QStringLiteral("CODCLIENTE"), entera("CLIENTE")}, {QStringLiteral("CODCONDUCTOR"), entera("CONDUCTOR")},
        {QStringLiteral("CODTRANSPORTISTA"), entera("TRANSPORTISTA")}, {QStringLiteral("VEHICULOADMISIONCODIGO"), entera("VEHICULO")},
        {QStringLiteral("REMOLQUE"), entera("REMOLQUE")}, {QStringLiteral("ESTADO"), entera("ESTADO")},
        {QStringLiteral("RUTA"), entera("RUTA")},
        {QStringLiteral("FECHAESTIMADACARGA"), QStringLiteral("CAST(:CARGA AS TIMESTAMP)")},
        {QStringLiteral("FECHAESTIMADAENTREGA"), QStringLiteral("CAST(:ENTREGA AS TIMESTAMP)")},
        {QStringLiteral("FECHA"), QStringLiteral("CAST(:HOY AS DATE)")},
        {QStringLiteral("DOCUMENTACIONDEVUELTA"), QStringLiteral("0")},
        {QStringLiteral("INFORMARCAMBIOSCLIENTE"), QStringLiteral("NULL")},
    };
    if (visibilidad) r.insert(QStringLiteral("USUARIO"), entera("USUARIO"));
    if (porDelegacion) r.insert(QStringLiteral("DELEGACION"), entera("DELEGACION"));
    if (!p.CopiarReferencias)
        for (const char* c : {"ORDERCLIENTE", "ORDER2CLIENTE", "REFERENCIAINTERNA", "REFERENCIACARGA", "REFERENCIAENTREGA"})
            r.insert(QString::fromLatin1(c), QStringLiteral("NULL"));
    if (!p.CopiarObservaciones) {
        r.insert(QStringLiteral("OBSERVACIONESEMPRESAEMISORA"), QStringLiteral("NULL"));
        r.insert(QStringLiteral("OBSERVACIONESEMPRESARECEPTORA"), QStringLiteral("NULL"));
        // The carrier's notes fall back to the company's standard text, unlike the other notes,
        // which are emptied.
        r.insert(QStringLiteral("OBSERVACIONESTRANSPORTISTA"), QStringLiteral("CAST(:OBSTRANS AS BLOB SUB_TYPE TEXT)"));
    }
    // The general notes are copied only when both options are on.
    if (!p.CopiarObservaciones || !p.CopiarObservacionesInternas)
        r.insert(QStringLiteral("OBSERVACIONESGENERALES"), QStringLiteral("NULL"));
    // Left to their defaults: seals, invoices, printing and sending marks, port-community and
    // groupage links, odometers and kilometres, the shared user, real dates, returned papers.
    static const QSet<QString> omitidas{
        QStringLiteral("PRECINTO"), QStringLiteral("PRECINTOADMISION"), QStringLiteral("FACTURAAJENAANO"),
        QStringLiteral("FACTURAAJENANUMERO"), QStringLiteral("FACTURAAJENASERIE"), QStringLiteral("ALBARANIMPRIMIDO"),
        QStringLiteral("PCSDOCNUM"), QStringLiteral("CONTENEDORITEMNUMBER"), QStringLiteral("VALENCIAPORTESTADO"),
        QStringLiteral("VALENCIAPORTACKESTADO"), QStringLiteral("BLNUMBER"), QStringLiteral("OELOCATORCODE"),
        QStringLiteral("OALOCATORCODE"), QStringLiteral("OEBARCODE"), QStringLiteral("OABARCODE"), QStringLiteral("OENUMBER"),
        QStringLiteral("OANUMBER"), QStringLiteral("CLOSINGTIME"), QStringLiteral("FACTURAS"), QStringLiteral("FACTURASNORMALES"),
        QStringLiteral("FACTURASRECTIFICATIVAS"), QStringLiteral("FACTURASRECIBIDAS"), QStringLiteral("FACRECSEGUNPROV"),
        QStringLiteral("PAGOANO"), QStringLiteral("PAGONUMERO"), QStringLiteral("RECOGIDAGRUPAJEANO"),
        QStringLiteral("RECOGIDAGRUPAJECODIGO"), QStringLiteral("ENTREGAGRUPAJEANO"), QStringLiteral("ENTREGAGRUPAJECODIGO"),
        QStringLiteral("RECOGIDAGRUPAJEORDEN"), QStringLiteral("ENTREGAGRUPAJEORDEN"), QStringLiteral("USUARIOCOMPARTIDO"),
        QStringLiteral("KMINICIO"), QStringLiteral("KMFIN"), QStringLiteral("KMVACIO"), QStringLiteral("KILOMETROS"),
        QStringLiteral("PORTICDOCNUM"), QStringLiteral("PORTICESTADO"), QStringLiteral("PORTICACKESTADO"),
        QStringLiteral("EDIDOCUMENTNUMBER"), QStringLiteral("FECHADEVOLUCIONDOCUMENTACION"), QStringLiteral("FECHAENVIOEMAIL"),
        QStringLiteral("VERIFICACION"), QStringLiteral("CALIDADTRANSPORTISTA"), QStringLiteral("FECHAREALCARGA"),
        QStringLiteral("FECHAREALENTREGA"), QStringLiteral("TRANSITARIOANO"), QStringLiteral("TRANSITARIOCODIGO")};

    db::Query iv(*transaccion_, insercionCopia(columnasViajes, QStringLiteral("VIAJES"), r, omitidas,
                                               QStringLiteral("S.EMPRESA = :E AND S.ANO = :A AND S.CODIGO = :C")));
    // E, A and C find the source row; NE, NA and NC are the key written to the copy. Swapping them
    // would select the wrong trip.
    iv.bind(QStringLiteral("E"), empresa).bind(QStringLiteral("A"), p.AnoViaje).bind(QStringLiteral("C"), p.CodigoViaje);
    iv.bind(QStringLiteral("NE"), p.EmpresaDestino).bind(QStringLiteral("NA"), ano).bind(QStringLiteral("NC"), codigo);
    iv.bindVariant(QStringLiteral("CLIENTE"), enteroONulo(cliente));
    iv.bindVariant(QStringLiteral("CONDUCTOR"), enteroONulo(conductor));
    iv.bindVariant(QStringLiteral("TRANSPORTISTA"), enteroONulo(transportista));
    iv.bindVariant(QStringLiteral("VEHICULO"), enteroONulo(vehiculo));
    iv.bindVariant(QStringLiteral("REMOLQUE"), enteroONulo(remolque));
    iv.bindVariant(QStringLiteral("ESTADO"), estado);
    iv.bindVariant(QStringLiteral("RUTA"), enteroONulo(ruta));
    iv.bindVariant(QStringLiteral("CARGA"), carga);
    iv.bind(QStringLiteral("HOY"), reloj::hoy());
    iv.bindVariant(QStringLiteral("ENTREGA"), entrega);
    // These parameters exist in the statement only under the same conditions that added their
    // replacements above, so both places must change together.
    if (visibilidad) iv.bind(QStringLiteral("USUARIO"), sesion_->Usuario);
    if (porDelegacion) iv.bindVariant(QStringLiteral("DELEGACION"), enteroONulo(sesion_->Delegacion));
    if (!p.CopiarObservaciones) {
        // A text made only of blanks is stored as NULL.
        const QString obs = e.EmpresaOBSERVACIONESTRANSPORTISTA;
        iv.bindVariant(QStringLiteral("OBSTRANS"), obs.trimmed().isEmpty() ? QVariant() : QVariant(obs));
    }
    iv.execute();
    iv.close();

    // Only the trip's key is replaced, so each line keeps its own line number and order within the
    // copy.
    QHash<QString, QString> rl{
        {QStringLiteral("EMPRESA"), entera("NE")}, {QStringLiteral("ANO"), entera("NA")}, {QStringLiteral("CODVIAJE"), entera("NC")},
    };
    if (!p.CopiarReferencias) rl.insert(QStringLiteral("ORDENDELCLIENTE"), QStringLiteral("NULL"));
    if (!p.CopiarObservaciones) rl.insert(QStringLiteral("OBSERVACIONES"), QStringLiteral("NULL"));
    // An unloading line takes the given unloading date and other lines the loading date. A date
    // that was not given leaves the field NULL.
    if (!p.UsarFechaViaje)
        rl.insert(QStringLiteral("FECHAESTIMADA"),
                  QStringLiteral("CASE WHEN UPPER(S.TIPOCARGA) = 'DESCARGA' THEN CAST(:LDESCARGA AS TIMESTAMP) ELSE CAST(:LCARGA AS TIMESTAMP) END"));
    if (!p.UsarFechaDescarga) rl.insert(QStringLiteral("FECHAESTIMADADESCARGA"), QStringLiteral("CAST(:LDESCARGA AS TIMESTAMP)"));
    static const QSet<QString> omitidasLineas{
        QStringLiteral("FACTURAANO"), QStringLiteral("FACTURASERIE"), QStringLiteral("FACTURANUMERO"), QStringLiteral("FACRECANO"),
        QStringLiteral("FACRECSERIE"), QStringLiteral("FACRECNUMERO"), QStringLiteral("KMINICIO"), QStringLiteral("KMFIN"),
        QStringLiteral("KMVACIO"), QStringLiteral("GRUPAJEANO"), QStringLiteral("GRUPAJECODIGO"), QStringLiteral("GRUPAJEORDEN")};
    db::Query il(*transaccion_, insercionCopia(columnasLineas, QStringLiteral("VIAJESLINEAS"), rl, omitidasLineas,
                                               QStringLiteral("S.EMPRESA = :E AND S.ANO = :A AND S.CODVIAJE = :C")));
    il.bind(QStringLiteral("E"), empresa).bind(QStringLiteral("A"), p.AnoViaje).bind(QStringLiteral("C"), p.CodigoViaje);
    il.bind(QStringLiteral("NE"), p.EmpresaDestino).bind(QStringLiteral("NA"), ano).bind(QStringLiteral("NC"), codigo);
    if (!p.UsarFechaViaje) il.bindVariant(QStringLiteral("LCARGA"), lineaCarga);
    // LDESCARGA appears in both date expressions, so it is needed when either date is not kept,
    // whereas LCARGA appears only in the first one.
    if (!p.UsarFechaViaje || !p.UsarFechaDescarga) il.bindVariant(QStringLiteral("LDESCARGA"), lineaDescarga);
    il.execute();
    il.close();
}

// The copy's billing reference and customer prices, through a module of its own.
void TDMViajes::ajustaCopia(const TClaveViaje& copia, const TParametrosCopiaViaje& p)
{
    // Without one of these two options the copy is already complete, and the second module
    // instance is not created.
    if (!p.CopiarCodigoToReferencia && !p.CopiarPreciosTransportistaToPreciosCliente) return;
    TDMViajes dm(*sesion_);
    // Set before the trip is opened, so the flag is already in place for whatever the module does
    // while loading and editing.
    dm.CopiandoViaje = true;
    if (!dm.AbreViajeEmpresa(copia.Empresa, copia.Ano, copia.Codigo)) return;
    dm.EditaViaje();
    if (p.CopiarCodigoToReferencia)
        dm.Viajes().setValue(QStringLiteral("ORDERCLIENTE"), QStringLiteral("%1/%2").arg(p.AnoViaje).arg(p.CodigoViaje));
    if (p.CopiarPreciosTransportistaToPreciosCliente) {
        db::RecordSet& l = dm.Lineas();
        // Order matters within each line: the carrier's price and quantity must reach the
        // customer's fields before they are reset. A line with carrier price 300 and quantity 2
        // ends with IMPORTE 300, KILOMETROS 2 and carrier price 0.
        for (int i = 0; i < l.rowCount(); ++i) {
            l.moveTo(i);
            l.edit();
            l.setValue(QStringLiteral("IMPORTE"), l.value(QStringLiteral("PRECIOTRANSPORTISTA")));
            l.setValue(QStringLiteral("KILOMETROS"), l.value(QStringLiteral("CANTIDADTRANSPORTISTA")));
            // The customer's discount is kept only on lines that also apply it to the carrier.
            if (l.asInt(QStringLiteral("USARDESCUENTOENTRANSPORTISTA")) == 0)
                l.setValue(QStringLiteral("DESCUENTO"), 0.0);
            l.setValue(QStringLiteral("PRECIOTRANSPORTISTA"), QVariant::fromValue(Currency()));
            // The carrier's quantity goes back to 1 unless the company has chosen to keep it
            // copied.
            if (!Empresa().EmpresaViajeCopiarCantidadTrans) l.setValue(QStringLiteral("CANTIDADTRANSPORTISTA"), 1);
            l.post();
        }
    }
    dm.GuardarViaje();
}
