#pragma once
// Keeps a record's Spanish domestic account code and its IBAN (whole and in nine groups) in
// step: a change to the domestic parts recomputes the IBAN, a change to a group clears the
// domestic parts and joins the groups. Customers, carriers, drivers and the company's bank
// accounts use it with their own column names.
#include <QString>
#include <QStringList>

namespace db { class RecordSet; }

namespace masterdata {

struct CamposCuenta {
    QString entidad = QStringLiteral("CODENTIDAD");
    QString oficina = QStringLiteral("CODOFICINA");
    QString dc = QStringLiteral("CODDC");
    QString numero = QStringLiteral("CODNUMCUENTA");
    QString iban = QStringLiteral("IBAN");
    // IBAN1 .. IBAN9 by default.
    QStringList grupos = {QStringLiteral("IBAN1"), QStringLiteral("IBAN2"), QStringLiteral("IBAN3"),
                          QStringLiteral("IBAN4"), QStringLiteral("IBAN5"), QStringLiteral("IBAN6"),
                          QStringLiteral("IBAN7"), QStringLiteral("IBAN8"), QStringLiteral("IBAN9")};
};

class SincronizaIban {
public:
    // Installs the change hooks on the record set; the object must outlive it.
    explicit SincronizaIban(db::RecordSet& registro, CamposCuenta campos = {});
    SincronizaIban(const SincronizaIban&) = delete;
    SincronizaIban& operator=(const SincronizaIban&) = delete;

    // Fills the nine groups (and so the IBAN) from a text as pasted: blanks dropped, upper case.
    void AsignaIBAN(const QString& texto);
    const CamposCuenta& Campos() const { return campos_; }

private:
    void desdeCCC();
    void desdeGrupos();

    db::RecordSet& registro_;
    CamposCuenta campos_;
    bool calculandoIban_ = false;   // the IBAN is being written from the domestic code
    bool procesandoGrupos_ = false; // the domestic code is being cleared from the groups
};

} // namespace masterdata
