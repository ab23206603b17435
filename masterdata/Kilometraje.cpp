/*
 * Lists, edits and deletes the road distances between two places. The list and the record being
 * edited are separate record sets that share one transaction, so a rollback for either ends the
 * work of both. Nuevo or Modificar must open the record before GuardarKilometraje can post it, and
 * Cancelar drops whatever is pending. Each successful save or delete emits Guardado so that
 * listeners can refresh.
 */
#include "masterdata/Kilometraje.h"

#include "base/Excepciones.h"
#include "core/Mensajes.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/RowConflict.h"
#include "db/Transaction.h"

namespace masterdata {

namespace {
const QString kCampos = QStringLiteral("ORIGEN, DESTINO, ORIGENUNLOCODE, DESTINOUNLOCODE, KM");
}

TdmKilometraje::TdmKilometraje(db::Connection& connection, QString origenFijo, QObject* parent)
    : QObject(parent), transaction_(std::make_unique<db::Transaction>(connection, db::Isolation::ReadCommitted)),
      origenFijo_(std::move(origenFijo))
{
    // One fixed statement serves both uses: a null or blank :ORIGEN makes the first tests true and
    // lists every row, while any other text must equal the origin, ignoring case. The casts give
    // the parameter a type where it is compared with no column.
    lista_.setSelectSql(QStringLiteral("SELECT %1 FROM DISTANCIASPUERTOVALENCIA "
                                       "WHERE (CAST(:ORIGEN AS VARCHAR(250)) IS NULL OR CAST(:ORIGEN AS VARCHAR(250)) = '' "
                                       "OR UPPER(ORIGEN) = UPPER(CAST(:ORIGEN AS VARCHAR(250)))) ORDER BY ORIGEN, DESTINO").arg(kCampos));
    registro_.setSelectSql(QStringLiteral("SELECT %1 FROM DISTANCIASPUERTOVALENCIA WHERE ORIGEN = :ORIGEN AND DESTINO = :DESTINO").arg(kCampos));
    registro_.setInsertSql(QStringLiteral("INSERT INTO DISTANCIASPUERTOVALENCIA (%1) VALUES (:ORIGEN, :DESTINO, :ORIGENUNLOCODE, "
                                          ":DESTINOUNLOCODE, :KM)").arg(kCampos));
    // ORIGEN and DESTINO are both the key that finds the row and columns that may be written,
    // which is what lets a user correct the pair itself.
    registro_.setUpdateTable(QStringLiteral("DISTANCIASPUERTOVALENCIA"), {QStringLiteral("ORIGEN"), QStringLiteral("DESTINO")},
                             {QStringLiteral("ORIGEN"), QStringLiteral("DESTINO"), QStringLiteral("ORIGENUNLOCODE"),
                              QStringLiteral("DESTINOUNLOCODE"), QStringLiteral("KM")});
    db::checkWholeRecord(registro_);
    // The OLD_ values are those the row was read with, so the stored pair is the one deleted.
    registro_.setDeleteSql(QStringLiteral("DELETE FROM DISTANCIASPUERTOVALENCIA WHERE ORIGEN = :OLD_ORIGEN AND DESTINO = :OLD_DESTINO"));
    registro_.setWriteTransaction(transaction_.get());
    for (db::RecordSet* r : {&lista_, &registro_}) {
        r->setLabel(QStringLiteral("ORIGEN"), QStringLiteral("Origen"));
        r->setLabel(QStringLiteral("DESTINO"), QStringLiteral("Destino"));
        r->setLabel(QStringLiteral("ORIGENUNLOCODE"), QStringLiteral("UN/LOCODE Origen"));
        r->setLabel(QStringLiteral("DESTINOUNLOCODE"), QStringLiteral("UN/LOCODE Destino"));
        r->setLabel(QStringLiteral("KM"), QStringLiteral("Kilometraje"));
    }
    registro_.onNewRecord([this](db::RecordSet& r) {
        // Runs for the row that Nuevo appends. Origins other than the two below get no UN/LOCODE
        // and leave it to the user.
        r.setValue(QStringLiteral("ORIGEN"), origenFijo_);
        // Case-sensitive, as the company setting is written.
        if (origenFijo_ == QLatin1String("VALENCIA")) r.setValue(QStringLiteral("ORIGENUNLOCODE"), QStringLiteral("ESVLC"));
        else if (origenFijo_ == QLatin1String("BARCELONA")) r.setValue(QStringLiteral("ORIGENUNLOCODE"), QStringLiteral("ESBCN"));
    });
}

TdmKilometraje::~TdmKilometraje()
{
    // The record sets are closed while their transaction still exists; transaction_ is declared
    // before them and so is destroyed after them.
    lista_.close();
    registro_.close();
}

void TdmKilometraje::AbreLista(const QString& filtroOrigen)
{
    lista_.close();
    // An empty filter is bound as null, which the select reads as no filter.
    lista_.setParam(QStringLiteral("ORIGEN"), filtroOrigen.isEmpty() ? QVariant() : QVariant(filtroOrigen));
    lista_.open(*transaction_);
    lista_.fetchAll();
}

void TdmKilometraje::Nuevo()
{
    registro_.close();
    // Null keys equal no row in SQL, so the record set opens empty and append adds the only row.
    registro_.setParam(QStringLiteral("ORIGEN"), QVariant());
    registro_.setParam(QStringLiteral("DESTINO"), QVariant());
    registro_.open(*transaction_);
    registro_.append();
}

bool TdmKilometraje::Modificar(const QString& origen, const QString& destino)
{
    registro_.close();
    registro_.setParam(QStringLiteral("ORIGEN"), origen);
    registro_.setParam(QStringLiteral("DESTINO"), destino);
    registro_.open(*transaction_);
    // The pair may have been deleted or renamed since it was listed. The record set stays open and
    // empty here, and Eliminar closes it for that case.
    if (registro_.isEmpty()) return false;
    registro_.edit();
    return true;
}

void TdmKilometraje::GuardarKilometraje()
{
    try {
        registro_.post();
        // The retaining commit makes the row permanent but keeps the transaction going, so the
        // list and the record stay usable.
        transaction_->commitRetaining();
    } catch (...) {
        if (transaction_->isActive()) transaction_->rollback();
        throw;
    }
    emit Guardado(registro_.asString(QStringLiteral("ORIGEN")), registro_.asString(QStringLiteral("DESTINO")));
}

void TdmKilometraje::Cancelar()
{
    // The pending entry is dropped first, while the transaction it belongs to is still there.
    if (registro_.isOpen() && registro_.state() != db::RecordSet::State::Browse) registro_.cancel();
    if (transaction_->isActive()) transaction_->rollback();
}

bool TdmKilometraje::Eliminar(const QString& origen, const QString& destino)
{
    if (!MensajePregunta(QStringLiteral("¿Está seguro de que desea eliminar este kilometraje?"), 2, true)) return false;
    try {
        // Modificar is reused to find the row, so a pair that no longer exists ends here without a
        // message or a signal.
        if (!Modificar(origen, destino)) {
            registro_.close();
            return false;
        }
        registro_.remove();
        transaction_->commitRetaining();
    } catch (const std::exception& e) {
        if (transaction_->isActive()) transaction_->rollback();
        MensajeAviso(QStringLiteral("Ha ocurrido un error eliminando el kilometraje:\r\n\r\n") + TextoExcepcion(e));
        return false;
    }
    // The deleted pair is gone, so empty names tell listeners that there is no row to go back to.
    emit Guardado(QString(), QString());
    return true;
}

} // namespace masterdata
