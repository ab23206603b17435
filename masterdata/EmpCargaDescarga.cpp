/*
 * Edits, deletes and searches loading companies and their addresses over one transaction, the
 * module's own or a caller's. Selecciona or Nuevo fills registro_ and direcciones_, whose changes
 * stay in memory until Guardar writes them through guarda; Cancela drops them. Eliminar reloads
 * the same two sets, so it replaces whatever was being edited. With its own transaction the module
 * commits or rolls back; in a caller's it only goes back to a savepoint. After a success Guardado
 * is emitted, and the shared notice as well when the work was committed here.
 */
#include "masterdata/EmpCargaDescarga.h"

#include "base/Excepciones.h"
#include "base/UtilidadesTextos.h"
#include "core/Mensajes.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/RenumberingInsert.h"
#include "db/Transaction.h"
#include "db/RowConflict.h"

namespace masterdata {

namespace {

const QString kEmpresa = QStringLiteral("EMPRESA");
const QString kCodigo = QStringLiteral("CODIGO");
const QString kCodEmpresa = QStringLiteral("CODEMPRESA");
const QString kCodDireccion = QStringLiteral("CODDIRECCION");

// The parameter C is bound only when the statement contains it. MAX over no rows is NULL and
// counts as 0, so the first code given out is 1.
int maximo(db::Transaction& t, const QString& sql, int empresa, int codigo = 0)
{
    db::Query q(t, sql);
    q.bind(QStringLiteral("E"), empresa);
    if (sql.contains(QStringLiteral(":C"))) q.bind(QStringLiteral("C"), codigo);
    q.execute();
    return q.next() && !q.field(0).isNull() ? q.field(0).asInt() : 0;
}

// The street line of an address.
void direccionCompleta(db::RecordSet& r, const QString& nombre, const QString& etiqueta)
{
    r.addCalculatedField({nombre, db::FieldType::String, 400, 0, false, etiqueta},
                         {QStringLiteral("TIPOVIA"), QStringLiteral("DIRECCION"), QStringLiteral("NUMERO"),
                          QStringLiteral("ESCALERA"), QStringLiteral("PUERTA")},
                         [](const db::RecordSet& d) {
                             return QVariant(ComponeDireccion(d.asString(QStringLiteral("TIPOVIA")), d.asString(QStringLiteral("DIRECCION")),
                                                              d.asString(QStringLiteral("NUMERO")), d.asString(QStringLiteral("ESCALERA")),
                                                              d.asString(QStringLiteral("PUERTA"))));
                         });
}

// Shared by the three address sets. The search selects only some of these columns, FAX for one not
// being among them, and gets the labels all the same.
void etiquetasDireccion(db::RecordSet& r)
{
    for (const auto& [c, e] : {std::pair{"DELEGACION", "Delegación"}, {"TIPOVIA", "Vía"}, {"DIRECCION", "Dirección"},
                               {"NUMERO", "Número"}, {"PUERTA", "Puerta"}, {"ESCALERA", "Escalera"}, {"POLIGONO", "Polígono"},
                               {"LOCALIDAD", "Localidad"}, {"PROVINCIA", "Provincia"}, {"CODPOSTAL", "Cód. postal"},
                               {"PAIS", "País"}, {"TELEFONO", "Teléfono"}, {"FAX", "Fax"}, {"EMAIL", "E-mail"}, {"HORARIO", "Horario"}})
        r.setLabel(QString::fromUtf8(c), QString::fromUtf8(e));
}

} // namespace

TAvisosEmpCargaDescarga& AvisosEmpCargaDescarga()
{
    // One sender for the whole program, created on first use, so a window connected to it hears of
    // commits made by any module.
    static TAvisosEmpCargaDescarga avisos;
    return avisos;
}

TDMEmpCargaDescarga::TDMEmpCargaDescarga(db::Connection& conexion, int empresa, db::Transaction* externa, QObject* parent)
    : QObject(parent), conexion_(&conexion), empresa_(empresa), externa_(externa)
{
    // externa_ stays the test of who may commit, while statements go through transaccion_ in both
    // cases. A caller's transaction must outlive this object, which keeps only a pointer to it.
    if (!externa_) propia_ = std::make_unique<db::Transaction>(conexion, db::Isolation::ReadCommitted);
    transaccion_ = externa_ ? externa_ : propia_.get();

    empresas_.setSelectSql(QStringLiteral("SELECT * FROM EMPCARGADESCARGA WHERE EMPRESA = :EMPRESA ORDER BY EMPRESA, NOMBRE, CODIGO"));
    for (const auto& [c, e] : {std::pair{"NOMBRE", "Nombre"}, {"RAZONSOCIAL", "Razón social"}, {"NIF", "CIF"},
                               {"EMAIL", "E-mail"}, {"CONTACTO", "Contacto"}, {"OBSERVACIONES", "Observaciones"}})
        empresas_.setLabel(QString::fromUtf8(c), QString::fromUtf8(e));

    // The inner join leaves out companies without addresses. The company's e-mail and remarks take
    // aliases to keep them apart from the address's own columns in D.*.
    listaDirecciones_.setSelectSql(QStringLiteral(
        "SELECT D.*, E.NOMBRE AS EMPNOMBRE, E.RAZONSOCIAL, E.NIF, E.EMAIL AS EMPEMAIL, E.OBSERVACIONES AS EMPOBSERVACIONES "
        "FROM EMPCARGADESCARGADIRECCIONES D JOIN EMPCARGADESCARGA E ON E.EMPRESA = D.EMPRESA AND E.CODIGO = D.CODEMPRESA "
        "WHERE D.EMPRESA = :EMPRESA ORDER BY E.NOMBRE, D.DELEGACION, D.CODEMPRESA, D.CODDIRECCION"));
    etiquetasDireccion(listaDirecciones_);
    for (const auto& [c, e] : {std::pair{"EMPNOMBRE", "Nombre empresa"}, {"RAZONSOCIAL", "Razón social"}, {"NIF", "NIF/CIF"},
                               {"EMPEMAIL", "E-mail empresa"}, {"EMPOBSERVACIONES", "Observaciones"}})
        listaDirecciones_.setLabel(QString::fromUtf8(c), QString::fromUtf8(e));
    direccionCompleta(listaDirecciones_, QStringLiteral("DIRECCIONCOMPLETA"), QStringLiteral("Dirección completa"));

    registro_.setSelectSql(QStringLiteral("SELECT * FROM EMPCARGADESCARGA WHERE EMPRESA = :EMPRESA AND CODIGO = :CODIGO"));
    registro_.setUpdateTable(QStringLiteral("EMPCARGADESCARGA"), {kEmpresa, kCodigo});
    db::checkWholeRecord(registro_);
    registro_.setCachedUpdates(true);
    registro_.onNewRecord([this](db::RecordSet& r) {
        r.setValue(kEmpresa, empresa_);
        // The code is only a proposal, read when the row is added. Another user can store the same
        // one before this entry is saved, which Guardar resolves.
        r.setValue(kCodigo, SiguienteCodigo());
    });

    direcciones_.setSelectSql(QStringLiteral(
        "SELECT * FROM EMPCARGADESCARGADIRECCIONES WHERE EMPRESA = :EMPRESA AND CODEMPRESA = :CODEMPRESA ORDER BY CODDIRECCION"));
    direcciones_.setUpdateTable(QStringLiteral("EMPCARGADESCARGADIRECCIONES"), {kEmpresa, kCodEmpresa, kCodDireccion});
    direcciones_.setCachedUpdates(true);
    etiquetasDireccion(direcciones_);
    direccionCompleta(direcciones_, QStringLiteral("DIRECOMP"), QStringLiteral("Dirección"));
    direcciones_.onNewRecord([this](db::RecordSet& r) {
        // The code comes from registro_, so the company row must be in place before an address is
        // added.
        const int codigo = int(registro_.asInt(kCodigo));
        // Stored addresses and those added in this edit alike.
        int mayor = maximo(*transaccion_,
                           QStringLiteral("SELECT MAX(CODDIRECCION) FROM EMPCARGADESCARGADIRECCIONES WHERE EMPRESA = :E AND CODEMPRESA = :C"),
                           empresa_, codigo);
        const int campo = r.fieldIndex(kCodDireccion);
        // With 3 the highest stored code and 4 added but not yet saved, the new address gets 5.
        // The current row is skipped because it is the one being numbered.
        for (int fila = 0; fila < r.rowCount(); ++fila)
            if (fila != r.currentRow()) mayor = std::max(mayor, r.valueAt(fila, campo).toInt());
        r.setValue(kEmpresa, empresa_);
        r.setValue(kCodEmpresa, codigo);
        r.setValue(kCodDireccion, mayor + 1);
    });
    direcciones_.onBeforePost([](db::RecordSet& r) {
        // Throwing here stops the post. guarda posts the open row before its first statement, so a
        // missing name is refused with nothing written; a name of blanks counts as missing.
        if (r.asString(QStringLiteral("DELEGACION")).trimmed().isEmpty())
            throw db::Refused(QStringLiteral("Debe especificar el nombre de la delegación."));
    });

    // Busca sets a text with these same columns before it opens the set, so a column added here
    // has to be added there too.
    busqueda_.setSelectSql(QStringLiteral(
        "SELECT E.NOMBRE AS EMPNOMBRE, D.DELEGACION, D.DIRECCION, D.CODPOSTAL, D.LOCALIDAD, D.PROVINCIA, E.NIF, "
        "D.CODEMPRESA, D.CODDIRECCION FROM EMPCARGADESCARGADIRECCIONES D "
        "JOIN EMPCARGADESCARGA E ON E.EMPRESA = D.EMPRESA AND E.CODIGO = D.CODEMPRESA WHERE D.EMPRESA = :EMPRESA"));
    // Large results are read as the grid scrolls.
    busqueda_.setFetchBatch(1000);
    busqueda_.setLabel(QStringLiteral("EMPNOMBRE"), QStringLiteral("Empresa"));
    etiquetasDireccion(busqueda_);
    busqueda_.setLabel(QStringLiteral("NIF"), QStringLiteral("NIF"));
}

TDMEmpCargaDescarga::~TDMEmpCargaDescarga()
{
    // The sets are closed while their transaction still exists; propia_ is destroyed only after
    // this body has run.
    for (db::RecordSet* r : {&busqueda_, &direcciones_, &registro_, &listaDirecciones_, &empresas_}) r->close();
}

void TDMEmpCargaDescarga::AbreEmpresas()
{
    empresas_.close();
    empresas_.setParam(kEmpresa, empresa_);
    empresas_.open(*transaccion_);
}

void TDMEmpCargaDescarga::AbreListaDirecciones()
{
    listaDirecciones_.close();
    listaDirecciones_.setParam(kEmpresa, empresa_);
    listaDirecciones_.open(*transaccion_);
}

int TDMEmpCargaDescarga::SiguienteCodigo()
{
    return 1 + maximo(*transaccion_, QStringLiteral("SELECT MAX(CODIGO) FROM EMPCARGADESCARGA WHERE EMPRESA = :E"), empresa_);
}

bool TDMEmpCargaDescarga::Selecciona(int codigo)
{
    registro_.close();
    registro_.setParam(kEmpresa, empresa_);
    registro_.setParam(kCodigo, codigo);
    registro_.open(*transaccion_);
    // Both sets are read to the end because the address numbering, asignaCodigo and Eliminar work
    // on the loaded rows and must see them all.
    registro_.fetchAll();
    direcciones_.close();
    direcciones_.setParam(kEmpresa, empresa_);
    direcciones_.setParam(kCodEmpresa, codigo);
    direcciones_.open(*transaccion_);
    direcciones_.fetchAll();
    return !registro_.isEmpty();
}

void TDMEmpCargaDescarga::Nuevo(const QString& nombre)
{
    // Codes given out here start at 1, so selecting 0 leaves both sets open and empty, ready for
    // the new row.
    Selecciona(0);
    registro_.append();
    // Tests for null, not for empty: the default argument leaves NOMBRE unset, while an empty but
    // non-null text is assigned.
    if (!nombre.isNull()) registro_.setValue(QStringLiteral("NOMBRE"), nombre);
}

void TDMEmpCargaDescarga::NuevaDireccion() { direcciones_.append(); }

// Moves an unsaved company to another code together with its addresses, which would otherwise
// point at the company that took the old one. Going from 7 to 8, the company row gets CODIGO 8 and
// its addresses CODEMPRESA 8; their CODDIRECCION values stay.
void TDMEmpCargaDescarga::asignaCodigo(int codigo)
{
    registro_.setValue(kCodigo, codigo);
    registro_.post();
    const int campo = direcciones_.fieldIndex(kCodEmpresa);
    for (int fila = 0; fila < direcciones_.rowCount(); ++fila) {
        if (direcciones_.valueAt(fila, campo).toInt() == codigo) continue;
        direcciones_.moveTo(fila);
        direcciones_.setValue(kCodEmpresa, codigo);
        direcciones_.post();
    }
}

void TDMEmpCargaDescarga::guarda()
{
    // A row still being typed is not among the pending changes until it is posted, so the save
    // would miss it.
    if (registro_.state() != db::RecordSet::State::Browse) registro_.post();
    if (direcciones_.state() != db::RecordSet::State::Browse) direcciones_.post();
    const bool propia = TransaccionPropia();
    // In a caller's transaction only this save is undone on failure.
    if (!propia) db::Query(*transaccion_, QStringLiteral("SAVEPOINT EMPCARGADESCARGA")).execute();
    try {
        // The order matters: removed addresses go first, then the company, then added and changed
        // addresses, so a new company's row exists before the addresses that carry its code.
        direcciones_.applyDeletes(*transaccion_);
        registro_.applyUpdates(*transaccion_);
        direcciones_.applyChanges(*transaccion_);
        // The retaining commit makes the work permanent but keeps the transaction's context, so
        // sets opened in it can go on being read.
        if (propia) transaccion_->commitRetaining();
    } catch (...) {
        if (propia) {
            if (transaccion_->isActive()) transaccion_->rollback();
        } else {
            // An error while going back to the savepoint is dropped so that the original one is
            // rethrown; Guardar needs that one to recognise a duplicate key.
            try {
                db::Query(*transaccion_, QStringLiteral("ROLLBACK TO SAVEPOINT EMPCARGADESCARGA")).execute();
            } catch (const db::Error&) {
            }
        }
        throw;
    }
    // The pending changes are cleared only once all the statements have succeeded. After a failure
    // they remain, which lets Guardar try again with another code.
    registro_.commitUpdates();
    direcciones_.commitUpdates();
}

bool TDMEmpCargaDescarga::Guardar()
{
    // Worked out before guarda, since posting and saving change both states. A new row is in state
    // Insert while being typed and has status Inserted once posted.
    const bool nueva = registro_.rowStatus(registro_.currentRow()) == db::RecordSet::RowStatus::Inserted
                       || registro_.state() == db::RecordSet::State::Insert;
    try {
        guarda();
    } catch (const db::Error& e) {
        // Only a new company may change its code; a duplicate key on an existing one is passed on
        // like any other error.
        if (!nueva || !db::isDuplicateKey(e)) throw;
        // Another user took the code: the next free one, twice at most.
        bool guardada = false;
        for (int intento = 1; intento <= 2 && !guardada; ++intento) {
            try {
                // The highest code is read again on each try. If 7 was taken and is now the
                // highest, this try uses 8; with the first save that makes three attempts at most.
                asignaCodigo(SiguienteCodigo());
                guarda();
                guardada = true;
            } catch (const db::Error& e2) {
                if (!db::isDuplicateKey(e2)) throw;
                MensajeError(QStringLiteral("En estos momentos existe algún problema que impide guardar empresas de carga/descarga."), true);
            }
        }
        if (!guardada) return false;
    }
    // Read after saving, because a retry may have replaced the code the entry started with.
    const int codigo = int(registro_.asInt(kCodigo));
    emit Guardado(codigo);
    // In a caller's transaction nothing is committed yet, so other windows could not read the
    // change and are not told.
    if (TransaccionPropia()) emit AvisosEmpCargaDescarga().Guardado(empresa_, codigo);
    return true;
}

void TDMEmpCargaDescarga::Cancela()
{
    // The row being edited is cancelled first, then the posted changes are dropped. A caller's
    // transaction is left as it is, for its owner to end.
    if (direcciones_.state() != db::RecordSet::State::Browse) direcciones_.cancel();
    direcciones_.cancelUpdates();
    if (registro_.state() != db::RecordSet::State::Browse) registro_.cancel();
    registro_.cancelUpdates();
    if (TransaccionPropia() && transaccion_->isActive()) transaccion_->rollback();
}

void TDMEmpCargaDescarga::Eliminar(int codigo, int direccion)
{
    const QString error = direccion != 0 ? QStringLiteral("Ha ocurrido un error eliminado la dirección de carga/descarga.")
                                         : QStringLiteral("Ha ocurrido un error eliminado la empresa de carga/descarga.");
    const bool propia = TransaccionPropia();
    try {
        Selecciona(codigo);
        if (registro_.isEmpty()) throw EVelmora(QStringLiteral("No existe ninguna empresa de carga/descarga con ese código."));
        if (direccion != 0) {
            if (!direcciones_.locate({{kCodDireccion, direccion}}))
                throw EVelmora(QStringLiteral("No existe ninguna dirección con ese código."));
            // This removal is only pending; the database is touched by applyDeletes further down,
            // after the check for linked customers.
            direcciones_.remove();
        } else {
            while (!direcciones_.isEmpty()) {
                direcciones_.first();
                direcciones_.remove();
            }
        }
        // Decided from the rows left in memory. If company 4 has only address 2, Eliminar(4, 2)
        // deletes the company too; if it also has address 3, the company stays.
        const bool sinDirecciones = direcciones_.isEmpty();
        if (sinDirecciones) {
            db::Query uso(*transaccion_, QStringLiteral("SELECT COUNT(*) FROM CLIENTEEMPRESADECARGA WHERE EMPRESA = :E AND IDEMPRESADECARGA = :C"));
            uso.bind(QStringLiteral("E"), empresa_).bind(QStringLiteral("C"), codigo).execute();
            if (uso.next() && uso.field(0).asInt() > 0)
                throw EVelmora(QStringLiteral("No se puede eliminar la empresa de carga/descarga porque hay clientes que la tienen asociada."));
        }
        if (!propia) db::Query(*transaccion_, QStringLiteral("SAVEPOINT EMPCARGADESCARGA")).execute();
        try {
            // Addresses go before their company. Both deletes share the commit or the savepoint,
            // so either both take effect or neither does.
            direcciones_.applyDeletes(*transaccion_);
            if (sinDirecciones) {
                db::Query q(*transaccion_, QStringLiteral("DELETE FROM EMPCARGADESCARGA WHERE EMPRESA = :E AND CODIGO = :C"));
                q.bind(QStringLiteral("E"), empresa_).bind(QStringLiteral("C"), codigo).execute();
            }
            if (propia) transaccion_->commitRetaining();
        } catch (...) {
            if (!propia) db::Query(*transaccion_, QStringLiteral("ROLLBACK TO SAVEPOINT EMPCARGADESCARGA")).execute();
            throw;
        }
        direcciones_.commitUpdates();
    } catch (const EVelmora&) {
        // These errors already carry the text for the user and pass unchanged; the next handler
        // puts the failed operation in front of the technical message. Both first restore the
        // removed rows in memory.
        direcciones_.cancelUpdates();
        if (propia && transaccion_->isActive()) transaccion_->rollback();
        throw;
    } catch (const std::exception& e) {
        direcciones_.cancelUpdates();
        if (propia && transaccion_->isActive()) transaccion_->rollback();
        const auto* d = dynamic_cast<const db::Error*>(&e);
        throw EVelmora(error + QStringLiteral("\r\n") + (d ? d->message() : QString::fromUtf8(e.what())));
    }
    emit Guardado(codigo);
    if (propia) emit AvisosEmpCargaDescarga().Guardado(empresa_, codigo);
}

void TDMEmpCargaDescarga::Busca(CriterioEmpCarga criterio, const QString& texto)
{
    // Indexed by the value of CriterioEmpCarga, so the order must follow the enumeration: Nif is 2
    // and picks E.NIF. A new criterion needs its column at the same position.
    static const char* const columnas[] = {"D.DELEGACION", "D.DIRECCION", "E.NIF", "E.NOMBRE", "E.RAZONSOCIAL"};
    QString sql = QStringLiteral(
        "SELECT E.NOMBRE AS EMPNOMBRE, D.DELEGACION, D.DIRECCION, D.CODPOSTAL, D.LOCALIDAD, D.PROVINCIA, E.NIF, "
        "D.CODEMPRESA, D.CODDIRECCION FROM EMPCARGADESCARGADIRECCIONES D "
        "JOIN EMPCARGADESCARGA E ON E.EMPRESA = D.EMPRESA AND E.CODIGO = D.CODEMPRESA WHERE D.EMPRESA = :EMPRESA");
    // With an empty text the statement has no TEXTO parameter, so the condition and its value are
    // added under the same test.
    const bool filtra = !texto.isEmpty();
    // CONTAINING ignores case; the column comes from the fixed list, the text is bound.
    if (filtra) sql += QStringLiteral(" AND %1 CONTAINING :TEXTO").arg(QString::fromLatin1(columnas[static_cast<int>(criterio)]));
    // The two codes at the end give rows with equal names a fixed order.
    sql += QStringLiteral(" ORDER BY E.NOMBRE, D.DELEGACION, D.CODEMPRESA, D.CODDIRECCION");
    busqueda_.close();
    busqueda_.setSelectSql(sql);
    busqueda_.setParam(kEmpresa, empresa_);
    if (filtra) busqueda_.setParam(QStringLiteral("TEXTO"), texto);
    busqueda_.open(*transaccion_);
}

} // namespace masterdata
