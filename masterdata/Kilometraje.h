#pragma once
// The distance table shared by every company: road kilometres between an origin and a
// destination, keyed by the pair (which may change), with its list and the row being edited.
#include <QObject>
#include <QString>
#include <memory>

#include "db/RecordSet.h"

namespace db {
class Connection;
class Transaction;
}

namespace masterdata {

class TdmKilometraje : public QObject {
    Q_OBJECT
public:
    // origenFijo: the company's fixed origin (new rows start from it).
    TdmKilometraje(db::Connection& connection, QString origenFijo = {}, QObject* parent = nullptr);
    ~TdmKilometraje() override;

    // Rows ordered by origin and destination; with a filter only those whose origin equals it
    // ignoring case.
    void AbreLista(const QString& filtroOrigen = QString());
    db::RecordSet& Lista() { return lista_; }
    db::RecordSet& Registro() { return registro_; }

    void Nuevo();
    bool Modificar(const QString& origen, const QString& destino);
    // Posts and commits; on failure rolls back, keeps the entry and throws.
    void GuardarKilometraje();
    void Cancelar();
    // Asks (No preselected), deletes the pair and commits; a failure is shown as a warning.
    bool Eliminar(const QString& origen, const QString& destino);

signals:
    // After each commit, with the pair saved (empty after a delete).
    void Guardado(const QString& origen, const QString& destino);

private:
    std::unique_ptr<db::Transaction> transaction_;
    QString origenFijo_;
    db::RecordSet lista_;
    db::RecordSet registro_;
};

} // namespace masterdata
