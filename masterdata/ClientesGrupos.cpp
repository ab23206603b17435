/*
 * Describes the CLIENTESGRUPOS table to the generic catalogue module and deletes one of its
 * groups. The description carries the columns, labels, numbering and messages, and the deletion
 * reads its question back through the module. The delete is limited to the module's company and
 * commits the module's own transaction, so anything else pending there is committed with it.
 */
#include "masterdata/ClientesGrupos.h"

#include "core/Mensajes.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Transaction.h"

namespace masterdata {

DescripcionCatalogo DescripcionClientesGrupos()
{
    DescripcionCatalogo d;
    d.tabla = QStringLiteral("CLIENTESGRUPOS");
    d.campos = {QStringLiteral("EMPRESA"), QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"), QStringLiteral("DESCRIPCION")};
    d.numeracion = NumeracionCatalogo::Maximo;
    d.ordenLista = QStringLiteral("CODIGO");
    d.preguntaEliminar = QStringLiteral("¿Está seguro de que desea eliminar el grupo seleccionado?");
    d.avisoDuplicado = QStringLiteral("Ya tiene una familia creada con ese nombre.");
    d.etiquetas = {{QStringLiteral("EMPRESA"), QStringLiteral("Cód. empresa")}, {QStringLiteral("CODIGO"), QStringLiteral("Código")},
                   {QStringLiteral("NOMBRE"), QStringLiteral("Nombre")}, {QStringLiteral("DESCRIPCION"), QStringLiteral("Descripción")}};
    return d;
}

bool EliminaClienteGrupo(TDModCatalogo& modulo, const QVariant& codigo)
{
    if (!MensajePregunta(modulo.Descripcion().preguntaEliminar, 1, true)) return false;
    try {
        db::Query q(modulo.Transaccion(), QStringLiteral("DELETE FROM CLIENTESGRUPOS WHERE EMPRESA = :E AND CODIGO = :C"));
        q.bind(QStringLiteral("E"), modulo.Empresa()).bindVariant(QStringLiteral("C"), codigo).execute();
        // A group that is already gone affects no rows: the result is then false with no message,
        // unlike a database refusal.
        const bool borrado = q.rowsAffected() > 0;
        modulo.Transaccion().commitRetaining();
        return borrado;
    } catch (const db::Error& e) {
        // The rollback also drops other work pending in the module's transaction.
        if (modulo.Transaccion().isActive()) modulo.Transaccion().rollback();
        MensajeError(QStringLiteral("Ha ocurrido un error eliminando el grupo:\r\n") + e.message());
        return false;
    }
}

} // namespace masterdata
