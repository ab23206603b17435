/*
 * Opens the accounting database for one call and lends out its connection, context and shared read
 * transaction. A module built from the settings survives a failed opening and keeps the reason,
 * which exigeConexion later throws.
 */
#include "ledgrid/DModGeneral.h"

#include <QLoggingCategory>

#include "base/Excepciones.h"
#include "db/Transaction.h"
#include "ledgrid/ContextoProceso.h"
#include "ledgrid/GeneralConexion.h"
#include "ledgrid/MensajesLedgrid.h"

Q_DECLARE_LOGGING_CATEGORY(lcLedgrid)

TDMGeneral::TDMGeneral(bool mensajes) : contexto_(ContextoInicial())
{
    try {
        ConfiguracionAcceso c;
        try {
            c = LeeConfiguracionAcceso();
        } catch (const std::exception& e) {
            // Marks a settings failure; the outer handler then stores it like a failed opening.
            throw EVelmora(QStringLiteral("Ha ocurrido un error configurando la BD: \r\n") + TextoExcepcion(e));
        }
        db_.open(c.parametros());
    } catch (const std::exception& e) {
        error_ = TextoExcepcion(e);
        qCWarning(lcLedgrid).noquote() << "No se ha podido abrir la base de datos contable:" << error_;
        if (mensajes)
            MensajeError(QStringLiteral("Ha ocurrido un error conectando con la base de datos contable:\r\n") + error_);
    }
}

TDMGeneral::TDMGeneral(const db::ConnectionParams& parametros) : contexto_(ContextoInicial())
{
    db_.open(parametros);
}

TDMGeneral::~TDMGeneral() = default;

db::Transaction& TDMGeneral::Lectura()
{
    // Created at the first look-up, so a call that reads nothing starts no transaction. The
    // reference stays valid as long as the module.
    if (!lectura_)
        lectura_ = std::make_unique<db::Transaction>(db_, db::TransactionOptions{db::Isolation::ReadCommitted, true});
    return *lectura_;
}

void TDMGeneral::exigeConexion() const
{
    if (!db_.isOpen())
        throw EVelmora(QStringLiteral("No se ha podido conectar con la base de datos contable: ") + error_);
}
