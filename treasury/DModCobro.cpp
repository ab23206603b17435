#include "treasury/DModCobro.h"

#include "core/ContextoSesion.h"
#include "db/Transaction.h"

namespace {
TDMCobCobro::TAsientoTesoreria& asientoInstalado()
{
    static TDMCobCobro::TAsientoTesoreria a;
    return a;
}
}

TDMCobCobro::TDMCobCobro(TContextoSesion& sesion, QObject* parent) : QObject(parent), sesion_(&sesion) {}
TDMCobCobro::~TDMCobCobro() = default;
const TAjustesEmpresa& TDMCobCobro::Empresa() const { return sesion_->Empresa(); }
db::Transaction& TDMCobCobro::Transaccion()
{
    if (externa_) return *externa_;
    if (!propia_) propia_ = std::make_unique<db::Transaction>(sesion_->Conexion());
    return *propia_;
}
void TDMCobCobro::FijaTransaccion(db::Transaction* transaccion) { externa_ = transaccion; }
void TDMCobCobro::NuevoCobro() {}
bool TDMCobCobro::AbreCobro(int) { return false; }
void TDMCobCobro::EditaCobro() {}
void TDMCobCobro::CancelaCobro() {}
bool TDMCobCobro::Modificado() const { return false; }
bool TDMCobCobro::Contabilizado() const { return false; }
bool TDMCobCobro::Editando() const { return false; }
bool TDMCobCobro::GuardarCobro(const QString&, bool) { return false; }
void TDMCobCobro::AsentarTesoreria() {}
void TDMCobCobro::EliminarCobro(int) {}
void TDMCobCobro::InstalaAsientoTesoreria(TAsientoTesoreria asiento) { asientoInstalado() = std::move(asiento); }
bool TDMCobCobro::AsientoTesoreriaInstalado() { return bool(asientoInstalado()); }
void TDMCobCobro::NuevoVencimiento() {}
void TDMCobCobro::NuevoVencimiento(const QString&, int, const QString&, int, int, Currency, const QString&, const QDate&) {}
bool TDMCobCobro::EliminaVencimiento() { return false; }
void TDMCobCobro::PreparaPendientes() {}
void TDMCobCobro::SeleccionaPendiente() {}
Currency TDMCobCobro::SumaVencimientos() { return {}; }
QList<QVariantMap> TDMCobCobro::InfoFactura(int, const QString&, int, int) { return {}; }
QList<QVariantMap> TDMCobCobro::InfoFacRec(int, const QString&, int, int) { return {}; }
QVariantMap TDMCobCobro::InfoVto(const QString&, int, const QString&, int, int) { return {}; }
QVariantMap TDMCobCobro::MedioPago(const QVariant&) { return {}; }
QString TDMCobCobro::NIFContraparte(const QString&, const QVariant&) { return {}; }
void TDMCobCobro::AnadeObservacionFactura(const QString&, int, const QString&, int, const QString&) {}
void TDMCobCobro::DigitosPagare(const QVariant&, const QVariant&, QVariant&, QVariant&) {}
QString TDMCobCobro::ImporteLetrasBarras(const QString&) { return {}; }
QString TDMCobCobro::PagareNumeroString(const QVariant&, const QVariant&) { return {}; }
QString TDMCobCobro::NombreIBAN(const QString&, const QString&) { return {}; }
QVariant TDMCobCobro::ObservacionesConTexto(const QVariant&, const QString&) { return {}; }
