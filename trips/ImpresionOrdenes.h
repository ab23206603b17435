#pragma once
// Transport orders of a list of trips: one set of documents per trip and, on trips whose lines
// have several carriers, one per carrier with that carrier's part only; printed, previewed,
// written to PDF or e-mailed to each carrier (or driver). The trips are marked as printed or
// e-mailed only after their output succeeded.
#include <QList>
#include <QString>
#include <QVariant>
#include <memory>

#include "output/VelMultiprint.h"
#include "trips/IdViaje.h"

class TContextoSesion;
class TDMViajes;

class TViajesImpresion {
public:
    explicit TViajesImpresion(TContextoSesion& sesion);
    ~TViajesImpresion();

    void AnadirViaje(const TIdViaje& viaje, bool valenciaport = false);
    const QList<TIdViaje>& Viajes() const { return viajes_; }

    // Outputs the listed trips with the report models of those codes to the destination.
    // Throws EVelmora without models ("No existe ningun formato definido. ..."); report and mail
    // errors propagate, leaving unmarked the trips whose output had not succeeded.
    void Imprimir(const QList<int>& modelos, TVelOutputPrinter destino);

    // The e-mail a trip's order goes to, by the company's setting (carrier's main contact or
    // driver); empty without a carrier.
    QString CorreoDestinatarioOrden(const QVariant& transportista, const QVariant& conductor) const;

    TVelMultiprint& Impresora() { return impresora_; }
    TDMViajes& Datos() { return *dm_; }
    bool Imprimido = false;        // the last output went to the preview or the printer
    bool EmailEnviado = false;     // an order was e-mailed (also from the preview's e-mail button)
    // Whether the listed trips include one whose lines have several carriers.
    bool TieneVariosTransportistas() const;

private:
    struct Modelo {
        QString ruta;
        int copias = 1;
    };
    QList<Modelo> modelos(const QList<int>& codigos) const;
    void preparaDatos(const TIdViaje& v, const QVariant& transportista);
    QList<QVariant> transportistasDe(const TIdViaje& v);
    void adjuntos(const TIdViaje& v, const QVariant& transportista);
    void nombres(const TIdViaje& v);
    void ApuntarImpresion(const TIdViaje& v);
    void ApuntarEnvioEmail(const TIdViaje& v);

    TContextoSesion* sesion_;
    std::unique_ptr<TDMViajes> dm_;
    TVelMultiprint impresora_;
    QList<TIdViaje> viajes_;
};
