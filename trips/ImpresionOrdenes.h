#pragma once
// Transport orders of a list of trips: one set of documents per trip and, on trips whose lines
// have several carriers, one per carrier with that carrier's part only; printed, previewed,
// written to PDF or e-mailed to each carrier (or driver). The trips are marked as printed or
// e-mailed only after their output succeeded.
#include <QList>
#include <QString>
#include <QVariant>
#include <memory>

#include "db/RecordSet.h"
#include "output/VelMultiprint.h"
#include "trips/IdViaje.h"
#include "trips/ImpresionValenciaport.h"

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
    // errors propagate, leaving unmarked the trips whose output had not succeeded. With
    // `impValenciaport`, the trips added with their Valencia flag also get the port documents the
    // company prints (EmpresaVpImprimirIT/OE/OA) after their orders.
    void Imprimir(const QList<int>& modelos, TVelOutputPrinter destino, bool impValenciaport = false);

    // Adds one port-community document of a trip to the printer's job: the newest stored message
    // of the trip's port document number, parsed by its class, as dataset "DUT" (one row of its
    // properties) with the trip as "Viaje", once per copy of the company's model of that kind.
    // False when nothing was added: the trip has no port document, no message is stored, the
    // instructions were asked of an order, or no model exists; the reason is told only for the
    // preview. Throws EVelmora for a message of another kind or one that cannot be read.
    // `nombreFichero` is left alone: the documents go into the job, never into a file of their own.
    bool ImprimirValenciaport(int empresa, int ano, int codigo, TVpDocumentoImpreso documento, TVelOutputPrinter destino,
                              QString& nombreFichero);
    // The last port document's message as printed.
    db::RecordSet& VpDUT() { return vpDUT_; }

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
    // The port documents the company prints for a trip added with its Valencia flag.
    bool documentosValenciaport(const TIdViaje& v, TVelOutputPrinter destino);
    void datosOrden();

    TContextoSesion* sesion_;
    std::unique_ptr<TDMViajes> dm_;
    TVelMultiprint impresora_;
    QList<TIdViaje> viajes_;
    db::RecordSet vpDUT_;
};
