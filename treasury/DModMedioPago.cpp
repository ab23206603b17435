/*
 * Keeps two record sets over MEDIOPAGO: a list read on the session's connection, and one row
 * edited inside a transaction that belongs to this module. Modificar loads a row by code and puts
 * it in edit, then either GuardarMedioPago posts and commits it or CancelaMedioPago drops it.
 * After a commit the list is read again, the shared lookup is reloaded and Guardado is emitted, in
 * that order.
 */
#include "treasury/DModMedioPago.h"

#include "core/ContextoSesion.h"
#include "core/DModPrincipal.h"
#include "db/RowConflict.h"
#include "db/Transaction.h"
#include "treasury/RemUtil.h"

namespace {
const QStringList& columnas()
{
    // Serves twice in the constructor: as the columns medio_ may write and as those whose required
    // check is lifted. A new editable column has to be added here.
    static const QStringList c{"CODIGO", "NOMBRE", "SISTEMA", "COBROAUTO", "CSB19", "ASIENTOFECHA", "CARTERA",
                               "SUBCUENTACARTERACOBRO", "SUBCUENTACARTERAPAGO", "FECHALIMITEVENCIMIENTO"};
    return c;
}
}

TDMMedioPago::TDMMedioPago(TContextoSesion& sesion, QObject* parent) : QObject(parent), sesion_(&sesion)
{
    transaccion_ = std::make_unique<db::Transaction>(sesion.Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, false});
    lista_.setSelectSql(QStringLiteral("SELECT M.* FROM MEDIOPAGO M ORDER BY M.CODIGO"));
    lista_.setFetchBatch(0);
    // The text is worked out from ASIENTOFECHA, named here as the field it depends on.
    lista_.addCalculatedField({QStringLiteral("STRASIENTOFECHA"), db::FieldType::String, 60}, {QStringLiteral("ASIENTOFECHA")},
                              [](const db::RecordSet& m) { return QVariant(StrAsientoFecha(m.value(QStringLiteral("ASIENTOFECHA")))); });
    const QList<QPair<const char*, const char*>> etiquetas{{"NOMBRE", "Nombre"},
                                                           {"SISTEMA", "Sistema"},
                                                           {"COBROAUTO", "Automatizar"},
                                                           {"STRASIENTOFECHA", "Fecha al asentar"},
                                                           {"CARTERA", "Cartera"},
                                                           {"SUBCUENTACARTERACOBRO", "Subta. cartera cobro"},
                                                           {"SUBCUENTACARTERAPAGO", "Subta. cartera pago"},
                                                           {"FECHALIMITEVENCIMIENTO", "Limitar vto. s/servicio"},
                                                           {"CODIGO", "Código"}};
    for (const auto& [campo, etiqueta] : etiquetas) lista_.setLabel(QString::fromLatin1(campo), QString::fromUtf8(etiqueta));

    medio_.setSelectSql(QStringLiteral("SELECT M.* FROM MEDIOPAGO M WHERE M.CODIGO = :CODIGO"));
    medio_.setUpdateTable(QStringLiteral("MEDIOPAGO"), {QStringLiteral("CODIGO")}, columnas());
    medio_.setWriteTransaction(transaccion_.get());
    db::checkWholeRecord(medio_);
    // The database's own validation speaks for a required column (the window words it).
    for (const QString& c : columnas())
        if (c != QLatin1String("CODIGO")) medio_.setRequired(c, false);
}

TDMMedioPago::~TDMMedioPago()
{
    // Both sets close before the rollback, since medio_ was opened on that transaction.
    lista_.close();
    medio_.close();
    if (transaccion_->isActive()) transaccion_->rollback();
}

db::Transaction& TDMMedioPago::Transaccion()
{
    // Started on first use, so the transaction is not held open while only the list is shown.
    if (!transaccion_->isActive()) transaccion_->start();
    return *transaccion_;
}

void TDMMedioPago::AbreLista()
{
    if (lista_.isOpen())
        lista_.refresh();
    else
        lista_.open(sesion_->Conexion());
}

bool TDMMedioPago::Modificar(int codigo)
{
    // Drops an unsaved edit first: going from code 3 to code 5 without saving loses the changes to
    // 3.
    CancelaMedioPago();
    medio_.setParam(QStringLiteral("CODIGO"), codigo);
    medio_.open(Transaccion());
    // Here the transaction stays active until the next Modificar, CancelaMedioPago or the
    // destructor rolls it back.
    if (medio_.isEmpty()) return false;
    medio_.edit();
    return true;
}

void TDMMedioPago::GuardarMedioPago()
{
    db::Transaction& t = Transaccion();
    // In Browse there is nothing to post, and only the commit is left to do.
    if (medio_.state() != db::RecordSet::State::Browse) medio_.post();
    t.commit();
    const int codigo = int(medio_.asInt(QStringLiteral("CODIGO")));
    AbreLista();
    // Without a main data module the lookup reload is skipped, and the signal still goes out.
    if (TDMPrincipal* dm = DMPrincipal()) dm->RefrescaMedioPago();
    emit Guardado(codigo);
}

void TDMMedioPago::CancelaMedioPago()
{
    // The edit is cancelled before its transaction ends. With no edit and no active transaction
    // this does nothing, so Modificar can call it unconditionally.
    if (medio_.isOpen() && medio_.state() != db::RecordSet::State::Browse) medio_.cancel();
    if (transaccion_->isActive()) transaccion_->rollback();
}
