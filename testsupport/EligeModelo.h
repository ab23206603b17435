#pragma once
// A report-model picker answered as a clerk would: the model of that name among those offered.
#include <QString>
#include <QStringList>
#include <utility>

#include "output/UtilidadesInformes.h"

namespace testsupport {

class EligeModelo : public ISelectorInformes {
public:
    explicit EligeModelo(QString nombre) : nombre_(std::move(nombre)) {}
    bool Lanza(db::Connection& connection, int empresa, const QList<int>& tipos, Eleccion& eleccion) override
    {
        for (const ModeloInforme& m : ModelosInforme(connection, empresa, tipos)) {
            ofrecidos << m.Nombre;
            if (m.Nombre == nombre_) eleccion = {m.Codigo, m.Tipo, m.Ruta};
        }
        return eleccion.CodigoModelo >= 0;
    }
    QStringList ofrecidos; // the names offered, in order

private:
    QString nombre_;
};

} // namespace testsupport
