#pragma once
// The data of one subscription being edited: its header and its service lines, cached and
// written together (header first) in one transaction; the periodicities, services and
// customers it looks up; the field rules of the edit window.
#include <QHash>
#include <QObject>

#include "base/Currency.h"
#include "db/RecordSet.h"

class TContextoSesion;

class TdmSuscripcion : public QObject {
    Q_OBJECT
public:
    explicit TdmSuscripcion(TContextoSesion& sesion, QObject* parent = nullptr);

    db::RecordSet& Suscripcion() { return suscripcion_; }
    db::RecordSet& Lineas() { return lineas_; }
    db::RecordSet& Periodicidades() { return periodicidades_; }
    db::RecordSet& Servicios() { return servicios_; }
    db::RecordSet& Clientes() { return clientes_; }

    // The subscription was started by Nuevo: its series follows the customer without a word.
    bool flagNuevo = false;

    // Opens the lookups (periodicities, services, customers) of the company.
    void AbreTablas();
    // A new subscription with its number from the generator, stored only by Guarda.
    void Nuevo();
    // Opens the subscription and its lines; false when it does not exist.
    bool Abre(int id);
    // Writes the header and the lines in one transaction and commits; throws on failure, the
    // entry staying in memory.
    void Guarda();
    // Drops every change.
    void Cancela();
    bool HayCambios() const;
    // Deletes the subscription (its lines go with it) and commits; throws db::Error.
    static void Elimina(TContextoSesion& sesion, int id);

    // Line total: quantity × price × (1 − discount / 100), each product to four decimals.
    static Currency TotalLinea(const Currency& cantidad, const Currency& precio, const Currency& descuento);

private:
    Currency precioServicio(const QVariant& servicio) const;
    void configura();
    void abreLineas(int id);

    TContextoSesion* sesion_;
    db::RecordSet suscripcion_, lineas_, periodicidades_, servicios_, clientes_;
};
