#pragma once
// The display styles of the transport states: one style per state (its text and background
// colours, as stored) and the lists of cancelled states that the trip lists filter by. Held
// once for the program and rebuilt from TRANSPESTADO when a company is opened and after every
// change to the states.
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

namespace db { class Connection; }

namespace masterdata {

struct EstiloTranspEstado {
    QString nombre;      // "cxStyleTranspEstado" + the state's code
    int codigo = 0;
    QString colorTexto;  // stored colour texts ("clBlack", "$00BBGGRR")
    QString colorFondo;
    QString titulo;      // the state's name (NOMBRE)
};

class EstilosTranspEstado : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Reads every state again and replaces the styles and the cancelled lists.
    void Refresca(db::Connection& conexion);
    void Vacia();

    const QList<EstiloTranspEstado>& Estilos() const { return estilos_; }
    // The style of that name ("cxStyleTranspEstado" + code); null when the state has none.
    const EstiloTranspEstado* Busca(const QString& nombre) const;
    static QString NombreEstilo(int codigo);
    // The name of the state with that code, as the clerk reads it; the code itself when no
    // state has it, empty for no code.
    QString NombreEstado(const QVariant& codigo) const;
    // Codes (as text) and names of the cancelled states: invalid when there is none, the value
    // itself for one, a list for several, in the order the table was read.
    const QVariant& CodigosAnulados() const { return codigosAnulados_; }
    const QVariant& NombresAnulados() const { return nombresAnulados_; }

signals:
    void Refrescados();

private:
    QList<EstiloTranspEstado> estilos_;
    QVariant codigosAnulados_;
    QVariant nombresAnulados_;
};

// The program's styles.
EstilosTranspEstado& EstilosTransporte();
// Rebuilds the program's styles from the states; the company load calls it.
void RefrescaEstilosTranspEstado(db::Connection& conexion);

} // namespace masterdata
