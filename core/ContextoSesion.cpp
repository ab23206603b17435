#include "core/ContextoSesion.h"

#include "base/Excepciones.h"
#include "db/Query.h"
#include "db/Transaction.h"

TAjustesEmpresa LeeAjustesEmpresa(db::Connection& connection, int codigo)
{
    db::Transaction t(connection, db::TransactionOptions{db::Isolation::ReadCommitted, true});
    db::Query q(t, QStringLiteral(
        "SELECT CODIGO, CLIENTESEMPRESA, CLIPERMISOVERTODOS, ARTICULOSPROVACRE, TRANSPORTISTAPROPIO, "
        "LOGBDPATH, LOGMODE, FACTURACALCULORIESGO, FACTURACALCULORIESGONIF, VIAJEAVISOCERTIFICADOS, "
        "VIAJEMOSTRARRIESGOCLIENTE, VIAJEPERMISOAUTORIZARRIESGO, FACRECVENCIMIENTODIAMAXIMO "
        "FROM EMPRESAS WHERE CODIGO = :CODIGO"));
    q.bind(QStringLiteral("CODIGO"), codigo);
    q.execute();
    if (!q.next()) throw EVelmora(QStringLiteral("No existe la empresa %1.").arg(codigo));
    const auto entero = [&](const char* c) { return q.field(QString::fromLatin1(c)).asInt(); };
    const auto texto = [&](const char* c) { return q.field(QString::fromLatin1(c)).asString(); };
    const auto si = [&](const char* c) { return !q.field(QString::fromLatin1(c)).isNull() && entero(c) == 1; };
    TAjustesEmpresa a;
    a.EmpresaCodigo = entero("CODIGO");
    a.EmpresaClientesEmpresa = entero("CLIENTESEMPRESA") != 0 ? entero("CLIENTESEMPRESA") : a.EmpresaCodigo;
    a.EmpresaCliPermisoVerTodos = texto("CLIPERMISOVERTODOS");
    a.EmpresaArticulosProvAcre = entero("ARTICULOSPROVACRE");
    a.EmpresaTransportistaPropietario = entero("TRANSPORTISTAPROPIO");
    a.EmpresaLogBdPath = texto("LOGBDPATH");
    a.EmpresaLogMode = entero("LOGMODE");
    a.EmpresaFacturaCalculoRiesgo = entero("FACTURACALCULORIESGO");
    a.EmpresaFacturaCalculoRiesgoNIF = si("FACTURACALCULORIESGONIF");
    a.EmpresaViajeAvisoCertificados = si("VIAJEAVISOCERTIFICADOS");
    a.EmpresaViajeMostrarRiesgoCliente = si("VIAJEMOSTRARRIESGOCLIENTE");
    a.EmpresaViajePermisoAutorizarRiesgo = texto("VIAJEPERMISOAUTORIZARRIESGO");
    a.EmpresaFacRecVencimientoDiaMaximo = entero("FACRECVENCIMIENTODIAMAXIMO");
    return a;
}

bool TSeguridadSesion::Puede(const TContextoSesion&, const QString&) const { return true; }

bool TSeguridadSesion::Autentica(TContextoSesion&) { return false; }

void TSeguridadSesion::UsuarioRestablecido(TContextoSesion&) {}

TContextoSesion::TContextoSesion(db::Connection& principal, db::Connection& secundaria, QObject* parent)
    : QObject(parent), principal_(&principal), secundaria_(&secundaria), seguridad_(std::make_unique<TSeguridadSesion>())
{
}

TContextoSesion::~TContextoSesion() = default;

void TContextoSesion::EstableceEmpresa(const TAjustesEmpresa& ajustes)
{
    empresa_ = ajustes;
    emit EmpresaCambiada(empresa_.EmpresaCodigo);
}

bool TContextoSesion::Puede(const QString& permiso) const
{
    return seguridad_->Puede(*this, permiso);
}

void TContextoSesion::EstableceSeguridad(std::unique_ptr<TSeguridadSesion> seguridad)
{
    seguridad_ = seguridad ? std::move(seguridad) : std::make_unique<TSeguridadSesion>();
}
