/*
 * Reads and edits the articles of one company, and describes the warehouse and family tables as
 * data for the catalogue code. Plain reads share one statement and hand back copied records or an
 * in-memory index by code and bar code. Editing goes through TDMArticulo, whose article and
 * special-price sets cache their changes and write them in one transaction. Nuevo or
 * ModificarArticulo starts an edit, GuardarArticulo applies and commits it, and Cancelar drops it;
 * starting another edit or deleting cancels the current one first. Short lookups run in
 * transactions of their own, so they see only what has been committed.
 */
#include "logistics/Articulos.h"

#include <QSet>

#include "core/DModPrincipal.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "db/RowConflict.h"

namespace logistics {

namespace {

const QString kEnUso = QStringLiteral("No se puede eliminar este artículo porque está relacionado con algún albarán o reparación.");

// The one statement articles are read by: the company's, with an optional condition on :VALOR.
QString consultaArticulos(const QString& condicion, const QString& orden)
{
    // Condition and order are pasted in as SQL text, so callers pass constants only; the value
    // compared always travels as the :VALOR parameter.
    return QStringLiteral("SELECT CODIGO, REFERENCIA, DESCRIPCION, BARCODE, REFCLIENTE, PROVCODIGO, FAMILIA, PRECIOACTUAL, "
                          "PRECIOCOSTE FROM ARTICULOS WHERE EMPRESA = :EMPRESA%1 ORDER BY %2")
        .arg(condicion.isEmpty() ? QString() : QStringLiteral(" AND ") + condicion, orden);
}

// With no condition the statement has no :VALOR, so that parameter is bound only when a condition
// is given. Rows come back by ascending CODIGO, which the bar code index relies on to settle
// duplicates.
QList<TDatosArticulo> leeArticulos(db::Connection& conexion, int empresa, const QString& condicion = {}, const db::Value& valor = {})
{
    db::Transaction t(conexion, db::TransactionOptions{db::Isolation::ReadCommitted, true});
    db::Query q(t, consultaArticulos(condicion, QStringLiteral("CODIGO")));
    q.bind(QStringLiteral("EMPRESA"), empresa);
    if (!condicion.isEmpty()) q.bind(QStringLiteral("VALOR"), valor);
    q.execute();
    QList<TDatosArticulo> articulos;
    while (q.next()) {
        TDatosArticulo a;
        a.Codigo = q.field(QStringLiteral("CODIGO")).asInt();
        a.Referencia = q.field(QStringLiteral("REFERENCIA")).asString();
        a.Descripcion = q.field(QStringLiteral("DESCRIPCION")).asString();
        a.BarCode = q.field(QStringLiteral("BARCODE")).asString();
        a.RefCliente = q.field(QStringLiteral("REFCLIENTE")).asString();
        a.ProvCodigo = q.field(QStringLiteral("PROVCODIGO")).asInt();
        a.Familia = q.field(QStringLiteral("FAMILIA")).asInt();
        a.PrecioActual = q.field(QStringLiteral("PRECIOACTUAL")).asCurrency();
        a.PrecioCoste = q.field(QStringLiteral("PRECIOCOSTE")).asCurrency();
        articulos << a;
    }
    t.commit();
    return articulos;
}

// A stored bar code as the database compares it: blanks after it do not count.
QString codigoBarrasGuardado(QString barcode)
{
    while (barcode.endsWith(QLatin1Char(' '))) barcode.chop(1);
    return barcode;
}

// Counts goods-in lines plus repair lines that name the article. RDB$DATABASE is Firebird's
// one-row system table, so the query yields exactly one row and the result of next() needs no
// check. Two goods-in lines and one repair line give 3.
int cuentaUsos(db::Transaction& t, int empresa, int codigo)
{
    db::Query q(t, QStringLiteral("SELECT (SELECT COUNT(*) FROM ALBENTRADALINEAS WHERE EMPRESA = :EMPRESA AND ARTCODIGO = :CODIGO) + "
                                  "(SELECT COUNT(*) FROM REPARACIONESLINEAS WHERE EMPRESA = :EMPRESA AND ARTCODIGO = :CODIGO) AS USOS "
                                  "FROM RDB$DATABASE"));
    q.bind(QStringLiteral("EMPRESA"), empresa);
    q.bind(QStringLiteral("CODIGO"), codigo);
    q.execute();
    q.next();
    return q.field(QStringLiteral("USOS")).asInt();
}

} // namespace

DescripcionCatalogo DescripcionAlmacenes()
{
    DescripcionCatalogo d;
    d.tabla = QStringLiteral("ALMACENES");
    d.campos = {QStringLiteral("EMPRESA"), QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"), QStringLiteral("DIRECCION"),
                QStringLiteral("NUMERO"), QStringLiteral("PUERTA"), QStringLiteral("ESCALERA"), QStringLiteral("LOCALIDAD"),
                QStringLiteral("PROVINCIA"), QStringLiteral("PAIS"), QStringLiteral("CODPOSTAL")};
    // This numbering mode goes with avisoRenumeracion below, the text for when no number can be
    // given; the families use the plain maximum and set no such text.
    d.numeracion = NumeracionCatalogo::MaximoConRenumeracion;
    d.preguntaEliminar = QStringLiteral("¿Esta seguro de querer borrar este almacen?");
    d.botonEliminar = 1;
    d.avisoRenumeracion = QStringLiteral("En estos momentos existe algún problema que impide dar de alta Almacenes.\r\n"
                                         "Vuelva a intentarlo mas tarde.");
    return d;
}

DescripcionCatalogo DescripcionFamilias()
{
    DescripcionCatalogo d;
    d.tabla = QStringLiteral("FAMILIAS");
    d.campos = {QStringLiteral("EMPRESA"), QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"), QStringLiteral("OBSERVACIONES")};
    d.numeracion = NumeracionCatalogo::Maximo;
    d.ordenLista = QStringLiteral("NOMBRE");
    // The list reads only the columns it shows; OBSERVACIONES is in campos but not here.
    d.consultaLista = QStringLiteral("SELECT EMPRESA, CODIGO, NOMBRE FROM FAMILIAS WHERE EMPRESA = :EMPRESA ORDER BY NOMBRE");
    d.preguntaEliminar = QStringLiteral("¿Está seguro de que desea eliminar la familia seleccionada?");
    d.botonEliminar = 1;
    d.avisoDuplicado = QStringLiteral("Ya tiene una familia creada con ese nombre.");
    d.errorEliminar = QStringLiteral("Ha ocurrido un error eliminando la familia:");
    return d;
}

QString CodigoBarrasTecleado(const QString& texto)
{
    return texto.trimmed();
}

// Both indexes hold positions in articulos_, not pointers, so they stay right when the whole
// object is assigned, as Carga does.
TArticulosTaller::TArticulosTaller(QList<TDatosArticulo> articulos) : articulos_(std::move(articulos))
{
    for (int i = 0; i < articulos_.size(); ++i) {
        porCodigo_.insert(articulos_[i].Codigo, i);
        const QString barcode = codigoBarrasGuardado(articulos_[i].BarCode);
        // Articles without a bar code are not indexed, and the first of several sharing one wins.
        // From leeArticulos that is the lowest code: if articles 4 and 9 both carry "843",
        // PorBarcode("843") gives article 4.
        if (!barcode.isEmpty() && !porBarcode_.contains(barcode)) porBarcode_.insert(barcode, i);
    }
}

void TArticulosTaller::Carga(db::Connection& conexion, int empresa)
{
    *this = TArticulosTaller(leeArticulos(conexion, empresa));
}

// The pointer leads into this object's own list, so it must not be kept past a new Carga or the
// object's end. An unknown code gives nullptr.
const TDatosArticulo* TArticulosTaller::PorCodigo(int codigo) const
{
    const auto it = porCodigo_.constFind(codigo);
    return it == porCodigo_.constEnd() ? nullptr : &articulos_[*it];
}

// The text is trimmed as typed input before the lookup, so " 843 " finds "843". Blank text gives
// nullptr, with the same limit on the pointer's life as PorCodigo.
const TDatosArticulo* TArticulosTaller::PorBarcode(const QString& barcode) const
{
    const QString clave = CodigoBarrasTecleado(barcode);
    if (clave.isEmpty()) return nullptr;
    const auto it = porBarcode_.constFind(clave);
    return it == porBarcode_.constEnd() ? nullptr : &articulos_[*it];
}

std::optional<TDatosArticulo> LeeArticulo(db::Connection& conexion, int empresa, int codigo)
{
    // The one-row result goes through the same index type as the full list. The record is copied
    // out below because the index, and the pointer into it, end with this function.
    const TArticulosTaller a(leeArticulos(conexion, empresa, QStringLiteral("CODIGO = :VALOR"), db::Value(qint64(codigo))));
    const TDatosArticulo* p = a.PorCodigo(codigo);
    return p ? std::optional<TDatosArticulo>(*p) : std::nullopt;
}

std::optional<TDatosArticulo> LeeArticuloPorCodigoBarras(db::Connection& conexion, int empresa, const QString& codigoBarras)
{
    const QString clave = CodigoBarrasTecleado(codigoBarras);
    // A blank code stops here; otherwise the query would look for articles whose BARCODE is blank.
    if (clave.isEmpty()) return std::nullopt;
    const TArticulosTaller a(leeArticulos(conexion, empresa, QStringLiteral("BARCODE = :VALOR"), db::Value(clave)));
    // When several articles share the code, this picks the lowest CODIGO, the same answer the
    // in-memory index gives.
    const TDatosArticulo* p = a.PorBarcode(clave);
    return p ? std::optional<TDatosArticulo>(*p) : std::nullopt;
}

// Returns only the text, ordered by description; whoever runs it must still bind :EMPRESA.
QString ConsultaArticulosLookup()
{
    return consultaArticulos(QString(), QStringLiteral("DESCRIPCION"));
}

// Gives the count outside any edit. Eliminar does not rely on it and counts again inside its own
// transaction.
int UsosArticulo(db::Connection& conexion, int empresa, int codigo)
{
    db::Transaction t(conexion, db::TransactionOptions{db::Isolation::ReadCommitted, true});
    return cuentaUsos(t, empresa, codigo);
}

// ---- TDMArticulo ----

TDMArticulo::TDMArticulo(db::Connection& conexion, int empresa, QObject* parent)
    : QObject(parent), conexion_(&conexion), empresa_(empresa)
{
    reiniciaTransaccion();
    articulo_.setSelectSql(QStringLiteral("SELECT * FROM ARTICULOS WHERE EMPRESA = :EMPRESA AND CODIGO = :CODIGO"));
    articulo_.setUpdateTable(QStringLiteral("ARTICULOS"), {QStringLiteral("EMPRESA"), QStringLiteral("CODIGO")});
    db::checkWholeRecord(articulo_);
    // Posted changes stay in memory until GuardarArticulo applies them, which is what lets
    // Cancelar drop them without touching the table.
    articulo_.setCachedUpdates(true);
    articulo_.onNewRecord([this](db::RecordSet& r) { r.setValue(QStringLiteral("EMPRESA"), empresa_); });

    // The left join keeps a price in the list even when its group has no row in CLIENTESGRUPOS;
    // the name is then null.
    precios_.setSelectSql(QStringLiteral(
        "SELECT P.EMPRESA, P.ARTICULOCODIGO, P.CLIENTEGRUPOCODIGO, P.PRECIO, G.NOMBRE AS NOMBREGRUPO "
        "FROM ARTICULOSPRECIOSGRUPOCLIENTE P LEFT JOIN CLIENTESGRUPOS G ON G.EMPRESA = P.EMPRESA AND G.CODIGO = P.CLIENTEGRUPOCODIGO "
        "WHERE P.EMPRESA = :EMPRESA AND P.ARTICULOCODIGO = :CODIGO ORDER BY G.NOMBRE"));
    // The last list names the table's own columns; NOMBREGRUPO comes from the join and must stay
    // out of what is written.
    precios_.setUpdateTable(QStringLiteral("ARTICULOSPRECIOSGRUPOCLIENTE"),
                            {QStringLiteral("EMPRESA"), QStringLiteral("ARTICULOCODIGO"), QStringLiteral("CLIENTEGRUPOCODIGO")},
                            {QStringLiteral("EMPRESA"), QStringLiteral("ARTICULOCODIGO"), QStringLiteral("CLIENTEGRUPOCODIGO"),
                             QStringLiteral("PRECIO")});
    precios_.setCachedUpdates(true);
    precios_.setLabel(QStringLiteral("CLIENTEGRUPOCODIGO"), QStringLiteral("Grupo"));
    precios_.setLabel(QStringLiteral("PRECIO"), QStringLiteral("Precio"));
    // A new price copies the article's code at this moment, so the article must already be open
    // with its CODIGO set, as Nuevo does right after appending.
    precios_.onNewRecord([this](db::RecordSet& r) {
        r.setValue(QStringLiteral("EMPRESA"), empresa_);
        r.setValue(QStringLiteral("ARTICULOCODIGO"), articulo_.value(QStringLiteral("CODIGO")));
    });
    // The group's name follows its code.
    precios_.onChange(QStringLiteral("CLIENTEGRUPOCODIGO"), [this](db::RecordSet& r) {
        // Stays empty when the code matches no group, so the name of the previous choice does not
        // linger.
        QString nombre;
        const QVariant codigo = r.value(QStringLiteral("CLIENTEGRUPOCODIGO"));
        db::Transaction t(*conexion_, db::TransactionOptions{db::Isolation::ReadCommitted, true});
        db::Query q(t, QStringLiteral("SELECT NOMBRE FROM CLIENTESGRUPOS WHERE EMPRESA = :EMPRESA AND CODIGO = :CODIGO"));
        q.bind(QStringLiteral("EMPRESA"), empresa_);
        q.bindVariant(QStringLiteral("CODIGO"), codigo);
        q.execute();
        if (q.next()) nombre = q.field(QStringLiteral("NOMBRE")).asString();
        r.setValueIgnoringReadOnly(QStringLiteral("NOMBREGRUPO"), nombre);
    });
    // One price per group: a second one is refused here rather than by the key at saving.
    precios_.onBeforePost([](db::RecordSet& r) {
        // Checked before the comparison below, because a null converts to 0 and would be treated
        // as group 0.
        if (r.isNull(QStringLiteral("CLIENTEGRUPOCODIGO"))) throw db::Refused(QStringLiteral("Debe indicar el grupo del precio especial."));
        const QVariant grupo = r.value(QStringLiteral("CLIENTEGRUPOCODIGO"));
        const int campo = r.fieldIndex(QStringLiteral("CLIENTEGRUPOCODIGO"));
        // The row being posted is skipped, or changing only its price would clash with itself.
        // With groups 3 and 5 stored, a new row for 5 is refused, while editing the price of the
        // existing 5 passes.
        for (int i = 0; i < r.rowCount(); ++i)
            if (i != r.currentRow() && r.valueAt(i, campo).toLongLong() == grupo.toLongLong())
                throw db::Refused(QStringLiteral("Ya existe un precio especial del artículo para ese grupo."));
    });
    // The group just used has to leave the list of free groups.
    precios_.onAfterPost([this](db::RecordSet&) { RefrescaGrupos(); });

    // grupos_ has no statement of its own: its fields are declared by hand and RefrescaGrupos
    // fills it from memory.
    db::FieldDef codigo;
    codigo.name = QStringLiteral("CODIGO");
    codigo.type = db::FieldType::Integer;
    grupos_.addField(codigo);
    db::FieldDef nombre;
    nombre.name = QStringLiteral("NOMBRE");
    nombre.size = 255;
    grupos_.addField(nombre);
    grupos_.openEmpty();

    // Families are read once, when the module is built; the methods below do not read them again.
    familias_.setSelectSql(QStringLiteral("SELECT CODIGO, NOMBRE FROM FAMILIAS WHERE EMPRESA = :EMPRESA ORDER BY NOMBRE"));
    familias_.setParam(QStringLiteral("EMPRESA"), empresa_);
    familias_.open(*conexion_);
    familias_.fetchAll();
}

TDMArticulo::~TDMArticulo() = default;

// The unique_ptr owns the transaction while both sets get a bare pointer to it, so replacing it
// means giving both the new one in the same step.
void TDMArticulo::reiniciaTransaccion()
{
    // No waiting: an article another user holds is told at once.
    transaccion_ = std::make_unique<db::Transaction>(*conexion_, db::TransactionOptions{db::Isolation::ReadCommitted, false, false});
    articulo_.setWriteTransaction(transaccion_.get());
    precios_.setWriteTransaction(transaccion_.get());
}

// One more than the company's highest code: 41 gives 42, and a company without articles, where MAX
// is null, gives 1. The number is not reserved, so two users can be given the same one before
// either saves.
int TDMArticulo::SiguienteCodigo() const
{
    db::Transaction t(*conexion_, db::TransactionOptions{db::Isolation::ReadCommitted, true});
    db::Query q(t, QStringLiteral("SELECT MAX(CODIGO) AS MAXIMO FROM ARTICULOS WHERE EMPRESA = :EMPRESA"));
    q.bind(QStringLiteral("EMPRESA"), empresa_);
    q.execute();
    return (q.next() && !q.field(QStringLiteral("MAXIMO")).isNull() ? q.field(QStringLiteral("MAXIMO")).asInt() : 0) + 1;
}

// Closes both sets, then reopens them for the same code in the module's write transaction, so what
// is read and what is later written belong together. For a new code they normally open empty.
void TDMArticulo::abre(int codigo)
{
    articulo_.close();
    precios_.close();
    articulo_.setParam(QStringLiteral("EMPRESA"), empresa_);
    articulo_.setParam(QStringLiteral("CODIGO"), codigo);
    precios_.setParam(QStringLiteral("EMPRESA"), empresa_);
    precios_.setParam(QStringLiteral("CODIGO"), codigo);
    articulo_.open(*transaccion_);
    articulo_.fetchAll();
    precios_.open(*transaccion_);
    precios_.fetchAll();
}

void TDMArticulo::Nuevo()
{
    // Drops unsaved work of the previous article and ends its transaction before the sets are
    // reopened.
    Cancelar();
    const int codigo = SiguienteCodigo();
    abre(codigo);
    articulo_.append();
    articulo_.setValue(QStringLiteral("CODIGO"), codigo);
    // The reference starts as the code in text, for example "42" for 42, and can be changed before
    // saving.
    articulo_.setValue(QStringLiteral("REFERENCIA"), QString::number(codigo));
    RefrescaGrupos();
}

// Returns false when the article does not exist. A row held by another user raises an error
// instead, which TextoErrorGuardar can put into words.
bool TDMArticulo::ModificarArticulo(int codigo)
{
    Cancelar();
    try {
        // The row is held by this module's transaction until it ends.
        db::Query bloqueo(*transaccion_, QStringLiteral("SELECT CODIGO FROM ARTICULOS WHERE EMPRESA = :EMPRESA AND CODIGO = :CODIGO WITH LOCK"));
        bloqueo.bind(QStringLiteral("EMPRESA"), empresa_);
        bloqueo.bind(QStringLiteral("CODIGO"), codigo);
        bloqueo.execute();
        if (!bloqueo.next()) {
            transaccion_->rollback();
            return false;
        }
        // Read only after the lock is held, so nobody can change the article between the reading
        // and the editing.
        abre(codigo);
        RefrescaGrupos();
        articulo_.edit();
    } catch (...) {
        if (transaccion_->isActive()) transaccion_->rollback();
        throw;
    }
    return true;
}

// Rebuilds the groups that can still take a special price. Stored prices are excluded by the
// statement, and those entered but not yet saved by the set gathered here, since the separate
// transaction cannot see them.
void TDMArticulo::RefrescaGrupos()
{
    QSet<qint64> tomados;
    const int campo = precios_.isOpen() ? precios_.fieldIndex(QStringLiteral("CLIENTEGRUPOCODIGO")) : -1;
    // A row being edited or inserted does not count as taking its group; in Browse every row does.
    // With rows for groups 3 and 5 and the second in edit, only 3 is gathered.
    if (campo >= 0)
        for (int i = 0; i < precios_.rowCount(); ++i)
            if (i != precios_.currentRow() || precios_.state() == db::RecordSet::State::Browse)
                tomados.insert(precios_.valueAt(i, campo).toLongLong());
    QList<QVariantList> filas;
    db::Transaction t(*conexion_, db::TransactionOptions{db::Isolation::ReadCommitted, true});
    db::Query q(t, QStringLiteral("SELECT G.CODIGO, G.NOMBRE FROM CLIENTESGRUPOS G WHERE G.EMPRESA = :EMPRESA AND NOT EXISTS "
                                  "(SELECT 1 FROM ARTICULOSPRECIOSGRUPOCLIENTE P WHERE P.EMPRESA = G.EMPRESA "
                                  "AND P.ARTICULOCODIGO = :ARTICULO AND P.CLIENTEGRUPOCODIGO = G.CODIGO) ORDER BY G.NOMBRE"));
    q.bind(QStringLiteral("EMPRESA"), empresa_);
    // With no article open a null is bound; it equals nothing, so the statement excludes no group.
    q.bindVariant(QStringLiteral("ARTICULO"), articulo_.isOpen() ? articulo_.value(QStringLiteral("CODIGO")) : QVariant());
    q.execute();
    while (q.next()) {
        const int codigo = q.field(QStringLiteral("CODIGO")).asInt();
        if (!tomados.contains(codigo)) filas.append({codigo, q.field(QStringLiteral("NOMBRE")).asString()});
    }
    grupos_.close();
    grupos_.openEmpty();
    // Loaded as unchanged, so filling the list does not count as pending edits.
    grupos_.appendRows(filas, db::RecordSet::RowStatus::Unchanged);
    if (grupos_.rowCount() > 0) grupos_.first();
}

void TDMArticulo::NuevoPrecio()
{
    // Done before the append, so the new row opens with the groups left over by the prices already
    // entered.
    RefrescaGrupos();
    precios_.append();
}

bool TDMArticulo::HayCambios() const
{
    const auto enEdicion = [](const db::RecordSet& r) {
        return r.state() == db::RecordSet::State::Edit || r.state() == db::RecordSet::State::Insert;
    };
    // An article merely in Edit is not a change, because ModificarArticulo leaves it in that state
    // at once. Insert does count, so an article from Nuevo reports changes even before anything is
    // typed.
    return precios_.hasPendingChanges() || enEdicion(precios_) || articulo_.hasPendingChanges() ||
           articulo_.state() == db::RecordSet::State::Insert;
}

void TDMArticulo::GuardarArticulo()
{
    // Posting runs the group checks and may throw db::Refused. That happens outside the try, so
    // the transaction and its row lock survive and the user can correct the price.
    if (precios_.state() != db::RecordSet::State::Browse && precios_.state() != db::RecordSet::State::Inactive) precios_.post();
    if (articulo_.state() != db::RecordSet::State::Browse) articulo_.post();
    const int codigo = int(articulo_.asInt(QStringLiteral("CODIGO")));
    try {
        // The article goes first so that its row exists before prices that refer to it are
        // written; one commit covers both.
        articulo_.applyUpdates(*transaccion_);
        precios_.applyUpdates(*transaccion_);
        transaccion_->commit();
    } catch (...) {
        if (transaccion_->isActive()) transaccion_->rollback();
        throw;
    }
    // Only after the commit do the sets take their changes as saved; on an error the code leaves
    // above and they are not marked so.
    articulo_.commitUpdates();
    precios_.commitUpdates();
    emit Guardado(codigo);
    if (TDMPrincipal* principal = DMPrincipal()) {
        try {
            // The article is already stored here, so a database error while refreshing the shared
            // table is swallowed rather than reported as a failed save.
            principal->RefrescaTabla(QStringLiteral("ARTICULOS"));
        } catch (const db::Error&) {
        }
    }
}

// Works from the inside out: the row being typed, then posted changes still in memory, then the
// transaction, whose rollback frees the row locked by ModificarArticulo. The open checks let it
// run before any article was opened.
void TDMArticulo::Cancelar()
{
    if (precios_.isOpen() && precios_.state() != db::RecordSet::State::Browse) precios_.cancel();
    if (articulo_.isOpen() && articulo_.state() != db::RecordSet::State::Browse) articulo_.cancel();
    if (precios_.isOpen()) precios_.cancelUpdates();
    if (articulo_.isOpen()) articulo_.cancelUpdates();
    if (transaccion_->isActive()) transaccion_->rollback();
}

// False covers a declined question, an article in use and a database error; the last two have
// already been told to the user.
bool TDMArticulo::Eliminar(int codigo, bool preguntar)
{
    if (preguntar && !MensajePregunta(QStringLiteral("¿Está seguro de que desea eliminar el artículo seleccionado?"), 2, true)) return false;
    Cancelar();
    try {
        // Counted in the same transaction that deletes, and before anything is removed.
        if (cuentaUsos(*transaccion_, empresa_, codigo) > 0) {
            transaccion_->rollback();
            MensajeAviso(kEnUso);
            return false;
        }
        // The special prices go with their article.
        for (const QString& sql : {QStringLiteral("DELETE FROM ARTICULOSPRECIOSGRUPOCLIENTE WHERE EMPRESA = :EMPRESA AND ARTICULOCODIGO = :CODIGO"),
                                   QStringLiteral("DELETE FROM ARTICULOS WHERE EMPRESA = :EMPRESA AND CODIGO = :CODIGO")}) {
            db::Query q(*transaccion_, sql);
            q.bind(QStringLiteral("EMPRESA"), empresa_);
            q.bind(QStringLiteral("CODIGO"), codigo);
            q.execute();
        }
        transaccion_->commit();
    } catch (const db::Error& e) {
        if (transaccion_->isActive()) transaccion_->rollback();
        MensajeError(TextoErrorBaseDatos(e), true);
        return false;
    }
    // Deletion is announced with the same signal as saving, so a listener cannot assume that the
    // code still exists.
    emit Guardado(codigo);
    return true;
}

// Words the errors that GuardarArticulo and ModificarArticulo throw. A unique violation is the
// usual end of two users being given the same new code; a lock conflict comes at once because the
// module's transaction does not wait.
QString TDMArticulo::TextoErrorGuardar(const db::Error& e)
{
    if (e.isUniqueViolation()) return QStringLiteral("El código de artículo indicado ya está siendo utilizado.");
    if (e.isLockConflict()) return QStringLiteral("El artículo está siendo editado por otro usuario.");
    return TextoErrorBaseDatos(e);
}

} // namespace logistics
