/*
 * Keeps one goods-in or goods-out note in memory, prices it, and reads, saves and deletes it
 * together with its lines; the TipoAlbaran given at construction selects the tables. A note starts
 * with Nuevo or Modifica, is edited through PostLinea, EliminaLinea and AnadirBultos, and reaches
 * the database in Guardar, which runs escribe and compruebaPendientes in one transaction. The
 * stored key, the row as read and the lists of written and removed line codes are shared state:
 * they tell escribe what to insert, update or delete, so they must change together with the note.
 * Goods-out lines point to goods-in lines by code, and that link decides what stock is left and
 * what may be deleted.
 */
#include "logistics/Albaranes.h"

#include "base/Excepciones.h"
#include "base/UtilidadesRedondeo.h"
#include "base/UtilidadesTextos.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/RenumberingInsert.h"
#include "db/RowConflict.h"
#include "db/Transaction.h"

namespace logistics {

namespace {

// Divisor for prices per tonne, since weights are held in kilograms.
const Currency kMil = Currency::fromInt(1000);

db::Value nulo() { return db::Value(db::Null{}); }
// An empty text is stored as NULL, so a blank field and one never filled in look the same in the
// database.
db::Value texto(const QString& s) { return s.isEmpty() ? nulo() : db::Value(s); }
// Zero and negative codes become NULL. Modifica does the reverse for the optional codes, reading
// NULL as 0, so 0 means "none" in memory.
db::Value entero(qint64 v) { return v > 0 ? db::Value(v) : nulo(); }

// Weight times price per tonne, divided by 1000, with halves rounded away from zero: 2500 kg at 12
// gives 2500 * 12 / 1000 = 30.
Currency porMil(Currency peso, Currency precio)
{
    return Currency::mulDiv(peso, precio, kMil, Currency::Rounding::HalfAwayFromZero);
}

// Builds the SQL expression for what is left of a goods-in line: its quantity less everything
// goods-out lines took from it. The alias must name LOGISTICAALBENTRADALINEAS in the enclosing
// query. The SUM is NULL when nothing has gone out, and without the COALESCE the whole difference
// would be NULL too.
QString sumaEntrada(const QString& alias)
{
    return QStringLiteral("COALESCE(%1.CANTIDAD, 0) - COALESCE((SELECT SUM(S.CANTIDAD) FROM LOGISTICAALBSALIDALINEAS S "
                          "WHERE S.EMPRESA = %1.EMPRESA AND S.CODIGOLINEAENTRADA = %1.CODIGO), 0)").arg(alias);
}

} // namespace

// Pairs of stored key and label for pricing a whole note. The keys are the words TotalAlbaran
// compares, so a mode added here needs a branch there. The list is static, so the returned
// reference stays valid.
const QList<TModoPrecio>& ModosPrecioAlbaran()
{
    static const QList<TModoPrecio> modos = {{"fijo", "Importe fijo"}, {"kg", "Importe * Kg"},
        {"tonelada", "Importe * Tonelada"}, {"m2", "Importe * m2"}, {"m3", "Importe * m3"}};
    return modos;
}

// Modes for a single line, matched by TotalLineaAlbaran. They differ from the note's modes in the
// first entry: a line can be priced by quantity but has no fixed mode.
const QList<TModoPrecio>& ModosPrecioLinea()
{
    static const QList<TModoPrecio> modos = {{"cantidad", "Importe * Cantidad"}, {"kg", "Importe * Kg"},
        {"tonelada", "Importe * Tonelada"}, {"m2", "Importe * m2"}, {"m3", "Importe * m3"}};
    return modos;
}

// Prices a line by its own mode, ignoring case and outer spaces. Weight, area and volume are taken
// as the line's totals and not multiplied by Cantidad: 200 kg at 1.50 gives 300 under "kg" and
// 0.30 under "tonelada". With an empty or unknown mode the Total already in the line is returned
// unrounded, so a total entered by hand survives.
Currency TotalLineaAlbaran(const TLineaAlbaranLogistica& l, int decimales)
{
    const QString modo = l.PrecioTipo.trimmed().toLower();
    if (modo == u"cantidad") return RedondeaImporte(decimales, l.Importe * l.Cantidad);
    if (modo == u"kg") return RedondeaImporte(decimales, l.Importe * l.Peso);
    if (modo == u"tonelada") return RedondeaImporte(decimales, porMil(l.Peso, l.Importe));
    if (modo == u"m2") return RedondeaImporte(decimales, l.Importe * l.M2);
    if (modo == u"m3") return RedondeaImporte(decimales, l.Importe * l.Volumen);
    return l.Total;
}

// Prices the note from its own Precio and the summed measures of its lines; the lines' totals play
// no part. Lines of 300 and 700 kg at a price of 20 give 20 under "tonelada" and 20000 under "kg".
// With an empty or unknown mode PrecioTotal keeps its previous value.
void TotalAlbaran(TAlbaranLogistica& a, int decimales)
{
    Currency peso, area, volumen;
    for (const auto& l : a.Lineas) {
        peso += l.Peso;
        area += l.M2;
        volumen += l.Volumen;
    }
    const QString modo = a.PrecioTipo.trimmed().toLower();
    if (modo == u"fijo") a.PrecioTotal = RedondeaImporte(decimales, a.Precio);
    else if (modo == u"tonelada") a.PrecioTotal = RedondeaImporte(decimales, porMil(peso, a.Precio));
    else if (modo == u"kg") a.PrecioTotal = RedondeaImporte(decimales, a.Precio * peso);
    else if (modo == u"m2") a.PrecioTotal = RedondeaImporte(decimales, a.Precio * area);
    else if (modo == u"m3") a.PrecioTotal = RedondeaImporte(decimales, a.Precio * volumen);
}

// Connection and settings are kept as pointers, so both must outlive this object. The company code
// and the number of decimals are copied here, so a later change in the settings does not reach
// them, while the code format and default series are read from the settings at each use.
TDMLogisticaAlbaranes::TDMLogisticaAlbaranes(TipoAlbaran tipo, db::Connection& conexion, const TAjustesEmpresa& ajustes)
    : tipo_(tipo),
      conexion_(&conexion),
      ajustes_(&ajustes),
      empresa_(ajustes.EmpresaCodigo),
      decimales_(ajustes.EmpresaDecimalesBasesRedondear ? ajustes.DecMostrar : ajustes.DecCalculosIntermedios)
{
}

// Table names cannot be bound as parameters, so they are put into the SQL text with arg(). They
// come only from these two literals, never from user input.
QString TDMLogisticaAlbaranes::tabla() const
{
    return tipo_ == TipoAlbaran::Entrada ? QStringLiteral("LOGISTICAALBENTRADA") : QStringLiteral("LOGISTICAALBSALIDA");
}

QString TDMLogisticaAlbaranes::tablaLineas() const { return tabla() + QStringLiteral("LINEAS"); }

// The note's code as shown to the user, laid out with the company's invoice number format.
QString TDMLogisticaAlbaranes::CodAlbaranCompleto() const
{
    const TAjustesEmpresa& a = *ajustes_;
    return FormatoCodigoFactura(albaran_.Ano, albaran_.Serie, albaran_.Codigo, a.EmpresaFormatoFacturaPos1,
                                a.EmpresaFormatoFacturaPos2, a.EmpresaFormatoFacturaPos3,
                                a.EmpresaFormatoFacturaSeparador1, a.EmpresaFormatoFacturaSeparador2,
                                a.EmpresaFacCodigoDigitosEjercicio, a.EmpresaFacCodigoDigitosNumero);
}

// Highest stored code of the company, year and series plus one: 42 after 41, and 1 when there are
// none, because MAX is then NULL. Gaps below the maximum are not filled. The number is not
// reserved, so two users can be given the same one; Guardar resolves that when the insert is
// refused.
int TDMLogisticaAlbaranes::CalculaSiguienteCodigo(int ano, const QString& serie)
{
    db::Transaction t(*conexion_, db::Isolation::ReadCommitted);
    db::Query q(t, QStringLiteral("SELECT MAX(CODIGO) FROM %1 WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND SERIE = :SERIE").arg(tabla()));
    q.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("ANO"), ano).bind(QStringLiteral("SERIE"), serie);
    q.execute();
    const int maximo = q.next() && !q.field(0).isNull() ? q.field(0).asInt() : 0;
    t.commit();
    return maximo + 1;
}

bool TDMLogisticaAlbaranes::ExisteAlbaran(int ano, const QString& serie, int codigo)
{
    db::Transaction t(*conexion_, db::Isolation::ReadCommitted);
    db::Query q(t, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND SERIE = :SERIE AND CODIGO = :CODIGO").arg(tabla()));
    q.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("ANO"), ano).bind(QStringLiteral("SERIE"), serie).bind(QStringLiteral("CODIGO"), codigo);
    q.execute();
    const bool existe = q.next() && q.field(0).asInt() > 0;
    t.commit();
    return existe;
}

// The stored key has to be cleared before EstableceAnoSerie runs, because that method compares
// against it. Otherwise a new note in the same year and series as the one opened before would
// receive that note's code instead of the next free one.
void TDMLogisticaAlbaranes::Nuevo(const QDate& hoy)
{
    albaran_ = TAlbaranLogistica();
    eliminadas_.clear();
    escritas_.clear();
    insertando_ = true;
    claveAno_ = 0;
    claveSerie_.clear();
    claveCodigo_ = 0;
    albaran_.Fecha = hoy;
    EstableceAnoSerie(hoy.year(), tipo_ == TipoAlbaran::Entrada ? ajustes_->EmpresaLogisticaAlbaranEntradaSerie
                                                               : ajustes_->EmpresaLogisticaAlbaranSalidaSerie);
}

// Changing year or series proposes the next free code there, and going back to the stored key
// restores the stored code. For a note stored as 2024/A/7, choosing series B takes B's next number
// and returning to A gives 7 again. With no year or no series, and a key other than the stored
// one, the code stays as it was.
void TDMLogisticaAlbaranes::EstableceAnoSerie(int ano, const QString& serie)
{
    albaran_.Ano = ano;
    albaran_.Serie = serie;
    if (ano > 0 && !serie.isEmpty() && (ano != claveAno_ || serie != claveSerie_))
        albaran_.Codigo = CalculaSiguienteCodigo(ano, serie);
    else if (ano == claveAno_ && serie == claveSerie_)
        albaran_.Codigo = claveCodigo_;
}

// Loads a note and its lines within one transaction. False means the note does not exist, and the
// note held until then stays in place.
bool TDMLogisticaAlbaranes::Modifica(int ano, const QString& serie, int codigo)
{
    db::Transaction t(*conexion_, db::Isolation::ReadCommitted);
    db::Query q(t, QStringLiteral("SELECT * FROM %1 WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND SERIE = :SERIE AND CODIGO = :CODIGO").arg(tabla()));
    q.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("ANO"), ano).bind(QStringLiteral("SERIE"), serie).bind(QStringLiteral("CODIGO"), codigo);
    q.execute();
    if (!q.next()) return false;
    // Kept so that escribe can compare the row with the database at save time and detect another
    // user's change.
    filaLeida_ = db::rowAsRead(q);
    TAlbaranLogistica a;
    a.Ano = ano;
    a.Serie = serie;
    a.Codigo = codigo;
    a.Fecha = q["FECHA"].asDate();
    a.Hora = q["HORA"].isNull() ? QTime() : q["HORA"].asTime();
    a.Cliente = q["CLIENTECODIGO"].isNull() ? 0 : q["CLIENTECODIGO"].asInt();
    a.Observaciones = q["OBSERVACIONES"].asString();
    a.Precio = q["PRECIO"].asCurrency();
    a.PrecioTipo = q["PRECIOTIPO"].asString();
    a.PrecioTotal = q["PRECIOTOTAL"].asCurrency();
    a.ViajeAno = q["VIAJEANO"].isNull() ? 0 : q["VIAJEANO"].asInt();
    a.ViajeCodigo = q["VIAJECODIGO"].isNull() ? 0 : q["VIAJECODIGO"].asInt();
    q.close();

    const bool entrada = tipo_ == TipoAlbaran::Entrada;
    // Both queries give the same column names, so one loop reads either kind. Goods-out lines do
    // not store description, weight, area or volume, which come from the goods-in line. The LEFT
    // JOIN keeps a goods-out line that has no goods-in line, with those fields NULL.
    db::Query l(t, entrada
        ? QStringLiteral("SELECT L.*, L.CANTIDADPENDIENTESALIDA AS PENDIENTE FROM LOGISTICAALBENTRADALINEAS L WHERE L.EMPRESA = :EMPRESA "
                         "AND L.ANOENTRADA = :ANO AND L.SERIEENTRADA = :SERIE AND L.CODIGOENTRADA = :CODIGO ORDER BY L.ORDEN, L.CODIGO")
        : QStringLiteral("SELECT L.*, E.DESCRIPCION, E.PESO, E.M2, E.VOLUMEN, 0 AS PENDIENTE FROM LOGISTICAALBSALIDALINEAS L "
                         "LEFT JOIN LOGISTICAALBENTRADALINEAS E ON E.EMPRESA = L.EMPRESA AND E.CODIGO = L.CODIGOLINEAENTRADA "
                         "WHERE L.EMPRESA = :EMPRESA AND L.ANOSALIDA = :ANO AND L.SERIESALIDA = :SERIE AND L.CODIGOSALIDA = :CODIGO "
                         "ORDER BY L.ORDEN, L.CODIGO"));
    l.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("ANO"), ano).bind(QStringLiteral("SERIE"), serie).bind(QStringLiteral("CODIGO"), codigo);
    l.execute();
    QList<qint64> escritas;
    // Gives an empty string when the result has no such column, so a table without that column can
    // still be read.
    const auto txt = [&](const char* c) { return l.fieldIndex(QString::fromUtf8(c)) >= 0 ? l[QString::fromUtf8(c)].asString() : QString(); };
    while (l.next()) {
        TLineaAlbaranLogistica x;
        x.Codigo = l["CODIGO"].asInt64();
        x.Orden = l["ORDEN"].isNull() ? 0 : l["ORDEN"].asInt();
        x.Descripcion = l["DESCRIPCION"].asString();
        x.Cantidad = l["CANTIDAD"].asCurrency();
        x.Importe = l["IMPORTE"].asCurrency();
        x.Total = l["TOTAL"].asCurrency();
        x.Volumen = l["VOLUMEN"].asCurrency();
        x.Peso = l["PESO"].asCurrency();
        x.M2 = l["M2"].asCurrency();
        x.PrecioTipo = l["PRECIOTIPO"].asString();
        x.RefCliente = l["REFCLIENTE"].asString();
        x.AlbaranCliente = l["ALBARANCLIENTE"].asString();
        x.CantidadPendiente = l["PENDIENTE"].asCurrency();
        if (entrada) {
            x.Almacen = l["ALMACEN"].isNull() ? 0 : l["ALMACEN"].asInt();
            x.Sector = txt("SECTOR");
            x.Calle = txt("CALLE");
            x.Estanteria = txt("ESTANTERIA");
            x.Fila = txt("FILA");
            x.Formato = txt("FORMATO");
        } else {
            x.CodigoLineaEntrada = l["CODIGOLINEAENTRADA"].isNull() ? 0 : l["CODIGOLINEAENTRADA"].asInt64();
        }
        escritas << x.Codigo;
        a.Lineas << x;
    }
    t.commit();
    // The held note, its key and the line lists are replaced together, and only after all lines
    // have been read and the transaction committed.
    albaran_ = a;
    escritas_ = escritas;
    eliminadas_.clear();
    insertando_ = false;
    claveAno_ = ano;
    claveSerie_ = serie;
    claveCodigo_ = codigo;
    return true;
}

// The order follows the last line of the list, so gaps left by removed lines remain: after orders
// 1, 2 and 5 the next is 6.
TLineaAlbaranLogistica TDMLogisticaAlbaranes::NuevaLinea() const
{
    TLineaAlbaranLogistica l;
    l.Orden = albaran_.Lineas.isEmpty() ? 1 : albaran_.Lineas.last().Orden + 1;
    return l;
}

// The line is taken by value and its total is worked out here, so the caller's copy keeps its old
// Total. An index outside the list appends instead of replacing, and an appended line without a
// positive order gets the next one. Nothing is written to the database until Guardar.
void TDMLogisticaAlbaranes::PostLinea(TLineaAlbaranLogistica linea, int indice)
{
    linea.Total = TotalLineaAlbaran(linea, decimales_);
    if (indice >= 0 && indice < albaran_.Lineas.size()) albaran_.Lineas[indice] = linea;
    else {
        if (linea.Orden <= 0) linea.Orden = NuevaLinea().Orden;
        albaran_.Lineas << linea;
    }
    RecalculaTotalAlbaran();
}

void TDMLogisticaAlbaranes::EliminaLinea(int indice)
{
    if (indice < 0 || indice >= albaran_.Lineas.size()) return;
    // Only lines that exist in the database are queued for deletion. A line added since the last
    // save simply disappears, even if a failed save had already given it a code.
    const qint64 codigo = albaran_.Lineas.takeAt(indice).Codigo;
    if (escritas_.contains(codigo)) eliminadas_ << codigo;
    RecalculaTotalAlbaran();
}

void TDMLogisticaAlbaranes::RecalculaTotalAlbaran() { TotalAlbaran(albaran_, decimales_); }

// Goods-in lines with something still to go out, oldest note first. An invalid date leaves that
// end of the range open and a client of 0 or less means all clients, because each is bound as NULL
// and replaced by COALESCE. Notes without a date never appear, since BETWEEN is not true for NULL.
// The pending quantity is a stored column that the statements here never write;
// compruebaPendientes works out its own figure.
QList<TLineaEnStock> TDMLogisticaAlbaranes::LineasPendientes(int cliente, const QDate& desde, const QDate& hasta)
{
    db::Transaction t(*conexion_, db::Isolation::ReadCommitted);
    db::Query q(t, QStringLiteral(
        "SELECT L.CODIGO, L.ANOENTRADA, L.SERIEENTRADA, L.CODIGOENTRADA, L.CANTIDADPENDIENTESALIDA, L.DESCRIPCION, "
        "L.REFCLIENTE, L.ALBARANCLIENTE, L.PESO, LAE.FECHA, LAE.CLIENTECODIGO FROM LOGISTICAALBENTRADALINEAS L "
        "JOIN LOGISTICAALBENTRADA LAE ON LAE.EMPRESA = L.EMPRESA AND LAE.ANO = L.ANOENTRADA AND "
        "LAE.SERIE = L.SERIEENTRADA AND LAE.CODIGO = L.CODIGOENTRADA WHERE L.EMPRESA = :EMPRESA AND "
        "L.CANTIDADPENDIENTESALIDA > 0 AND LAE.FECHA BETWEEN COALESCE(:DESDE, CAST('0001-01-01' AS DATE)) AND "
        "COALESCE(:HASTA, CAST('9999-12-31' AS DATE)) AND (COALESCE(:CLICODIGO, -1) = -1 OR LAE.CLIENTECODIGO = :CLICODIGO) "
        "ORDER BY LAE.FECHA, L.ANOENTRADA, L.SERIEENTRADA, L.CODIGOENTRADA, L.ORDEN, L.CODIGO"));
    q.bind(QStringLiteral("EMPRESA"), empresa_);
    q.bind(QStringLiteral("DESDE"), desde.isValid() ? db::Value(desde) : nulo());
    q.bind(QStringLiteral("HASTA"), hasta.isValid() ? db::Value(hasta) : nulo());
    q.bind(QStringLiteral("CLICODIGO"), entero(cliente));
    q.execute();
    QList<TLineaEnStock> lineas;
    while (q.next()) {
        TLineaEnStock s;
        s.Codigo = q["CODIGO"].asInt64();
        s.AnoEntrada = q["ANOENTRADA"].asInt();
        s.SerieEntrada = q["SERIEENTRADA"].asString();
        s.CodigoEntrada = q["CODIGOENTRADA"].asInt();
        s.CantidadPendiente = q["CANTIDADPENDIENTESALIDA"].asCurrency();
        s.Descripcion = q["DESCRIPCION"].asString();
        s.RefCliente = q["REFCLIENTE"].asString();
        s.AlbaranCliente = q["ALBARANCLIENTE"].asString();
        s.Peso = q["PESO"].asCurrency();
        s.Fecha = q["FECHA"].asDate();
        s.Cliente = q["CLIENTECODIGO"].isNull() ? 0 : q["CLIENTECODIGO"].asInt();
        lineas << s;
    }
    t.commit();
    return lineas;
}

// Adds one line to the held note for each chosen goods-in line, taking its whole pending quantity.
// The quantity is the one read when the list was made and may be out of date, so the real stock
// check comes in compruebaPendientes on saving.
void TDMLogisticaAlbaranes::AnadirBultos(const QList<TLineaEnStock>& lineas)
{
    if (lineas.isEmpty()) return;
    // The goods-in lines' weight, area and volume, read once for all.
    QHash<qint64, TLineaAlbaranLogistica> entrada;
    {
        db::Transaction t(*conexion_, db::Isolation::ReadCommitted);
        db::Query q(t, QStringLiteral("SELECT CODIGO, DESCRIPCION, PESO, M2, VOLUMEN FROM LOGISTICAALBENTRADALINEAS "
                                      "WHERE EMPRESA = :EMPRESA AND CODIGO = :CODIGO"));
        // The same prepared query is bound and run again for each code, which is why it is closed
        // at the end of each turn.
        for (const auto& s : lineas) {
            q.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("CODIGO"), s.Codigo);
            q.execute();
            if (q.next()) {
                TLineaAlbaranLogistica e;
                e.Descripcion = q["DESCRIPCION"].asString();
                e.Peso = q["PESO"].asCurrency();
                e.M2 = q["M2"].asCurrency();
                e.Volumen = q["VOLUMEN"].asCurrency();
                entrada.insert(s.Codigo, e);
            }
            q.close();
        }
        t.commit();
    }
    for (const auto& s : lineas) {
        TLineaAlbaranLogistica l = NuevaLinea();
        // A goods-in line no longer found gives a default entry, so the line is added with no
        // description and no measures; saving then stops at the missing row in
        // compruebaPendientes.
        const auto e = entrada.value(s.Codigo);
        l.Descripcion = e.Descripcion;
        l.Peso = e.Peso;
        l.M2 = e.M2;
        l.Volumen = e.Volumen;
        l.CodigoLineaEntrada = s.Codigo;
        l.Cantidad = s.CantidadPendiente;
        l.RefCliente = s.RefCliente;
        l.AlbaranCliente = s.AlbaranCliente;
        PostLinea(l);
    }
}

// Writes the note inside the caller's transaction: the header, then the removed lines, then the
// present lines, and last the stock check. Any exception leaves before the caller's commit. It can
// run more than once for a single save, because Guardar calls it again after renumbering.
void TDMLogisticaAlbaranes::escribe(db::Transaction& t)
{
    const bool entrada = tipo_ == TipoAlbaran::Entrada;
    const TAlbaranLogistica& a = albaran_;
    // The UPDATE sets the key columns too, so a stored note can move to another year, series or
    // code. The row is therefore found by the stored key in the OLD_ parameters and not by the new
    // one.
    const QString sql = insertando_
        ? QStringLiteral("INSERT INTO %1 (EMPRESA, ANO, SERIE, CODIGO, FECHA, HORA, CLIENTECODIGO, OBSERVACIONES, PRECIO, "
                         "PRECIOTIPO, PRECIOTOTAL, VIAJEANO, VIAJECODIGO) VALUES (:EMPRESA, :ANO, :SERIE, :CODIGO, :FECHA, "
                         ":HORA, :CLIENTE, :OBSERVACIONES, :PRECIO, :PRECIOTIPO, :PRECIOTOTAL, :VIAJEANO, :VIAJECODIGO)").arg(tabla())
        : QStringLiteral("UPDATE %1 SET ANO = :ANO, SERIE = :SERIE, CODIGO = :CODIGO, FECHA = :FECHA, HORA = :HORA, "
                         "CLIENTECODIGO = :CLIENTE, OBSERVACIONES = :OBSERVACIONES, PRECIO = :PRECIO, PRECIOTIPO = :PRECIOTIPO, "
                         "PRECIOTOTAL = :PRECIOTOTAL, VIAJEANO = :VIAJEANO, VIAJECODIGO = :VIAJECODIGO WHERE EMPRESA = :EMPRESA "
                         "AND ANO = :OLD_ANO AND SERIE = :OLD_SERIE AND CODIGO = :OLD_CODIGO").arg(tabla());
    // A note another user saved since it was read is refused, not overwritten (its total is
    // worked out again from its lines on every save).
    if (!insertando_) {
        QVariantMap leidas;
        for (const char* c : {"FECHA", "HORA", "CLIENTECODIGO", "OBSERVACIONES", "PRECIO", "PRECIOTIPO", "VIAJEANO", "VIAJECODIGO"})
            if (filaLeida_.contains(QLatin1String(c))) leidas.insert(QString::fromLatin1(c), filaLeida_.value(QLatin1String(c)));
        try {
            db::checkRowAsRead(t, tabla(),
                               {{QStringLiteral("EMPRESA"), empresa_}, {QStringLiteral("ANO"), claveAno_},
                                {QStringLiteral("SERIE"), claveSerie_}, {QStringLiteral("CODIGO"), claveCodigo_}},
                               leidas);
        } catch (const db::Error& e) {
            // Only the "changed by another user" error is turned into a message for the user; any
            // other database error goes on to Guardar, which recognises duplicate keys and locks.
            if (!db::isChangedByOtherUser(e)) throw;
            throw EVelmora(QStringLiteral("Los cambios introducidos han sido descartados debido a que otro usuario ha modificado el albarán."));
        }
    }
    db::Query q(t, sql);
    q.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("ANO"), a.Ano).bind(QStringLiteral("SERIE"), a.Serie);
    q.bind(QStringLiteral("CODIGO"), a.Codigo);
    q.bind(QStringLiteral("FECHA"), a.Fecha.isValid() ? db::Value(a.Fecha) : nulo());
    q.bind(QStringLiteral("HORA"), a.Hora.isValid() ? db::Value(a.Hora) : nulo());
    q.bind(QStringLiteral("CLIENTE"), entero(a.Cliente)).bind(QStringLiteral("OBSERVACIONES"), texto(a.Observaciones));
    q.bind(QStringLiteral("PRECIO"), a.Precio).bind(QStringLiteral("PRECIOTIPO"), texto(a.PrecioTipo));
    q.bind(QStringLiteral("PRECIOTOTAL"), a.PrecioTotal);
    q.bind(QStringLiteral("VIAJEANO"), entero(a.ViajeAno)).bind(QStringLiteral("VIAJECODIGO"), entero(a.ViajeCodigo));
    if (!insertando_)
        q.bind(QStringLiteral("OLD_ANO"), claveAno_).bind(QStringLiteral("OLD_SERIE"), claveSerie_).bind(QStringLiteral("OLD_CODIGO"), claveCodigo_);
    q.execute();
    // An UPDATE that touches no row means no note has the stored key any more, so nothing of this
    // save may be kept.
    if (!insertando_ && q.rowsAffected() == 0)
        throw EVelmora(QStringLiteral("Los cambios introducidos han sido descartados debido a que otro usuario ha modificado el albarán."));

    // Removals come before the line writes. A goods-in line from which goods have already gone out
    // cannot be deleted, since the goods-out lines would point to nothing; the whole save is
    // refused, not just that line.
    for (qint64 codigo : eliminadas_) {
        if (entrada) {
            db::Query u(t, QStringLiteral("SELECT COUNT(*) FROM LOGISTICAALBSALIDALINEAS WHERE EMPRESA = :EMPRESA AND CODIGOLINEAENTRADA = :CODIGO"));
            u.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("CODIGO"), codigo);
            u.execute();
            if (u.next() && u.field(0).asInt() > 0)
                throw EVelmora(QStringLiteral("No se puede eliminar una línea de la que ya han salido bultos."));
        }
        db::Query d(t, QStringLiteral("DELETE FROM %1 WHERE EMPRESA = :EMPRESA AND CODIGO = :CODIGO").arg(tablaLineas()));
        d.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("CODIGO"), codigo);
        d.execute();
    }
    const QString prefijo = entrada ? QStringLiteral("ENTRADA") : QStringLiteral("SALIDA");
    // The note's key columns carry a suffix in the line tables, as in CODIGOENTRADA, which keeps
    // them apart from CODIGO, the line's own code.
    const QString comunes = QStringLiteral("ORDEN, ANO%1, SERIE%1, CODIGO%1, CANTIDAD, IMPORTE, PRECIOTIPO, TOTAL, REFCLIENTE, ALBARANCLIENTE").arg(prefijo);
    const QString propias = entrada
        ? QStringLiteral(", DESCRIPCION, VOLUMEN, PESO, M2, ALMACEN, SECTOR, CALLE, ESTANTERIA, FILA, FORMATO")
        : QStringLiteral(", CODIGOLINEAENTRADA");
    // One column list feeds both statements: PESO becomes "PESO = :PESO" for the UPDATE and
    // ":PESO" for the INSERT. The split needs exactly a comma and one space between names, and
    // each column added to the list also needs a bind below.
    const QStringList columnas = (comunes + propias).split(QStringLiteral(", "));
    QStringList asignaciones, parametros;
    for (const QString& c : columnas) {
        asignaciones << c + QStringLiteral(" = :") + c;
        parametros << QStringLiteral(":") + c;
    }
    const QString generador = entrada ? QStringLiteral("GEN_LOGISTICAALBENTRADALINEA") : QStringLiteral("GEN_LOGISTICAALBSALIDALINEA");
    for (auto& l : albaran_.Lineas) {
        // Whether to update or insert is decided by the codes known to be in the database, not by
        // the code being non-zero. A line that received its code in a refused attempt was never
        // stored, so it must be inserted on the next one.
        const bool existe = escritas_.contains(l.Codigo);
        // The code is kept in the held line, so a retry reuses it instead of drawing another, and
        // Guardar can record it as written afterwards.
        if (!existe && l.Codigo == 0) l.Codigo = db::nextGeneratorValue(t, generador);
        db::Query w(t, existe
            ? QStringLiteral("UPDATE %1 SET %2 WHERE EMPRESA = :EMPRESA AND CODIGO = :CODIGO").arg(tablaLineas(), asignaciones.join(QStringLiteral(", ")))
            : QStringLiteral("INSERT INTO %1 (EMPRESA, CODIGO, %2) VALUES (:EMPRESA, :CODIGO, %3)")
                  .arg(tablaLineas(), columnas.join(QStringLiteral(", ")), parametros.join(QStringLiteral(", "))));
        w.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("CODIGO"), l.Codigo).bind(QStringLiteral("ORDEN"), l.Orden);
        w.bind(QStringLiteral("ANO") + prefijo, a.Ano).bind(QStringLiteral("SERIE") + prefijo, a.Serie).bind(QStringLiteral("CODIGO") + prefijo, a.Codigo);
        w.bind(QStringLiteral("CANTIDAD"), l.Cantidad).bind(QStringLiteral("IMPORTE"), l.Importe);
        w.bind(QStringLiteral("PRECIOTIPO"), texto(l.PrecioTipo)).bind(QStringLiteral("TOTAL"), l.Total);
        w.bind(QStringLiteral("REFCLIENTE"), texto(l.RefCliente)).bind(QStringLiteral("ALBARANCLIENTE"), texto(l.AlbaranCliente));
        if (entrada) {
            w.bind(QStringLiteral("DESCRIPCION"), texto(l.Descripcion)).bind(QStringLiteral("VOLUMEN"), l.Volumen);
            w.bind(QStringLiteral("PESO"), l.Peso).bind(QStringLiteral("M2"), l.M2).bind(QStringLiteral("ALMACEN"), entero(l.Almacen));
            w.bind(QStringLiteral("SECTOR"), texto(l.Sector)).bind(QStringLiteral("CALLE"), texto(l.Calle));
            w.bind(QStringLiteral("ESTANTERIA"), texto(l.Estanteria)).bind(QStringLiteral("FILA"), texto(l.Fila));
            w.bind(QStringLiteral("FORMATO"), texto(l.Formato));
        } else {
            w.bind(QStringLiteral("CODIGOLINEAENTRADA"), entero(l.CodigoLineaEntrada));
        }
        w.execute();
    }
    // Has to come after the line writes, because the check sums the rows in the table and must see
    // this note's own quantities.
    compruebaPendientes(t);
}

void TDMLogisticaAlbaranes::compruebaPendientes(db::Transaction& t)
{
    // The goods-in lines this note touches, locked so two users cannot take the same stock out
    // at once, then checked with every committed goods-out line and this note's own.
    QList<qint64> entradas;
    for (const auto& l : albaran_.Lineas) {
        // A goods-in note checks its own lines, as lowering a quantity may leave less than has
        // already gone out; a goods-out note checks the lines it draws from. Goods-out lines with
        // no goods-in line are skipped, and several lines drawing on the same one are checked
        // once, since the sum covers them all.
        const qint64 c = tipo_ == TipoAlbaran::Entrada ? l.Codigo : l.CodigoLineaEntrada;
        if (c > 0 && !entradas.contains(c)) entradas << c;
    }
    for (qint64 c : entradas) {
        // Setting the quantity to itself changes no data but takes the row's write lock until the
        // transaction ends. It must precede the SELECT, or another user could take stock between
        // the reading and the commit. No row affected means the goods-in line has been deleted.
        db::Query bloqueo(t, QStringLiteral("UPDATE LOGISTICAALBENTRADALINEAS SET CANTIDAD = CANTIDAD WHERE EMPRESA = :EMPRESA AND CODIGO = :CODIGO"));
        bloqueo.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("CODIGO"), c);
        bloqueo.execute();
        if (bloqueo.rowsAffected() == 0)
            throw EVelmora(QStringLiteral("El bulto de entrada ya no existe: otro usuario lo ha eliminado."));
        db::Query q(t, QStringLiteral("SELECT L.DESCRIPCION, L.REFCLIENTE, %1 AS PENDIENTE FROM LOGISTICAALBENTRADALINEAS L "
                                      "WHERE L.EMPRESA = :EMPRESA AND L.CODIGO = :CODIGO").arg(sumaEntrada(QStringLiteral("L"))));
        q.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("CODIGO"), c);
        q.execute();
        // Taking out exactly what is left is allowed; only a negative rest is refused. With 10 in
        // and lines of 6 and 5 out, the rest is -1 and the save fails.
        if (q.next() && q["PENDIENTE"].asCurrency() < Currency()) {
            const QString nombre = q["REFCLIENTE"].asString().isEmpty() ? q["DESCRIPCION"].asString() : q["REFCLIENTE"].asString();
            throw EVelmora(QStringLiteral("No hay suficiente stock del bulto %1: la salida supera lo pendiente de salir.").arg(nombre.trimmed()));
        }
    }
}

// Saves the held note, taking another code when its own is already in use. Returns false when the
// code is still refused as a duplicate after the last attempt; locks and stock problems arrive as
// exceptions. The key and line lists are brought up to date only after a successful commit, so a
// failed save still compares with the old stored state.
bool TDMLogisticaAlbaranes::Guardar()
{
    RecalculaTotalAlbaran();
    const bool entrada = tipo_ == TipoAlbaran::Entrada;
    const int codigoAntes = albaran_.Codigo;
    int rechazos = 0;
    db::RenumberingInsert guardado;
    guardado.attempts = 3;   // the save and two renumberings
    // Each attempt opens its own transaction, so nothing from a refused attempt remains in the
    // next.
    guardado.insert = [&] {
        db::TransactionOptions opciones;
        opciones.wait = false;   // a note being saved by another user is told, not waited for
        db::Transaction t(*conexion_, opciones);
        escribe(t);
        t.commit();
    };
    // Reads the maximum again, now including the other user's note: if 42 was taken meanwhile,
    // this one becomes 43.
    guardado.renumber = [&] {
        albaran_.Codigo = CalculaSiguienteCodigo(albaran_.Ano, albaran_.Serie);
        return true;
    };
    // The first refusal passes silently, as a new number normally solves it; the error is shown
    // from the second on.
    guardado.refused = [&](const db::Error&) {
        if (++rechazos > 1) MensajeError(QStringLiteral("En estos momentos existe algún problema que impide guardar el albarán."));
    };
    try {
        guardado.run();
    } catch (const db::Error& e) {
        // The user gets back the code the note had before the renumberings.
        if (db::isDuplicateKey(e)) {
            albaran_.Codigo = codigoAntes;
            return false;
        }
        // Because the transaction does not wait, a row held by another user shows up here at once
        // as one of these codes.
        if (e.hasCode(db::codes::kLockConflict) || e.hasCode(db::codes::kDeadlock) || e.hasCode(db::codes::kUpdateConflict))
            throw EVelmora(QStringLiteral("La modificación de este albarán está bloqueada por otro usuario."));
        throw;
    }
    // The save succeeded after at least one refusal, so the note now has a different code from the
    // one the user saw.
    if (rechazos > 0)
        MensajeAviso(entrada ? QStringLiteral("Otro usuario ha creado un albarán de entrada con el mismo código. Su código ha sido cambiado.")
                             : QStringLiteral("Otro usuario ha creado un albarán de salida con el mismo código. Su código ha sido cambiado."));
    // From here on the note counts as stored: the next Guardar updates it by this key, and every
    // held line is known to exist.
    insertando_ = false;
    claveAno_ = albaran_.Ano;
    claveSerie_ = albaran_.Serie;
    claveCodigo_ = albaran_.Codigo;
    leeFila();
    escritas_.clear();
    for (const auto& l : albaran_.Lineas) escritas_ << l.Codigo;
    eliminadas_.clear();
    return true;
}

// The saved row becomes the row as read.
void TDMLogisticaAlbaranes::leeFila()
{
    // Without this new reading, the next save would compare the database with the values from
    // before this one and take the user's own changes for someone else's.
    db::Transaction t(*conexion_, db::TransactionOptions{db::Isolation::ReadCommitted, true});
    db::Query q(t, QStringLiteral("SELECT * FROM %1 WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND SERIE = :SERIE AND CODIGO = :CODIGO").arg(tabla()));
    q.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("ANO"), claveAno_).bind(QStringLiteral("SERIE"), claveSerie_)
        .bind(QStringLiteral("CODIGO"), claveCodigo_);
    q.execute();
    filaLeida_ = q.next() ? db::rowAsRead(q) : QVariantMap();
    q.close();
    t.commit();
}

// Deletes a stored note by its key, without needing it to be open; the note held in memory is not
// touched. Lines and header go in one transaction, so either both disappear or neither does.
void TDMLogisticaAlbaranes::Eliminar(int ano, const QString& serie, int codigo)
{
    const bool entrada = tipo_ == TipoAlbaran::Entrada;
    const QString prefijo = entrada ? QStringLiteral("ENTRADA") : QStringLiteral("SALIDA");
    db::Transaction t(*conexion_, db::Isolation::ReadCommitted);
    // The three statements below use the same four parameter names, so one binding serves them
    // all.
    const auto liga = [&](db::Query& q) {
        q.bind(QStringLiteral("EMPRESA"), empresa_).bind(QStringLiteral("ANO"), ano).bind(QStringLiteral("SERIE"), serie).bind(QStringLiteral("CODIGO"), codigo);
    };
    // Only goods-in notes need this check. A single goods-out line drawing on any line of the note
    // is enough to refuse the whole deletion, before anything has been deleted.
    if (entrada) {
        db::Query u(t, QStringLiteral("SELECT COUNT(*) FROM LOGISTICAALBSALIDALINEAS S JOIN LOGISTICAALBENTRADALINEAS E ON "
                                      "E.EMPRESA = S.EMPRESA AND E.CODIGO = S.CODIGOLINEAENTRADA WHERE E.EMPRESA = :EMPRESA "
                                      "AND E.ANOENTRADA = :ANO AND E.SERIEENTRADA = :SERIE AND E.CODIGOENTRADA = :CODIGO"));
        liga(u);
        u.execute();
        if (u.next() && u.field(0).asInt() > 0)
            throw EVelmora(QStringLiteral("Ha ocurrido un error eliminando el albarán de entrada: \r\n"
                                          "Hay albaranes de salida que sacan bultos de este albarán."));
    }
    // Lines go before the header, so that no line ever refers to a header already deleted.
    db::Query l(t, QStringLiteral("DELETE FROM %1 WHERE EMPRESA = :EMPRESA AND ANO%2 = :ANO AND SERIE%2 = :SERIE AND CODIGO%2 = :CODIGO").arg(tablaLineas(), prefijo));
    liga(l);
    l.execute();
    db::Query a(t, QStringLiteral("DELETE FROM %1 WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND SERIE = :SERIE AND CODIGO = :CODIGO").arg(tabla()));
    liga(a);
    a.execute();
    t.commit();
}

} // namespace logistics
