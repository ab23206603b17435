#pragma once
// Customer EDI order files (IFCSUM interchanges under the company's EDI folder, one
// EDIDESCARGAS row each): each file becomes new, changed or cancelled trips in one
// transaction, linked to the file (VIAJESEDIDESCARGAS); the lists of received files and of
// the status messages sent.
#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "db/RecordSet.h"
#include "db/Transaction.h"

class TContextoSesion;
class TDMViajes;
class TEDIFACT_Intercambio;
class TEDIFACT_IFCSUM;

// Year and number of a trip; Numero 0 when there is none.
struct TViajeEDI {
    int Ano = 0;
    int Numero = 0;
};

class TDMEDI : public QObject {
    Q_OBJECT
public:
    explicit TDMEDI(TContextoSesion& sesion, QObject* parent = nullptr);
    ~TDMEDI() override;

    // The customer and the carrier of the trips the files make, from the company settings
    // (EDICLIENTE, EDITRANSPORTISTA). Without a customer no file is processed (told to the
    // user); without a carrier the trips get none.
    int ClienteEDI = 0;
    int TransportistaEDI = 0;
    // Sends the status message `estado` (6 received, 321 accepted) for a trip; none installed:
    // the question is still asked and nothing is sent.
    std::function<void(int ano, int codigo, int estado)> EnviaEstado;
    // True while a trip is being entered or changed (an open trip window); no file is processed
    // then.
    std::function<bool()> ViajeEnEdicion;

    db::Transaction& TransacEDI() { return *transaccion_; }
    // One received file of the current company, in edit.
    db::RecordSet& EDI() { return edi_; }
    void AbreEDI(int ano, int codigo);
    // The company's files not yet processed.
    db::RecordSet& EDIGrid() { return ediGrid_; }
    void AbreEDIGrid();
    // Status messages sent between the two days, both included, with the trip's reference.
    db::RecordSet& EdiEnviosGrid() { return enviosGrid_; }
    void AbreEdiEnviosGrid(const QDate& desde, const QDate& hasta);

    // Where the received file of the current company lives, and where a sent status file goes.
    QString RutaFichero(int ano, int codigo) const;
    QString RutaEnviado(const QString& nombreFichero) const;

    // Processes the file of the current EDI() row: every IFCSUM message in order, all in one
    // transaction; any failure rolls the whole file back and propagates. False when the file
    // is missing or a trip is being edited (told to the user).
    bool ProcesarFichero();
    // Marks a file processed without touching trips.
    void MarcarProcesado(int ano, int codigo);

private:
    struct Proceso;
    TViajeEDI nuevoViaje(Proceso& p, const TEDIFACT_Intercambio& ic, const TEDIFACT_IFCSUM& m);
    TViajeEDI modificarViaje(Proceso& p, const TEDIFACT_Intercambio& ic, const TEDIFACT_IFCSUM& m);
    void cancelarViaje(Proceso& p, const TEDIFACT_Intercambio& ic, const TEDIFACT_IFCSUM& m);
    QList<TViajeEDI> viajesDeOrden(const QString& sid);
    TViajeEDI guardaViaje(Proceso& p, const TEDIFACT_Intercambio& ic, const TEDIFACT_IFCSUM& m, const TViajeEDI& existente);
    void enlaza(const TViajeEDI& v);
    void procesado(Proceso& p, const TViajeEDI& v, const QString& aviso, const QString& sid);

    TContextoSesion* sesion_;
    std::unique_ptr<db::Transaction> transaccion_;
    db::RecordSet edi_, ediGrid_, enviosGrid_;
};
