#pragma once
// A customer's live credit risk and the documents that make it up: trips not yet invoiced,
// issued invoices not yet collected and received invoices not yet paid to the same tax
// identifier, as the company's risk mode counts them.
#include <QDate>
#include <QObject>
#include <QString>
#include <memory>

#include "base/Currency.h"
#include "db/RecordSet.h"

namespace db {
class Transaction;
}
class TContextoSesion;

namespace masterdata {

class TDMClienteRiesgo : public QObject {
    Q_OBJECT
public:
    explicit TDMClienteRiesgo(TContextoSesion& sesion, QObject* parent = nullptr);
    ~TDMClienteRiesgo() override;

    // Opens the three lists of the customer with the company's NIF matching and cut-off date,
    // and computes the live risk by the company's mode.
    void Consultar(int cliente);

    db::RecordSet& Viajes() { return viajes_; }
    db::RecordSet& Facturas() { return facturas_; }
    db::RecordSet& Recibidas() { return recibidas_; }
    Currency RiesgoVivo() const { return riesgo_; }
    QString Nombre() const { return nombre_; }
    QString Nif() const { return nif_; }
    // The tax identifier used for matching (empty when matching by NIF is off).
    QString NifConsulta() const { return nifConsulta_; }
    // The cut-off date (null in modes without one).
    QDate Corte() const { return corte_; }

private:
    TContextoSesion* sesion_;
    std::unique_ptr<db::Transaction> transaction_;
    db::RecordSet viajes_;
    db::RecordSet facturas_;
    db::RecordSet recibidas_;
    Currency riesgo_;
    QString nombre_, nif_, nifConsulta_;
    QDate corte_;
};

} // namespace masterdata
